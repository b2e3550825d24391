// The save where ship.hst cannot be replaced and is rewritten in place: its
// failures (a positioning, the records' write, the flush, the close) reached
// through the fault layer, each together with the failed replacement that
// sends the save down that road.
#include <gtest/gtest.h>

#include <algorithm>

#include "files/data_files.h"
#include "run/driver.h"
#include "tests/support/test_run.h"

namespace {

using Operation = FaultyFileSystem::Operation;

// The overview game with a tow among the last ships too, so that its run
// changes records in both halves of ship.hst.
GameFixture ChangedInBothHalves() {
  GameFixture game = OverviewGame();
  game.ships.push_back({499, 1, 1500, 1500, 5, 0, 0, 5, 15, 7, 500, 100});
  game.ships.push_back({500, 2, 1500, 1500, 8, 30, 40, 7, 15, 0, 0, 100});
  return game;
}

// The operations of a whole run of that game, in order; with
// `no_replacement`, the replacement of ship.hst fails and the save writes in
// place.
std::vector<Operation> OperationsOfARun(bool no_replacement, std::vector<uint8_t>* result) {
  TestRun run;
  run.Write(ChangedInBothHalves());
  if (no_replacement) {
    std::vector<Operation> clean = OperationsOfARun(false, nullptr);
    auto replacement = std::find_if(clean.begin(), clean.end(), [](const Operation& o) {
      return o.op == FileOp::kCreateReplacement;
    });
    if (replacement == clean.end()) return {};
    run.platform->files.fail_at = static_cast<int>(replacement - clean.begin()) + 1;
  }
  if (RunSkyhaul(*run.state, run.Parameters()) != 0) return {};
  if (result != nullptr) *result = ReadFileBytes(run.dir / "ship.hst");
  return run.platform->files.log;
}

// The numbers (from 1) of the operations of kind `op` on ship.hst after
// operation number `after`.
std::vector<int> ShipFileOperations(const std::vector<Operation>& log, FileOp op, int after) {
  std::vector<int> numbers;
  for (size_t i = static_cast<size_t>(after); i < log.size(); ++i) {
    if (log[i].op == op && log[i].file == "ship.hst") numbers.push_back(static_cast<int>(i) + 1);
  }
  return numbers;
}

struct Outcome {
  int exit_code = -1;
  std::vector<uint8_t> ship_file;
  std::vector<std::string> log;
};

// A run whose operations `failing` fail.
Outcome RunFailing(const std::vector<int>& failing) {
  TestRun run;
  run.Write(ChangedInBothHalves());
  run.platform->files.also_fail_at = failing;
  Outcome outcome;
  outcome.exit_code = RunSkyhaul(*run.state, run.Parameters());
  outcome.ship_file = ReadFileBytes(run.dir / "ship.hst");
  outcome.log = run.LogLines();
  return outcome;
}

TEST(InPlaceSave, FailuresOfItsSteps) {
  std::vector<uint8_t> new_bytes;
  std::vector<Operation> in_place = OperationsOfARun(true, &new_bytes);
  ASSERT_FALSE(in_place.empty()) << "the run that writes in place did not end with 0";
  std::vector<uint8_t> old_bytes = ShipFileBytes(ChangedInBothHalves());
  ASSERT_NE(new_bytes, old_bytes);
  ASSERT_EQ(new_bytes.size(), old_bytes.size());
  ASSERT_EQ(old_bytes.size(), 2U + 500 * 107);

  const int replacement = static_cast<int>(std::find_if(in_place.begin(), in_place.end(),
                                                        [](const Operation& o) {
                                                          return o.op == FileOp::kCreateReplacement;
                                                        }) -
                                           in_place.begin()) +
                          1;
  // The save's own opening of ship.hst, and its positioning at the records.
  int save_open = 0;
  for (int n : ShipFileOperations(in_place, FileOp::kOpen, 0)) {
    if (n < replacement) save_open = n;
  }
  std::vector<int> seeks = ShipFileOperations(in_place, FileOp::kSeek, save_open);
  std::vector<int> writes = ShipFileOperations(in_place, FileOp::kWrite, replacement);
  std::vector<int> syncs = ShipFileOperations(in_place, FileOp::kSync, replacement);
  std::vector<int> closes = ShipFileOperations(in_place, FileOp::kClose, replacement);
  ASSERT_FALSE(seeks.empty());
  ASSERT_LT(seeks.front(), replacement);
  ASSERT_EQ(writes.size(), 1U) << "one write for all the records";
  ASSERT_EQ(syncs.size(), 1U);
  ASSERT_EQ(closes.size(), 1U);
  // Nothing ends the process from the records' write to the close.
  for (size_t i = 0; i < in_place.size(); ++i) {
    const int n = static_cast<int>(i) + 1;
    EXPECT_EQ(in_place[i].in_rewrite, n >= writes.front() && n <= closes.front())
        << "operation " << n;
  }

  // A failed write takes half of the 500 records' 53,500 bytes: the file
  // holds its head, the first 26,750 bytes of the new records and the old
  // bytes after them.
  std::vector<uint8_t> half_written(new_bytes.begin(), new_bytes.begin() + 2 + 26750);
  half_written.insert(half_written.end(), old_bytes.begin() + 2 + 26750, old_bytes.end());
  ASSERT_NE(half_written, new_bytes) << "the game changes no record in the second half";
  ASSERT_NE(half_written, old_bytes) << "the game changes no record in the first half";

  struct Case {
    const char* name;
    int failing;
    int exit_code;
    const char* message;
    std::vector<uint8_t> ship_file;
  };
  const Case cases[] = {
      {"the positioning at the records", seeks.front(), 12, "Error writing to file 'ship.hst'.",
       old_bytes},
      {"the records' write", writes.front(), 12, "Error writing to file 'ship.hst'.", half_written},
      {"the flush", syncs.front(), 12, "Error writing to file 'ship.hst'.", new_bytes},
      {"the close", closes.front(), 17, "Error closing file 'ship.hst'.", new_bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = RunFailing({replacement, c.failing});
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.ship_file, c.ship_file);
    ASSERT_GE(outcome.log.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(outcome.log.end() - 3, outcome.log.end()),
              (std::vector<std::string>{"", c.message, "Program aborted!"}));
  }

  // Without the failed replacement, the same positioning fails nothing: the
  // replacement finds its own way through the file.
  Outcome replaced = RunFailing({seeks.front()});
  EXPECT_EQ(replaced.exit_code, 0);
  EXPECT_EQ(replaced.ship_file, new_bytes);
}

}  // namespace
