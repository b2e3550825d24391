/*
 * Turns the text of a report into a list of changes and plays that list backwards on the ship
 * table. Read checks the whole report before the table is touched, and a filled refusal, in its
 * result or in the outcome, is what stops the undo. UndoRun then holds the restoring between two
 * fingerprints, one compared before the first write and one after the last. The table is changed
 * in place and no copy of it is kept.
 */
#include "run/undo.h"

#include <algorithm>

#include "files/fingerprint.h"
#include "run/json_reader.h"
#include "run/report.h"
#include "tow/decision.h"

namespace {

// The field a change of the report names; only those a run may change.
bool FieldNamed(const std::string& name, ShipField& field) {
  for (ShipField candidate : kChangeableFields) {
    if (name == ShipFieldName(candidate)) {
      field = candidate;
      return true;
    }
  }
  return false;
}

// The range is checked on the wider integer before the cast, so 40000 is refused instead of
// wrapping to -25536. A missing member arrives as null and fails the same way; `out` is set only
// on success.
bool ReadInt16(const JsonValue* value, int16_t& out) {
  if (value == nullptr || !value->integral || value->integer < INT16_MIN ||
      value->integer > INT16_MAX) {
    return false;
  }
  out = static_cast<int16_t>(value->integer);
  return true;
}

bool ReadFingerprint(const JsonValue* value, Fingerprint& print) {
  if (value == nullptr) return false;
  const JsonValue* size = value->Find("size");
  const JsonValue* hash = value->Find("hash");
  // A negative size has to be refused before the cast to unsigned, which would turn -1 into the
  // largest 64-bit value.
  if (size == nullptr || !size->integral || size->integer < 0 || hash == nullptr ||
      hash->type != JsonValue::Type::kString) {
    return false;
  }
  print.size = static_cast<uint64_t>(size->integer);
  return ParseHashText(hash->text, print.hash);
}

bool IsTrue(const JsonValue* value) {
  return value != nullptr && value->type == JsonValue::Type::kBool && value->boolean;
}

// What the report holds, or why it cannot be taken back.
struct ReadReport {
  // Empty when the report passed every check; the other fields count only then.
  std::string refusal;
  std::string ship_file;
  Fingerprint read;
  Fingerprint saved;
  std::vector<FieldChange> changes;  // in the order of the run
};

ReadReport Read(std::string_view text, int16_t ship_count) {
  ReadReport report;
  std::vector<JsonValue> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline takes the rest of the text. With one, the text is used up here
    // and no empty line follows.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    JsonValue value;
    if (!ParseJson(line, value) || value.type != JsonValue::Type::kObject) {
      report.refusal = "line " + std::to_string(lines.size() + 1) + " is no JSON object";
      return report;
    }
    lines.push_back(std::move(value));
  }
  if (lines.empty() || !lines.front().Find("record") ||
      !lines.front().Find("record")->IsString("run")) {
    report.refusal = "it does not begin with the record of a run";
    return report;
  }
  const JsonValue& run = lines.front();
  const JsonValue* schema = run.Find("schema");
  if (schema == nullptr || !schema->integral || schema->integer != kReportSchema) {
    report.refusal = "its schema is not " + std::to_string(kReportSchema);
    return report;
  }
  // A missing dry_run is tested apart, since IsTrue alone would take it for false and let the
  // report through.
  if (run.Find("dry_run") == nullptr || IsTrue(run.Find("dry_run"))) {
    report.refusal = "it is the report of a dry run, which wrote nothing";
    return report;
  }
  // The path may be missing: it only words a refusal in UndoRun and decides nothing.
  const JsonValue* path = run.Find("ship_file");
  if (path != nullptr && path->type == JsonValue::Type::kString) report.ship_file = path->text;
  const JsonValue* count = run.Find("ship_count");
  if (!ReadFingerprint(run.Find("ship_file_read"), report.read) || count == nullptr ||
      !count->integral) {
    report.refusal = "its record of the run is incomplete";
    return report;
  }
  const JsonValue& end = lines.back();
  if (lines.size() < 2 || !end.Find("record") || !end.Find("record")->IsString("end")) {
    report.refusal = "it has no record of the run's end: the run did not finish";
    return report;
  }
  if (!IsTrue(end.Find("ship_file_written")) ||
      !ReadFingerprint(end.Find("ship_file_saved"), report.saved)) {
    report.refusal = "its run did not write ship.hst";
    return report;
  }
  if (count->integer != ship_count) {
    report.refusal = "it is the report of a game of " + std::to_string(count->integer) +
                     " ships, this one has " + std::to_string(ship_count);
    return report;
  }
  // The run and end records are not decisions, so a report of 4 lines must count 2. At least two
  // lines are certain by now, so the subtraction cannot wrap.
  const JsonValue* decisions = end.Find("decisions");
  if (decisions == nullptr || !decisions->integral ||
      decisions->integer != static_cast<int64_t>(lines.size() - 2)) {
    report.refusal = "it does not hold the decisions its end record counts";
    return report;
  }
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const JsonValue* record = lines[i].Find("record");
    const JsonValue* changes = lines[i].Find("changes");
    if (record == nullptr || !record->IsString("decision") || changes == nullptr ||
        changes->type != JsonValue::Type::kArray) {
      report.refusal = "line " + std::to_string(i + 1) + " is no decision";
      return report;
    }
    for (const JsonValue& item : changes->items) {
      FieldChange change;
      const JsonValue* field = item.Find("field");
      // The ship must lie in 1 to `ship_count` here, because UndoRun indexes the table with it
      // without looking again.
      if (!ReadInt16(item.Find("ship"), change.ship) || change.ship < 1 ||
          change.ship > ship_count || field == nullptr || field->type != JsonValue::Type::kString ||
          !FieldNamed(field->text, change.field) ||
          !ReadInt16(item.Find("before"), change.before) ||
          !ReadInt16(item.Find("after"), change.after)) {
        report.refusal = "line " + std::to_string(i + 1) + " holds a change that is none";
        return report;
      }
      report.changes.push_back(change);
    }
  }
  return report;
}

}  // namespace

