/*
 * Reads the paths of the game's files from a report's first line alone, leaving the decisions and
 * the end record unchecked, and cuts a path down to its directory.
 */
#include "run/undo_places.h"

#include <utility>

#include "run/json_reader.h"
#include "run/report_fields.h"
#include "run/undo.h"

ReportedPlaces PlacesOfReport(std::string_view report_text) {
  ReportedPlaces places;
  // A first line longer than any a run writes is no report's, and is not read.
  const std::string_view first = report_text.substr(0, report_text.find('\n'));
  if (first.size() > kLongestReportLine) return places;
  const Result<JsonValue> parsed = ParseJson(first);
  if (!parsed.ok()) return places;
  const JsonValue& run = parsed.value;
  const JsonValue* record = run.Find(kFieldRecord);
  if (record == nullptr || !record->IsString(kRecordRun)) return places;
  // Each path is read on its own, so one that is missing or malformed leaves only its own slot
  // empty.
  for (auto [key, slot] : {std::pair{std::string_view(kFieldShipFile), &places.ship_file},
                           std::pair{std::string_view(kFieldHullFile), &places.hull_file},
                           std::pair{std::string_view(kFieldLogFile), &places.log_file}}) {
    Result<std::string> path = ReadReportedPath(run, key);
    if (path.ok()) *slot = std::move(path.value);
  }
  return places;
}

std::string DirectoryPartOf(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  // The separator is kept: "/g/game1/ship.hst" has its last one at index 8, and the first 9
  // characters give "/g/game1/".
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}
