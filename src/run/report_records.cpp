// The report's first and last lines, made once a run: apart from the
// decisions' lines, which are most of a report, so that they are built for
// size (see CMakeLists.txt).
#include <string>
#include <string_view>

#include "run/report.h"
#include "run/report_fields.h"
#include "run/utf8.h"

namespace {

std::string JsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A path as a member `name` of an object, after a comma. JSON text is UTF-8,
// and a path may hold any bytes but NUL: one that is no valid UTF-8 is
// written for people, with U+FFFD for what is not, and its exact bytes
// follow in hexadecimal as the member `name`_bytes.
std::string JsonPathMembers(std::string_view name, std::string_view path) {
  std::string out = ",\"" + std::string(name) + "\":";
  if (IsValidUtf8(path)) return out + JsonString(path);
  static constexpr char kHex[] = "0123456789abcdef";
  out += JsonString(Utf8ForDisplay(path));
  out += ",\"" + std::string(name);
  out += kJoined<kPathBytesSuffix, "\":\"">;
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out + "\"";
}

std::string FingerprintJson(const Fingerprint& print) {
  std::string out(kJoined<"{\"", kFieldSize, "\":">);
  out += std::to_string(print.size);
  out += kJoined<",\"", kFieldHash, "\":\"">;
  return out + HashText(print.hash) + "\"}";
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string IsoTimeText(const LocalDateTime& t) {
  auto two = [](int value) {
    const int v = value < 0 ? 0 : value % 100;
    return std::string{static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
  };
  const int year = t.year < 0 ? 0 : t.year % 10000;
  const int offset = t.utc_offset_minutes < 0 ? -t.utc_offset_minutes : t.utc_offset_minutes;
  return two(year / 100) + two(year % 100) + "-" + two(t.month) + "-" + two(t.day) + "T" +
         two(t.hour) + ":" + two(t.minute) + ":" + two(t.second) +
         (t.utc_offset_minutes < 0 ? "-" : "+") + two(offset / 60) + ":" + two(offset % 60);
}

std::string ReportRunRecord(const ReportRun& run) {
  std::string out(kJoined<"{\"", kFieldRecord, "\":\"", kRecordRun, "\",\"", kFieldSchema, "\":">);
  out += std::to_string(kReportSchema);
  out += kJoined<",\"", kFieldVersion, "\":">;
  out += JsonString(SKYHAUL_VERSION);
  out += kJoined<",\"", kFieldStarted, "\":\"">;
  out += IsoTimeText(run.started) + "\"";
  out += kJoined<",\"", kFieldSettings, "\":{\"", kFieldOneEngineTow, "\":">;
  out += JsonBool(run.one_engine_tow);
  out += kJoined<",\"", kFieldTowCloakedShips, "\":">;
  out += JsonBool(run.tow_cloaked_ships);
  out += kJoined<",\"", kFieldBreakFreeMode, "\":">;
  out += std::to_string(run.break_free_mode) + "}";
  out += kJoined<",\"", kFieldDryRun, "\":">;
  out += JsonBool(run.dry_run);
  out += JsonPathMembers(kFieldShipFile, run.ship_file);
  out += JsonPathMembers(kFieldHullFile, run.hull_file);
  out += run.log_file.empty() ? std::string(kJoined<",\"", kFieldLogFile, "\":null">)
                              : JsonPathMembers(kFieldLogFile, run.log_file);
  out += kJoined<",\"", kFieldShipCount, "\":">;
  out += std::to_string(run.ship_count);
  out += kJoined<",\"", kFieldShipFileRead, "\":">;
  out += FingerprintJson(run.ship_file_read);
  return out + "}\n";
}

std::string ReportEndRecord(int decisions, const Fingerprint* saved) {
  std::string out(
      kJoined<"{\"", kFieldRecord, "\":\"", kRecordEnd, "\",\"", kFieldDecisions, "\":">);
  out += std::to_string(decisions);
  out += kJoined<",\"", kFieldShipFileWritten, "\":">;
  out += JsonBool(saved != nullptr);
  out += kJoined<",\"", kFieldShipFileSaved, "\":">;
  out += saved != nullptr ? FingerprintJson(*saved) : "null";
  return out + "}\n";
}