UndoOutcome UndoRun(std::string_view report_text, const GameFileFacts& now, ShipTable& ships) {
  UndoOutcome outcome;
  ReadReport report = Read(report_text, ships.count);
  if (!report.refusal.empty()) {
    outcome.refusal = "it is no report of a run that can be taken back: " + report.refusal;
    return outcome;
  }
  // Nothing is written yet, so a refusal here leaves the table as it was loaded. The fingerprint
  // alone decides; the paths only choose which reason is given.
  if (FingerprintOf(now.frame, ships) != report.saved) {
    outcome.refusal =
        report.ship_file != now.ship_path
            ? "it is the report of another game, whose ship.hst was " + report.ship_file
            : "ship.hst is no longer the file that run saved";
    return outcome;
  }
  // If Warp went from 5 to 3 and then from 3 to 0, the table holds 0. The later change goes first
  // and puts back 3, which is what the earlier one expects to find before it restores 5. In
  // forward order the first check would meet 0 instead of 3.
  for (auto change = report.changes.rbegin(); change != report.changes.rend(); ++change) {
    ShipRecord& record = ships[change->ship];
    if (GetField(record, change->field) != change->after) {
      outcome.refusal =
          "ship " + std::to_string(change->ship) + " does not hold what the run wrote";
      return outcome;
    }
    SetField(record, change->field, change->before);
    outcome.ships.push_back(change->ship);
  }
  // The checks above compare only `after` values. A wrong `before` in a field's first change, or a
  // change left out of the report, shows up here.
  if (FingerprintOf(now.frame, ships) != report.read) {
    outcome.refusal = "the file restored would not be the file that run read";
    return outcome;
  }
  // A ship is added once for each of its changes, and unique drops only equal neighbours, so the
  // sort must come first.
  std::sort(outcome.ships.begin(), outcome.ships.end());
  outcome.ships.erase(std::unique(outcome.ships.begin(), outcome.ships.end()), outcome.ships.end());
  outcome.done = true;
  return outcome;
}
