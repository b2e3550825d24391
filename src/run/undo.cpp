/*
 * Turns a report's text into a list of field changes and plays them backwards on the loaded ship
 * table. UndoRun drives it: ReadUndoReport walks the text once, handing the lines between first
 * and last to ReadDecision, and two fingerprints then bracket the restoring, one compared before
 * the first change and one after the last. A refusal travels up as a status with its reason in
 * words. The table is changed in place, and nothing here writes a file.
 */
#include "run/undo.h"

#include <algorithm>
#include <utility>

#include "files/exit_codes.h"
#include "files/fingerprint.h"
#include "run/json_reader.h"
#include "run/report.h"
#include "run/report_fields.h"
#include "run/utf8.h"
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

// The range is tested before the cast, so 40000 is refused rather than wrapped to a negative
// number. On false `out` keeps what it held.
bool ReadInt16(const JsonValue* value, int16_t& out) {
  if (value == nullptr || !value->integral || value->integer < INT16_MIN ||
      value->integer > INT16_MAX) {
    return false;
  }
  out = static_cast<int16_t>(value->integer);
  return true;
}

// A negative size is refused because the cast to unsigned would make it a huge one. `print` may be
// half filled on false, so it counts only on true.
bool ReadFingerprint(const JsonValue* value, Fingerprint& print) {
  if (value == nullptr) return false;
  const JsonValue* size = value->Find(kFieldSize);
  const JsonValue* hash = value->Find(kFieldHash);
  if (size == nullptr || !size->integral || size->integer < 0 || hash == nullptr ||
      hash->type != JsonValue::Type::kString) {
    return false;
  }
  print.size = static_cast<uint64_t>(size->integer);
  return ParseHashText(hash->text, print.hash);
}

// A missing field or one of another type reads as false, so a flag that must be set refuses the
// report when it is absent.
bool IsTrue(const JsonValue* value) {
  return value != nullptr && value->type == JsonValue::Type::kBool && value->boolean;
}

}  // namespace

Result<std::string> ReadReportedPath(const JsonValue& record, std::string_view name) {
  const auto incomplete = [] {
    return Result<std::string>{{},
                               RunFailure(kReportUnusable, "its record of the run is incomplete")};
  };
  const JsonValue* shown = record.Find(name);
  if (shown == nullptr || shown->type != JsonValue::Type::kString) return incomplete();
  const JsonValue* hex = record.Find(std::string(name).append(kPathBytesSuffix));
  // Without the bytes field the shown text is itself the path.
  if (hex == nullptr) return {shown->text, {}};
  if (hex->type != JsonValue::Type::kString || hex->text.size() % 2 != 0) return incomplete();
  std::string path;
  for (size_t i = 0; i < hex->text.size(); i += 2) {
    const auto digit = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = digit(hex->text[i]);
    const int low = digit(hex->text[i + 1]);
    if (high < 0 || low < 0) return incomplete();
    path += static_cast<char>((high << 4) | low);
  }
  // The bytes are given only for a path that is no UTF-8, so valid ones, or none, contradict the
  // record. "2fe9" decodes to 2F E9, which must be shown as "/" and one replacement character.
  if (IsValidUtf8(path) || Utf8ForDisplay(path) != shown->text) return incomplete();
  return {std::move(path), {}};
}

