/*
 * Joins a log flush and a ship save into one run status; a failed flush returns before ship.hst is
 * touched, and its status goes up unchanged.
 */
#include "run/save.h"

#include "files/data_files.h"
#include "run/diagnostics.h"
#include "run/log.h"

RunStatus SaveShips(RunState& state) {
  RunStatus flushed = FlushLog(state);  // the log names every change before ship.hst has them
  if (flushed.Failed()) return flushed;
  const FileOutcome saved = SaveShipFile(*state.platform.files, *state.platform.guard,
                                         state.settings.Places(), state.game.ships);
  if (saved.Failed()) return {saved.code, FilesFailureReason(saved, true)};
  return {};
}
