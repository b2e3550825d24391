/*
 * Checks how a report's path is spelled and how a free one is found, first when the name is chosen
 * and again when the report is put in place. TakenNames plays the file system for both steps: its
 * set `taken` answers whether an entry exists and whether a commit is refused, and `tried` keeps
 * the paths that commits asked for, in order. The tests add to `taken` between the two steps, as
 * another run would that got there first.
 */
#include "run/report_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "files/exit_codes.h"
#include "native_platform.h"

namespace {

// Names that something has, and the names a report was to be put under; the
// other steps are the machine's own.
class TakenNames final : public FileNames, public NewVersions {
 public:
  bool EntryExists(std::string_view host_path) override {
    return taken.count(std::string(host_path)) > 0;
  }
  Status CommitAsNewFile(FileHandle /*version*/, std::string_view host_path) override {
    // Noted before the answer is given, so that `tried` holds the refused paths as well as the one
    // that went through.
    tried.emplace_back(host_path);
    if (taken.count(std::string(host_path)) > 0) return {FileProblem::kTaken, 0, "taken"};
    return {};
  }
  std::set<std::string> taken;
  std::vector<std::string> tried;

  bool DirectoryExists(std::string_view dos_dir) override { return real_.DirectoryExists(dos_dir); }
  std::string DirectoryPath(std::string_view dos_dir) override {
    return real_.DirectoryPath(dos_dir);
  }
  bool IsParentDirectory(std::string_view parent_dos, std::string_view child_dos) override {
    return real_.IsParentDirectory(parent_dos, child_dos);
  }
  std::string AbsolutePath(std::string_view host_path) override {
    return real_.AbsolutePath(host_path);
  }
  Result<FileHandle> CreateNewVersion(std::string_view host_path) override {
    return real_.CreateNewVersion(host_path);
  }
  Result<FileHandle> CreateStandardOutputVersion() override {
    return real_.CreateStandardOutputVersion();
  }
  Status CommitNewVersion(FileHandle version) override { return real_.CommitNewVersion(version); }
  void DiscardNewVersion(FileHandle version) override { real_.DiscardNewVersion(version); }
  bool Gathers(FileHandle version) override { return real_.Gathers(version); }
  Status WriteWhole(FileHandle version, std::string text) override {
    return real_.WriteWhole(version, std::move(text));
  }

 private:
  // Declared before `real_`, whose constructor is given it: members are made in the order of their
  // declaration.
  NativeRewriteGuard guard_;
  NativeFileSystem real_{guard_};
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
  // The year 987 is padded to four digits and the other parts to two, so the name keeps its width.
  EXPECT_EQ(ReportNameInDirectory("r", {987, 3, 4, 5, 6, 7}, 1), "r/skyhaul-09870304-050607.jsonl");
}

TEST(ReportName, ANameTakenAfterItWasChosenGivesTheNextFreeOne) {
  TakenNames files;
  files.taken = {"r/skyhaul-20270102-131500.jsonl"};
  const Result<ReportName> named = NameReportInDirectory(files, "r", kStarted);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.value.path, "r/skyhaul-20270102-131500-2.jsonl");
  ReportName name = named.value;
  // Suffix 2 was free when it was chosen and is taken now, as is 3. The commit begins at the
  // chosen 2, not at 1 again, and gets through at 4, which `name` must then tell in both its path
  // and its suffix.
  files.taken.insert({"r/skyhaul-20270102-131500-2.jsonl", "r/skyhaul-20270102-131500-3.jsonl"});
  EXPECT_TRUE(CommitReportUnderFreeName(files, kNoFile, "r", kStarted, name).ok());
  const std::vector<std::string> tried = {"r/skyhaul-20270102-131500-2.jsonl",
                                          "r/skyhaul-20270102-131500-3.jsonl",
                                          "r/skyhaul-20270102-131500-4.jsonl"};
  EXPECT_EQ(files.tried, tried);
  EXPECT_EQ(name.path, tried.back());
  EXPECT_EQ(name.suffix, 4);
}

TEST(ReportName, EveryNameTakenEndsTheTries) {
  TakenNames files;
  // Takes suffixes 1 to 998, so that the search has just the last one, 999, left to find.
  for (int suffix = 1; suffix <= 998; ++suffix) {
    files.taken.insert(ReportNameInDirectory("r", kStarted, suffix));
  }
  const Result<ReportName> named = NameReportInDirectory(files, "r", kStarted);
  ASSERT_TRUE(named.ok());
  EXPECT_EQ(named.value.path, "r/skyhaul-20270102-131500-999.jsonl");
  ReportName name = named.value;
  files.taken.insert(name.path);
  EXPECT_EQ(CommitReportUnderFreeName(files, kNoFile, "r", kStarted, name).problem,
            FileProblem::kTaken);
  // One try: at suffix 999 a taken name ends the loop, and no path with -1000 is asked for.
  EXPECT_EQ(files.tried.size(), 1U);
  const Status none = NameReportInDirectory(files, "r", kStarted).status;
  EXPECT_EQ(none.code, kWriteReportFile);
  EXPECT_EQ(none.reason,
            "cannot write the report: r/skyhaul-20270102-131500.jsonl: it and every name with a "
            "suffix up to -999 are taken");
}

}  // namespace
