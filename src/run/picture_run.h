// The page of --picture in a run: made from the run's report once every
// position is resolved, written beside its place before ship.hst is saved,
// and put in place with the report; and the page made from a report alone.
#pragma once

#include <string>

#include "run/run_state.h"
#include "run/run_status.h"

// Makes the page of the report gathered (ended by its end record) and
// writes it to its temporary file, so that a page that cannot be written
// ends the run before ship.hst is touched.
[[nodiscard]] RunStatus PreparePictureFile(RunState& state);

// Puts the page written in its place.
[[nodiscard]] RunStatus CommitPictureFile(RunState& state);

// The page of --from-report, from the report's text alone: nothing else is
// read or written.
[[nodiscard]] RunStatus WritePictureOfReport(RunState& state, const std::string& report_text);
