// How a step ended, returned with the call that took it, in every layer:
// what went wrong, the system's error, the path it went wrong at and, once a
// layer that knows what the step was for has said so, the exit code of a run
// that ends with it. A call that gives a value gives a Result: the value and
// the step's Status together.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The system's number for why a step failed: errno on POSIX, GetLastError()
// on Windows; 0 where the system gave none.
using SystemError = int;

// The system's own words for `error`: strerror, or FormatMessage on Windows.
std::string SystemErrorText(SystemError error);

// What was wrong with a file, or with the place it was to be, beside what
// the system's error says.
enum class FileProblem : uint8_t {
  kNone,
  kSystem,       // the system refused the step; `error` says why
  kMissing,      // no entry of that name
  kNoDirectory,  // the directory it was to be made in is missing
  kReadOnly,     // present, but no one may write it (no write permission, read-only attribute)
  kNotWritable,  // present, but this process may not write it; `error` says why
  kNotRegular,   // present, but no regular file: a directory, a device, a FIFO
  kDirectoryNotWritable,  // no entry may be made or removed in its directory; `error` says why
  kHeld,                  // another run holds it
  kNoReader,              // a stream that nobody reads: a FIFO or pipe, a socket
  kStalled,               // a stream that took nothing for a few seconds: its reader reads nothing
  kNotGiven,              // names a descriptor the process was not started with, open for writing
  kNotJson,               // text that is no JSON (RFC 8259), or nests deeper than it is read
  // A link that this system opens, removes and renames only as what it leads
  // to (`leads_to`; empty where it leads nowhere), which is never touched.
  kLinkElsewhere,
  kInUse,         // another program holds it open, still after the wait for it
  kNotTried,      // passed over: the file of that name in an earlier place is in use
  kGameLock,      // the game's lock, which this run holds
  kTakesNothing,  // a device that takes nothing written (the console's input)
  // A step of replacing a file that the place refuses, though the file may
  // still be written where it is; `error` says why.
  kRefused,
  // Something already has the name a file was to be put under, and it stays;
  // the file still waits where it was made.
  kTaken,
  kUnavailable,  // no lock can be had there: no such directory, or no locks on its file system
  // A name no report or page takes: that of a game file, of the log or of a
  // run's temporary file.
  kGameFileName,
  kTooLarge,   // larger than any report of a run, which is all that is read whole
  kTooShort,   // the file holds `length` bytes, fewer than the `needed` it must hold
  kSizeLimit,  // the process may not write a file of `length` bytes
  // Not changed, as what had to come first could not be done: the caller
  // that asked for it knows why.
  kHeldBack,
};

// How a reason names standard output, where a path would stand.
inline constexpr std::string_view kStandardOutputName = "standard output";

struct Status {
  Status(FileProblem problem_ = FileProblem::kNone, SystemError error_ = 0, std::string path_ = {},
         std::string leads_to_ = {})
      : problem(problem_), error(error_), path(std::move(path_)), leads_to(std::move(leads_to_)) {}
  // Made, copied and ended out of line: a Status passes through most calls,
  // and its strings and places written out at each would make the program
  // larger and slower to start.
  ~Status();
  Status(const Status& other);
  Status(Status&& other) noexcept;
  Status& operator=(const Status& other);
  Status& operator=(Status&& other) noexcept;

  FileProblem problem;
  SystemError error;
  std::string path;      // as it was tried, absolute; empty where the step had none
  std::string leads_to;  // for kLinkElsewhere: the absolute path of what the link leads to
  // For a file found in none of the places it was looked for: each place in
  // order, with why it did not serve; the first is also this one's.
  std::vector<Status> places;
  int64_t length = 0;  // for kTooShort and kSizeLimit
  int64_t needed = 0;  // for kTooShort
  // The exit code of a run that ends with this failure (its list is
  // files/exit_codes.h), given by the layer that knows what the step was
  // for; 0 while no layer has.
  int16_t code = 0;
  // For standard error, after "skyhaul: ", where the step ends the run: what
  // failed, where and why, in the words of the layer that gave the code;
  // empty where the failure has said all on the screen.
  std::string reason;

  bool ok() const { return problem == FileProblem::kNone && code == 0; }
};

// The end of a run with the exit code `code`, saying `reason` on standard
// error.
inline Status RunFailure(int16_t code, std::string reason) {
  Status status;
  status.code = code;
  status.reason = std::move(reason);
  return status;
}

template <typename T>
struct Result {
  T value{};
  Status status;

  bool ok() const { return status.ok(); }
};
