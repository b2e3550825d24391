// What a run of the built program did to its files, read from a trace of it
// by strace: each flush, rename and write of ship.hst's new version and of a
// report, in order, named by what it was done to. And the game such a run
// settles.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e_support.h"
#include "tools/fixture_games.h"
#include "tools/test_files.h"

// Whether strace is at hand and may trace a process here.
inline bool CanTrace() {
  return ::access("/usr/bin/strace", X_OK) == 0 &&
         std::system("/usr/bin/strace -qq -o /dev/null /bin/true >/dev/null 2>&1") == 0;
}

// The game of a traced run: ROOT/game, where the run starts, and its match
// directory ROOT/game/game1, which holds the overview game's files. Where
// `ship_file_in_place`, ship.hst has a second name beside it, so that the run
// writes its records into it in place.
struct TracedGame {
  std::string game;
  std::string match;
};

inline void MakeTracedGame(const ScratchDir& root, bool ship_file_in_place, TracedGame& made) {
  made.game = root / "game";
  made.match = made.game + "/game1";
  ASSERT_TRUE(MakeDirectory(made.game));
  ASSERT_TRUE(MakeDirectory(made.match));
  WriteGameInto(OverviewGame(), made.match);
  if (ship_file_in_place) {
    ASSERT_EQ(::link((made.match + "/ship.hst").c_str(), (made.match + "/second-name").c_str()), 0);
  }
}

// The program's unlink call: a machine without one (arm64) unlinks with
// unlinkat, which its emulator makes here as it is.
#ifdef __aarch64__
inline constexpr const char* kUnlinkCall = "unlinkat";
#else
inline constexpr const char* kUnlinkCall = "unlink";
#endif

// The system calls the trace needs, for strace's -e trace=.
inline constexpr const char* kTracedCalls =
    "trace=open,openat,fsync,fdatasync,sync_file_range,rename,renameat,renameat2,close,write,"
    "pwrite64";

// One call of the trace that did something to a file the run replaces:
//   "report flushed", "report writeback started", "report renamed",
//   "report written in place", "report flushed in place",
//   the same for "ship.hst", and "directory flushed" (the directory of both,
//   or "report's directory flushed" and "ship.hst's directory flushed" where
//   they are two).
// `call` and `count` say which call it was, as strace counts them for
// inject=CALL:when=COUNT: the COUNTth call of that name.
struct TraceEvent {
  std::string what;
  std::string call;
  int count = 0;
};

// Where a traced run's files lie: every path absolute.
struct TracedFiles {
  std::string run_directory;  // where the run was started, for relative paths
  std::string ship_file;
  std::string report;  // empty for none
};

namespace trace_detail {

// The quoted strings of a trace line, in order (the tests' paths hold no
// quote).
inline std::vector<std::string> QuotedIn(const std::string& line) {
  std::vector<std::string> quoted;
  for (size_t open = line.find('"'); open != std::string::npos;) {
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    quoted.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return quoted;
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

inline std::string Absolute(const std::string& path, const std::string& from) {
  std::string full = path.empty() || path[0] != '/' ? from + "/" + path : path;
  // A directory may be opened by its name with a slash after it ("game1/").
  while (full.size() > 1 && full.back() == '/') full.pop_back();
  while (EndsWith(full, "/.")) full.resize(full.size() - 2);
  for (size_t dot = full.find("/./"); dot != std::string::npos; dot = full.find("/./")) {
    full.erase(dot, 2);
  }
  return full;
}

inline std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace trace_detail

// The events of a trace (strace without -f, of kTracedCalls) of a run on
// `files`.
inline std::vector<TraceEvent> TraceEventsOf(const std::string& trace, const TracedFiles& files) {
  using namespace trace_detail;
  const std::string ship_dir = DirectoryOf(files.ship_file);
  const std::string report_dir = files.report.empty() ? std::string() : DirectoryOf(files.report);
  std::vector<TraceEvent> events;
  std::map<std::string, int> counts;      // calls so far, by name
  std::map<int, std::string> open_files;  // what each descriptor is
  for (const std::string& line : SplitLines(trace)) {
    const size_t paren = line.find('(');
    const size_t result = line.rfind(" = ");
    if (paren == std::string::npos || line.rfind("---", 0) == 0 || line.rfind("+++", 0) == 0) {
      continue;
    }
    const std::string name = line.substr(0, paren);
    const int count = ++counts[name];
    if (result == std::string::npos) continue;
    const int value = std::atoi(line.c_str() + result + 3);
    const int fd = std::atoi(line.c_str() + paren + 1);
    const std::vector<std::string> paths = QuotedIn(line);
    const auto add = [&](const std::string& what) { events.push_back({what, name, count}); };
    if ((name == "open" || name == "openat") && value >= 0 && !paths.empty()) {
      const std::string& path = paths.front();
      const std::string full = Absolute(path, files.run_directory);
      std::string kind = "other";
      if (line.find("O_DIRECTORY") != std::string::npos) {
        kind = report_dir.empty() || report_dir == ship_dir ? "directory"
               : full == report_dir                         ? "report's directory"
               : full == ship_dir                           ? "ship.hst's directory"
                                                            : "other";
      } else if (path.find(".report.skyhaul-") != std::string::npos) {
        kind = "report";
      } else if (path.find(".ship.hst.skyhaul-") != std::string::npos) {
        kind = "ship.hst";
      } else if (line.find("O_RDONLY") == std::string::npos && full == files.ship_file) {
        kind = "ship.hst in place";
      } else if (line.find("O_RDONLY") == std::string::npos && full == files.report) {
        kind = "report in place";
      }
      open_files[value] = kind;
      continue;
    }
    const auto file = open_files.find(fd);
    if (name == "close") {
      if (file != open_files.end()) open_files.erase(file);
      continue;
    }
    if (file == open_files.end() || file->second == "other") {
      if (name.rfind("rename", 0) == 0 && value == 0 && paths.size() == 2) {
        add(EndsWith(paths[1], "/ship.hst") || paths[1] == "ship.hst" ? "ship.hst renamed"
                                                                      : "report renamed");
      }
      continue;
    }
    const std::string& kind = file->second;
    const bool in_place = EndsWith(kind, " in place");
    const std::string what = in_place ? kind.substr(0, kind.size() - 9) : kind;
    if ((name == "fsync" || name == "fdatasync") && value == 0) {
      add(what + " flushed" + (in_place ? " in place" : ""));
    } else if (name == "sync_file_range" && value == 0) {
      add(what + " writeback started");
    } else if ((name == "write" || name == "pwrite64") && in_place && value > 0) {
      add(what + " written in place");
    }
  }
  return events;
}

// The `what` of each event, in order.
inline std::vector<std::string> WhatOf(const std::vector<TraceEvent>& events) {
  std::vector<std::string> what;
  what.reserve(events.size());
  for (const TraceEvent& event : events) what.push_back(event.what);
  return what;
}
