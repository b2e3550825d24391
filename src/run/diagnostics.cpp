/*
 * Turns the Status of a failed step into the words of the line that tells the host why the run
 * failed. The texts are built in layers: FileProblemText gives the bare reason, FileErrorText puts
 * the path before it, and the functions for each kind of failure put before that what the run was
 * trying to do. A failed tow check has no path and is told by its map position instead. Everything
 * here only builds strings, keeps no state and writes nothing; the caller adds the prefix, except
 * for the summary of a dry run, which brings its own.
 */
#include "run/diagnostics.h"

#include "files/game_files.h"

namespace {

// "Permission denied" and the like, for a problem that has an error.
std::string InBrackets(SystemError error) {
  // The space before the bracket belongs to the result, so callers can append it without a test:
  // an error of 0 adds nothing at all.
  return error != 0 ? " (" + SystemErrorText(error) + ")" : std::string();
}

// Only a count of 1 takes the singular, so 0 gives "0 bytes".
std::string Bytes(int64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::string FileProblemText(const Status& error) {
  // There is no default, so a compiler that warns about unhandled enumerators can point at a new
  // problem that has no words yet. The cases that break leave the reason to the system's error
  // text below the switch.
  switch (error.problem) {
    case FileProblem::kMissing: return "missing";
    case FileProblem::kNoDirectory: return "its directory is missing";
    case FileProblem::kReadOnly: return "present, but no one may write it (it is read-only)";
    case FileProblem::kNotWritable:
      return "present, but this user may not write it" + InBrackets(error.error);
    case FileProblem::kNotRegular: return "present, but not a regular file";
    case FileProblem::kDirectoryNotWritable:
      return "its directory may not be written" + InBrackets(error.error);
    case FileProblem::kHeld: return "another run of Skyhaul holds it";
    case FileProblem::kNoReader: return "nobody reads it";
    case FileProblem::kStalled:
      return "it took nothing for " + std::to_string(kStreamPatienceSeconds) + " seconds";
    case FileProblem::kNotGiven:
      return "no descriptor that Skyhaul was started with, open for writing";
    case FileProblem::kNotJson: return "its text is no JSON";
    case FileProblem::kLinkElsewhere:
      // Without a target there is nothing to name, so the link gets a wording of its own.
      if (error.leads_to.empty()) {
        return "present, but a link that leads nowhere, which this system can neither open nor "
               "remove";
      }
      return "present, but a link to " + error.leads_to +
             ", which this system cannot remove without removing what it leads to";
    case FileProblem::kInUse:
      return "in use by another program, still after " + std::to_string(kInUseWaitSeconds) +
             " seconds";
    case FileProblem::kNotTried:
      return "not tried, as the file of that name in an earlier place is in use by another "
             "program";
    case FileProblem::kGameLock: return "the game's lock, which this run holds";
    case FileProblem::kTakesNothing: return "a device that takes nothing written to it";
    case FileProblem::kGameFileName:
      return "the name of a game file, of the log or of a run's temporary file";
    case FileProblem::kTooLarge: return "it is larger than any report of a run";
    case FileProblem::kTooShort:
      // With a length of 1 and 250 needed this reads "it holds 1 byte, fewer than the 250 it must
      // hold".
      return "it holds " + Bytes(error.length) + ", fewer than the " +
             std::to_string(error.needed) + " it must hold";
    case FileProblem::kSizeLimit:
      return "the file-size limit of this process is below its " + Bytes(error.length);
    // What the system said is the reason of each of these.
    case FileProblem::kRefused:
    case FileProblem::kTaken:
    case FileProblem::kUnavailable:
    case FileProblem::kHeldBack:  // the step that asked for it tells why
    case FileProblem::kSystem:
    case FileProblem::kNone: break;
  }
  // An error of 0 means that no call failed with a number, and the system's text for 0 would read
  // like a success.
  return error.error != 0 ? SystemErrorText(error.error) : "the system gave no reason";
}

std::string FileErrorText(const Status& error) {
  // The "?" keeps the form "PATH: REASON" where the step left no path.
  return (error.path.empty() ? std::string("?") : error.path) + ": " + FileProblemText(error);
}

// The code decides which file and which step are named. A failed open reports every distinct place
// that was searched; the other steps had one file in hand and report its path alone.
std::string FilesFailureReason(const Status& failure, bool saving) {
  const std::string ship(kShipFileName);
  const std::string hull(kHullFileName);
  const std::string where = FileErrorText(failure);
  switch (failure.code) {
    case kOpenShipFile:
    case kOpenHullFile: {
      std::string line = "cannot open " + (failure.code == kOpenShipFile ? ship : hull);
      if (saving) line += " to save it";
      line += ": ";
      // A directory that is two of the places (the match directory run from)
      // was tried once for both.
      bool first = true;
      // Places are compared by their path as text, and the first of several equal ones is kept, in
      // the order searched. Tried places A, B, A give "A: reason; B: reason".
      for (size_t i = 0; i < failure.places.size(); ++i) {
        bool seen = false;
        for (size_t j = 0; j < i; ++j)
          seen = seen || failure.places[j].path == failure.places[i].path;
        if (seen) continue;
        if (!first) line += "; ";
        first = false;
        line += FileErrorText(failure.places[i]);
      }
      return line;
    }
    case kReadShipFile: return "cannot read " + ship + ": " + where;
    case kWriteShipFile: return "cannot write " + ship + ": " + where;
    case kReadHullFile: return "cannot read " + hull + ": " + where;
    case kCloseShipFile:
      // A save is finished only when the new file is in its place, so this failure may come from
      // either step.
      return (saving ? "cannot close or put in place " : "cannot close ") + ship + ": " + where;
    case kCloseHullFile: return "cannot close " + hull + ": " + where;
    case kNoFileFailure: break;
  }
  // Reached with a code that is no failure of these files; the caller gets an empty text.
  return "";
}

std::string LogFailureReason(int code, const Status& error, bool dry_run) {
  const std::string log(kLogFileName);
  std::string what;
  // Any code but these two is worded as a failed close. `dry_run` changes only the first wording,
  // as a dry run tells what a real one would have met.
  if (code == kOpenLogFile) {
    what = dry_run ? "a real run could not create " + log : "cannot create " + log;
  } else if (code == kWriteLogFile) {
    what = "cannot write " + log;
  } else {
    what = "cannot close " + log;
  }
  return what + ": " + FileErrorText(error);
}

std::string LockFailureReason(const Status& error, int waited_seconds) {
  const std::string path = error.path.empty() ? std::string("?") : error.path;
  // A program that is no run of Skyhaul is told apart, since waiting for another run to end would
  // not help. This wait is the fixed kInUseWaitSeconds; the one for another run is passed in by
  // the caller.
  if (error.problem == FileProblem::kInUse) {
    return "cannot lock the game: " + path +
           ": in use by another program, which is no run of Skyhaul, still after " +
           std::to_string(kInUseWaitSeconds) + " seconds" + InBrackets(error.error);
  }
  return "cannot lock the game: " + path + ": another run of Skyhaul held it for " +
         std::to_string(waited_seconds) + " seconds";
}

std::string TowFailureReason(const Status& failure, int16_t x, int16_t y) {
  std::string why;
  // The reason follows from the code alone; the position is added the same way for all of them, as
  // in "internal check failed at position (1200, 800): a tow ring is left with one ship".
  switch (failure.code) {
    case kNoShipsAtPosition: why = "the position holds no ships"; break;
    case kNegativeShipCount: why = "the position's group counts fewer than no ships"; break;
    case kNeitherTowerNorTowed: why = "a ship of the group neither tows nor is towed"; break;
    case kTowedByTooFewTowers:
      why = "a ship that tows none is towed by fewer than two ships";
      break;
    case kOneShipLeftInRing: why = "a tow ring is left with one ship"; break;
    default: break;
  }
  return "internal check failed at position (" + std::to_string(x) + ", " + std::to_string(y) +
         "): " + why;
}

std::string ReportFailureReason(const Status& error) {
  // A refused name gets the list of names that a report never takes, which is more use to the host
  // than the general reason from FileProblemText.
  if (error.problem == FileProblem::kGameFileName) {
    return "cannot write the report: " + error.path +
           ": a report never takes the name of ship.hst, hullspec.dat, Skyhaul.log or of a "
           "run's temporary file";
  }
  return "cannot write the report: " + FileErrorText(error);
}

std::string DryRunSummary(int decisions, bool undo, bool reported, bool pictured) {
  const std::string count = std::to_string(decisions);
  // The number and its noun agree: 1 gives "1 decision" or "1 ship", while 0 and 2 take the
  // plural.
  const std::string would =
      undo ? "a real undo would restore " + count + (decisions == 1 ? " ship" : " ships")
           : "a real run would make " + count + (decisions == 1 ? " decision" : " decisions");
  // The case of both files is tested first; otherwise a run that wrote the report and the page
  // would mention only the report. With 3 decisions and a report alone the line reads "skyhaul:
  // dry run: nothing but the report was written; a real run would make 3 decisions".
  return std::string(kDiagnosticPrefix) + "dry run: " +
         (reported && pictured ? "nothing but the report and the page was written; "
          : reported           ? "nothing but the report was written; "
          : pictured           ? "nothing but the page was written; "
                               : "nothing was written; ") +
         would;
}
