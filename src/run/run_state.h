// Everything a run holds from start to end: the settings from the command
// line, the game's tables, the log and the platform's services. A test builds
// one fresh for every case.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/data_files.h"
#include "files/records.h"
#include "platform/platform.h"
#include "tow/resolution.h"

struct Settings {
  bool OneEngineTow = true;
  bool TowCloakedShips = false;
  int16_t BreakFreeMode = 0;  // 0 to 6
  // The two directories in the case they were typed in, each empty or
  // ending in '\' or ':'; the files are looked for by these.
  std::string typed_match_dir;
  std::string typed_game_dir;
  bool dry_run = false;      // decisions on the screen only; no file is written
  bool quiet = false;        // nothing on the screen unless the run fails
  bool no_wait = false;      // no key wait after a failure
  bool strict = false;       // what would be warned of refuses the run instead
  std::string report_file;   // where the decisions go as JSON Lines; empty for none
  std::string undo_report;   // the report of the run to take back; empty for a run
  std::string report_dir;    // where a report named by the run's start goes; empty for none
  std::string picture_file;  // where the page of the run goes; empty for none
  std::string from_report;   // the report the page is made of, without a run; empty for a run
  int16_t player = 0;        // whose page: 1 to 11, or 0 for the host's

  TowSettings Tow() const { return {OneEngineTow, TowCloakedShips, BreakFreeMode}; }
  SearchPlaces Places() const { return {typed_match_dir, typed_game_dir}; }
};

struct RunState {
  Settings settings;
  GameTables game;
  FileHandle log = kNoFile;
  LocalDateTime started;             // the time the log's date line tells
  std::string log_lines;             // lines for the log, not yet written
  bool screen_quiet = false;         // the screen takes nothing (--quiet), until a failure
  int decisions = 0;                 // the decisions made so far (an undo: the ships restored)
  GameFileFacts files_read;          // kept for a report: where the files lie, ship.hst's frame
  std::string report;                // the report's lines so far
  int report_decisions = 0;          // the decision lines among them
  FileHandle new_report = kNoFile;   // the report, written, waiting to be put in place
  int report_suffix = 1;             // the suffix of the report's name in --report-dir; 1: none
  uint64_t report_written = 0;       // the bytes of the report written to it so far
  uint64_t report_read_hash_at = 0;  // where the run record's hash of ship.hst as read goes
  // Why the report could not be made or written, kept until the run is
  // ready to put it in place, where its failure ends the run.
  bool report_failed = false;
  bool report_names_game_file = false;
  FileError report_error;
  std::vector<RecordChange> report_changes;  // every change the report's decisions made
  FileHandle new_picture = kNoFile;          // the page, likewise
  Platform platform;
};
