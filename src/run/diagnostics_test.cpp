/*
 * Pins the exact wording of the reasons and summaries a run shows: for file problems, failed
 * checks of the tow resolution, dry runs, and the log and the lock. Each test hands made-up
 * statuses or counts to one of the text functions and compares the whole string, so a change of a
 * single comma or verb fails here. The tests share no state and may run in any order.
 */
#include "run/diagnostics.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "tow/resolution.h"

namespace {

TEST(Diagnostics, TheReasonOfEachFileProblem) {
  // The system's wording for an error number differs between platforms, so the expected texts are
  // built from it at run time.
  const std::string denied = SystemErrorText(EACCES);
  struct Case {
    Status error;
    std::string text;
  };
  // The problem, not the error number, chooses the words: kMissing and kNoDirectory both carry
  // ENOENT here yet read differently. kSystem adds nothing of its own and leaves the system's text
  // alone. kLinkElsewhere has two texts, chosen by whether the status carries a second path, the
  // one the link leads to. With kNone and an empty path, "?" stands where the path would.
  const Case cases[] = {
      {{FileProblem::kMissing, ENOENT, "/g/m/ship.hst"}, "/g/m/ship.hst: missing"},
      {{FileProblem::kNoDirectory, ENOENT, "/g/x/Skyhaul.log"},
       "/g/x/Skyhaul.log: its directory is missing"},
      {{FileProblem::kReadOnly, 0, "/g/ship.hst"},
       "/g/ship.hst: present, but no one may write it (it is read-only)"},
      {{FileProblem::kNotWritable, EACCES, "/g/ship.hst"},
       "/g/ship.hst: present, but this user may not write it (" + denied + ")"},
      {{FileProblem::kNotRegular, 0, "/g/ship.hst"},
       "/g/ship.hst: present, but not a regular file"},
      {{FileProblem::kDirectoryNotWritable, EACCES, "/g/m/Skyhaul.log"},
       "/g/m/Skyhaul.log: its directory may not be written (" + denied + ")"},
      {{FileProblem::kSystem, EACCES, "/g/r.jsonl"}, "/g/r.jsonl: " + denied},
      {{FileProblem::kLinkElsewhere, 0, "C:\\g\\m\\Skyhaul.log", "C:\\g\\hullspec.dat"},
       "C:\\g\\m\\Skyhaul.log: present, but a link to C:\\g\\hullspec.dat, which this system "
       "cannot remove without removing what it leads to"},
      {{FileProblem::kLinkElsewhere, 0, "C:\\g\\m\\Skyhaul.log"},
       "C:\\g\\m\\Skyhaul.log: present, but a link that leads nowhere, which this system can "
       "neither open nor remove"},
      {{FileProblem::kInUse, 0, "C:\\g\\m\\report.jsonl"},
       "C:\\g\\m\\report.jsonl: in use by another program, still after 5 seconds"},
      {{FileProblem::kNotTried, 0, "C:\\g\\ship.hst"},
       "C:\\g\\ship.hst: not tried, as the file of that name in an earlier place is in use by "
       "another program"},
      {{FileProblem::kGameLock, 0, "C:\\g\\m\\Skyhaul.lock"},
       "C:\\g\\m\\Skyhaul.lock: the game's lock, which this run holds"},
      {{FileProblem::kTakesNothing, 0, "\\\\.\\CONIN$"},
       "\\\\.\\CONIN$: a device that takes nothing written to it"},
      {{FileProblem::kNotJson, 0, "/g/r.jsonl"}, "/g/r.jsonl: its text is no JSON"},
      {{FileProblem::kNone, 0, ""}, "?: the system gave no reason"},
  };
  // EXPECT rather than ASSERT, so that one wrong text does not hide the cases after it.
  for (const Case& c : cases) EXPECT_EQ(FileErrorText(c.error), c.text);
}

TEST(Diagnostics, AnInternalFailureNamesItsPositionAndCheck) {
  // The status carries which check failed; the position comes separately, x before y, and a
  // negative coordinate keeps its sign.
  EXPECT_EQ(TowFailureReason(InternalFailure(kNegativeShipCount), 1200, -5),
            "internal check failed at position (1200, -5): the position's group counts fewer "
            "than no ships");
  EXPECT_EQ(TowFailureReason(InternalFailure(kNeitherTowerNorTowed), 1, 2),
            "internal check failed at position (1, 2): a ship of the group neither tows nor is "
            "towed");
  EXPECT_EQ(TowFailureReason(InternalFailure(kTowedByTooFewTowers), 3, 4),
            "internal check failed at position (3, 4): a ship that tows none is towed by fewer "
            "than two ships");
  EXPECT_EQ(TowFailureReason(InternalFailure(kOneShipLeftInRing), 5, 6),
            "internal check failed at position (5, 6): a tow ring is left with one ship");
}

TEST(Diagnostics, TheDryRunsLastLine) {
  // The flags after the count are, in order: an undo, a report written, a page written; the last
  // may be left out. A count of 0 takes the plural and 1 the singular.
  EXPECT_EQ(DryRunSummary(0, false, false),
            "skyhaul: dry run: nothing was written; a real run would make 0 decisions");
  EXPECT_EQ(DryRunSummary(1, false, true),
            "skyhaul: dry run: nothing but the report was written; a real run would make 1 "
            "decision");
  // For an undo the same count is of ships restored, not decisions made.
  EXPECT_EQ(DryRunSummary(1, true, false),
            "skyhaul: dry run: nothing was written; a real undo would restore 1 ship");
  EXPECT_EQ(DryRunSummary(19, false, false, true),
            "skyhaul: dry run: nothing but the page was written; a real run would make 19 "
            "decisions");
  EXPECT_EQ(DryRunSummary(2, false, true, true),
            "skyhaul: dry run: nothing but the report and the page was written; a real run "
            "would make 2 decisions");
}

TEST(Diagnostics, TheLogAndTheLock) {
  const Status missing{FileProblem::kNoDirectory, ENOENT, "/g/x/Skyhaul.log"};
  // The code picks the verb: 15 cannot create, 16 cannot write, 19 cannot close. The last argument
  // marks a dry run, which speaks of what a real run could not do.
  EXPECT_EQ(LogFailureReason(15, missing, false),
            "cannot create Skyhaul.log: /g/x/Skyhaul.log: its directory is missing");
  EXPECT_EQ(LogFailureReason(15, missing, true),
            "a real run could not create Skyhaul.log: /g/x/Skyhaul.log: its directory is missing");
  const Status full{FileProblem::kSystem, ENOSPC, "/g/m/Skyhaul.log"};
  EXPECT_EQ(LogFailureReason(16, full, false),
            "cannot write Skyhaul.log: /g/m/Skyhaul.log: " + SystemErrorText(ENOSPC));
  EXPECT_EQ(LogFailureReason(19, full, false),
            "cannot close Skyhaul.log: /g/m/Skyhaul.log: " + SystemErrorText(ENOSPC));
  // The second argument is the number of seconds waited, which TakeGameLock derives from its
  // limit: 60,000 ms / 1000 = 60.
  EXPECT_EQ(LockFailureReason({FileProblem::kHeld, 0, "/g/m/"}, 60),
            "cannot lock the game: /g/m/: another run of Skyhaul held it for 60 seconds");
  // TakeGameLock passes 0 here, as it does not wait for another program; the 5 seconds belong to
  // the wording of kInUse, not to the argument.
  EXPECT_EQ(LockFailureReason({FileProblem::kInUse, 0, "C:\\g\\m\\Skyhaul.lock"}, 0),
            "cannot lock the game: C:\\g\\m\\Skyhaul.lock: in use by another program, which is "
            "no run of Skyhaul, still after 5 seconds");
}

}  // namespace