namespace {

// An undo refused, and why, for people.
Status Refused(std::string why) { return RunFailure(kUndoRefused, std::move(why)); }

// What the report holds.
struct ReadReport {
  std::string ship_file;
  // The table must match `saved` before the changes are undone and `read` after.
  Fingerprint read;
  Fingerprint saved;
  std::vector<FieldChange> changes;  // in the order of the run
};

// The changes of the decision on line `number`, or why it is none.
Status ReadDecision(const JsonValue& line, size_t number, int16_t ship_count,
                    std::vector<FieldChange>& changes) {
  const JsonValue* record = line.Find(kFieldRecord);
  const JsonValue* listed = line.Find(kFieldChanges);
  if (record == nullptr || !record->IsString(kRecordDecision) || listed == nullptr ||
      listed->type != JsonValue::Type::kArray) {
    return Refused("line " + std::to_string(number) + " is no decision");
  }
  for (const JsonValue& item : listed->items) {
    FieldChange change;
    const JsonValue* field = item.Find(kFieldField);
    // The ship number is held to 1 up to the table's count here, because UndoRun indexes the table
    // with it unchecked.
    if (!ReadInt16(item.Find(kFieldShip), change.ship) || change.ship < 1 ||
        change.ship > ship_count || field == nullptr || field->type != JsonValue::Type::kString ||
        !FieldNamed(field->text, change.field) ||
        !ReadInt16(item.Find(kFieldBefore), change.before) ||
        !ReadInt16(item.Find(kFieldAfter), change.after)) {
      return Refused("line " + std::to_string(number) + " holds a change that is none");
    }
    changes.push_back(change);
  }
  return {};
}

// Each line is read and checked as it comes, and only what the undo needs is
// kept: the first line, the last, and the changes of those between. Why it
// cannot be taken back, where it cannot.
Result<ReadReport> ReadUndoReport(std::string_view text, int16_t ship_count) {
  Result<ReadReport> out;
  ReadReport& report = out.value;
  auto refuse = [&out](std::string why) {
    out.status = Refused(std::move(why));
    return std::move(out);
  };
  JsonValue run;
  JsonValue end;  // the line read last
  size_t lines = 0;
  Status decision_status;  // the first refusal, told only once the run and its end are sound
  while (!text.empty()) {
    const size_t cut = text.find('\n');
    const std::string_view line = text.substr(0, cut);
    // A last line without a newline takes all that is left, and a newline at the very end starts
    // no further line.
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    ++lines;
    // Before the line is read, so that its tree stays small.
    if (line.size() > kLongestReportLine) {
      return refuse("line " + std::to_string(lines) + " is longer than any line of a report");
    }
    if (lines > 2 && decision_status.ok()) {
      decision_status = ReadDecision(end, lines - 1, ship_count, report.changes);
    }
    Result<JsonValue> parsed = ParseJson(line);
    if (!parsed.ok() || parsed.value.type != JsonValue::Type::kObject) {
      return refuse("line " + std::to_string(lines) + " is no JSON object");
    }
    (lines == 1 ? run : end) = std::move(parsed.value);
  }
  if (lines == 0 || !run.Find(kFieldRecord) || !run.Find(kFieldRecord)->IsString(kRecordRun)) {
    return refuse("it does not begin with the record of a run");
  }
  const JsonValue* schema = run.Find(kFieldSchema);
  if (schema == nullptr || !schema->integral || schema->integer != kReportSchema) {
    return refuse("its schema is not " + std::to_string(kReportSchema));
  }
  // A record that does not say whether the run was dry is refused like a dry one.
  if (run.Find(kFieldDryRun) == nullptr || IsTrue(run.Find(kFieldDryRun))) {
    return refuse("it is the report of a dry run, which wrote nothing");
  }
  const JsonValue* count = run.Find(kFieldShipCount);
  Result<std::string> ship_file = ReadReportedPath(run, kFieldShipFile);
  report.ship_file = std::move(ship_file.value);
  if (!ship_file.ok() || !ReadFingerprint(run.Find(kFieldShipFileRead), report.read) ||
      count == nullptr || !count->integral) {
    return refuse("its record of the run is incomplete");
  }
  if (lines < 2 || !end.Find(kFieldRecord) || !end.Find(kFieldRecord)->IsString(kRecordEnd)) {
    return refuse("it has no record of the run's end: the run did not finish");
  }
  if (!IsTrue(end.Find(kFieldShipFileWritten)) ||
      !ReadFingerprint(end.Find(kFieldShipFileSaved), report.saved)) {
    return refuse("its run did not write ship.hst");
  }
  // Told ahead of any refusal of a decision: against a table of 500 ships, a change of ship 600
  // has already failed in ReadDecision, but the differing count is the better reason.
  if (count->integer != ship_count) {
    return refuse("it is the report of a game of " + std::to_string(count->integer) +
                  " ships, this one has " + std::to_string(ship_count));
  }
  const JsonValue* decisions = end.Find(kFieldDecisions);
  // The first and last lines are no decisions: four lines must be counted as 2. A report that lost
  // a line in the middle fails here.
  if (decisions == nullptr || !decisions->integral ||
      decisions->integer != static_cast<int64_t>(lines - 2)) {
    return refuse("it does not hold the decisions its end record counts");
  }
  out.status = std::move(decision_status);
  return out;
}

}  // namespace

Result<std::vector<int16_t>> UndoRun(std::string_view report_text, const GameFileFacts& now,
                                     ShipTable& ships) {
  Result<std::vector<int16_t>> undone;
  const Result<ReadReport> read = ReadUndoReport(report_text, ships.count);
  if (!read.ok()) {
    undone.status =
        Refused("it is no report of a run that can be taken back: " + read.status.reason);
    return undone;
  }
  const ReadReport& report = read.value;
  // Saving ship.hst as it is would write its log again and again, and take
  // back nothing.
  if (report.changes.empty()) {
    undone.status = Refused("its run changed nothing: there is nothing to take back");
    return undone;
  }
  // The fingerprint alone decides; the paths only choose which reason is given.
  if (FingerprintOf(now.frame, ships) != report.saved) {
    undone.status =
        Refused(report.ship_file != now.ship_path
                    ? "it is the report of another game, whose ship.hst was " + report.ship_file
                    : "ship.hst is no longer the file that run saved");
    return undone;
  }
  std::vector<int16_t>& restored = undone.value;
  for (auto change = report.changes.rbegin(); change != report.changes.rend(); ++change) {
    ShipRecord& record = ships[change->ship];
    // Each change must find the value it left behind. With Warp changed 5 to 3, then 3 to 0, the
    // table holds 0: the last change matches and restores 3, then the first matches and restores
    // 5. In the report's order the first would expect 3, find 0 and be refused.
    if (GetField(record, change->field) != change->after) {
      undone.status =
          Refused("ship " + std::to_string(change->ship) + " does not hold what the run wrote");
      return undone;
    }
    SetField(record, change->field, change->before);
    restored.push_back(change->ship);
  }
  // Catches a list that undoes cleanly but is not the whole of what the run changed.
  if (FingerprintOf(now.frame, ships) != report.read) {
    undone.status = Refused("the file restored would not be the file that run read");
    return undone;
  }
  // A ship is added once for each change, so sorting brings its repeats together for unique to
  // drop.
  std::sort(restored.begin(), restored.end());
  restored.erase(std::unique(restored.begin(), restored.end()), restored.end());
  return undone;
}
