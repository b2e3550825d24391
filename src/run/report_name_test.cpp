#include "run/report_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "files/exit_codes.h"
#include "platform/file_system_wrapper.h"
#include "platform/native_file_system.h"

namespace {

// Names that something has, and the names a report was to be put under.
class TakenNames final : public FileSystemWrapper {
 public:
  TakenNames() : FileSystemWrapper(real_) {}
  bool EntryExists(std::string_view host_path) override {
    return taken.count(std::string(host_path)) > 0;
  }
  ReplaceStatus CommitAsNewFile(FileHandle /*replacement*/, std::string_view host_path) override {
    tried.emplace_back(host_path);
    return taken.count(std::string(host_path)) > 0 ? ReplaceStatus::kTaken : ReplaceStatus::kDone;
  }
  std::set<std::string> taken;
  std::vector<std::string> tried;

 private:
  NativeFileSystem real_;
};

const LocalDateTime kStarted{2027, 1, 2, 13, 15, 0};

TEST(ReportName, IsTheRunsStartWithItsSuffix) {
  struct Case {
    const char* dir;
    int suffix;
    const char* name;
  };
  const Case cases[] = {
      {"reports", 1, "reports/skyhaul-20270102-131500.jsonl"},
      {"reports/", 2, "reports/skyhaul-20270102-131500-2.jsonl"},
      {"c:\\games\\", 10, "c:\\games\\skyhaul-20270102-131500-10.jsonl"},
      {"/r", 999, "/r/skyhaul-20270102-131500-999.jsonl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReportNameInDirectory(c.dir, kStarted, c.suffix), c.name) << c.dir << c.suffix;
  }
  EXPECT_EQ(ReportNameInDirectory("r", {987, 3, 4, 5, 6, 7}, 1), "r/skyhaul-09870304-050607.jsonl");
}

TEST(ReportName, ANameTakenAfterItWasChosenGivesTheNextFreeOne) {
  TakenNames files;
  files.taken = {"r/skyhaul-20270102-131500.jsonl"};
  const Result<ReportName> named = NameReportInDirectory(files, "r", kStarted);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.value.path, "r/skyhaul-20270102-131500-2.jsonl");
  ReportName name = named.value;
  files.taken.insert({"r/skyhaul-20270102-131500-2.jsonl", "r/skyhaul-20270102-131500-3.jsonl"});
  EXPECT_EQ(CommitReportUnderFreeName(files, kNoFile, "r", kStarted, name), ReplaceStatus::kDone);
  const std::vector<std::string> tried = {"r/skyhaul-20270102-131500-2.jsonl",
                                          "r/skyhaul-20270102-131500-3.jsonl",
                                          "r/skyhaul-20270102-131500-4.jsonl"};
  EXPECT_EQ(files.tried, tried);
  EXPECT_EQ(name.path, tried.back());
  EXPECT_EQ(name.suffix, 4);
}

TEST(ReportName, EveryNameTakenEndsTheTries) {
  TakenNames files;
  for (int suffix = 1; suffix <= 998; ++suffix) {
    files.taken.insert(ReportNameInDirectory("r", kStarted, suffix));
  }
  const Result<ReportName> named = NameReportInDirectory(files, "r", kStarted);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.value.path, "r/skyhaul-20270102-131500-999.jsonl");
  ReportName name = named.value;
  files.taken.insert(name.path);
  EXPECT_EQ(CommitReportUnderFreeName(files, kNoFile, "r", kStarted, name), ReplaceStatus::kTaken);
  EXPECT_EQ(files.tried.size(), 1U);
  const Status none = NameReportInDirectory(files, "r", kStarted).status;
  EXPECT_EQ(none.code, kWriteReportFile);
  EXPECT_EQ(none.reason,
            "cannot write the report: r/skyhaul-20270102-131500.jsonl: it and every name with a "
            "suffix up to -999 are taken");
}

}  // namespace
