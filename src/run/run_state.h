// Everything a run holds from start to end: the settings from the command
// line, the game's tables, the platform's services and the parts that own
// their own state: the log, the report and the page. A test builds one fresh
// for every case.
#pragma once

#include "files/data_files.h"
#include "files/records.h"
#include "platform/platform.h"
#include "run/log.h"
#include "run/picture_run.h"
#include "run/report_file.h"
#include "run/settings.h"

struct RunState {
  explicit RunState(const Platform& services)
      : platform(services),
        log(*services.console, *services.text_files, *services.files),
        report(platform),
        page(platform) {}

  Platform platform;
  Settings settings;
  GameTables game;
  int decisions = 0;         // the decisions made so far (an undo: the ships restored)
  GameFileFacts files_read;  // kept for a report: where the files lie, ship.hst's frame
  Log log;
  ReportFile report;
  PageFile page;
};
