#include "run/report.h"

#include <algorithm>
#include <span>

#include "files/data_files.h"
#include "run/log.h"
#include "run/messages.h"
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
  out += ",\"" + std::string(name) + "_bytes\":\"";
  for (char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out + "\"";
}

std::string StrengthText(StrengthValue value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  std::string digits;
  while (value != 0) {
    const int digit = static_cast<int>(value % 10);
    digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
    value /= 10;
  }
  return negative ? "-" + digits : digits;
}

template <typename T, typename Print>
std::string JsonArray(const std::vector<T>& items, Print print) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += print(items[i]);
  }
  return out + "]";
}

// A run's temporary files are called ".NAME.skyhaul-N": the next run would
// take a report of such a name for the remains of a killed run.
bool IsTemporaryFileName(std::string_view lower) {
  constexpr std::string_view kMark = ".skyhaul-";
  const size_t mark = lower.rfind(kMark);
  if (lower.empty() || lower[0] != '.' || mark == std::string_view::npos || mark == 0) return false;
  const std::string_view number = lower.substr(mark + kMark.size());
  return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsGameFileName(std::string_view name) {
  // Windows drops trailing dots and blanks from a name.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  const std::string lower = ToLowerAscii(std::string(name));
  for (std::string_view game_file : {kShipFileName, kHullFileName, kLogFileName}) {
    if (lower == ToLowerAscii(std::string(game_file))) return true;
  }
  return IsTemporaryFileName(lower);
}

// Whether the last name of `path` is that of a file the game is made of, or
// of a run's temporary file, in any case: a report there would take its
// place, or be read for it by the next run. Each piece between colons
// counts, since on Windows a colon follows a drive and leads to a stream of
// a file ("ship.hst::$DATA").
bool NamesAGameFile(std::string_view path) {
  const size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  for (size_t colon = name.find(':'); colon != std::string_view::npos; colon = name.find(':')) {
    if (IsGameFileName(name.substr(0, colon))) return true;
    name.remove_prefix(colon + 1);
  }
  return IsGameFileName(name);
}

std::string FingerprintJson(const Fingerprint& print) {
  return "{\"size\":" + std::to_string(print.size) + ",\"hash\":\"" + HashText(print.hash) + "\"}";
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
  std::string out = "{\"record\":\"run\",\"schema\":" + std::to_string(kReportSchema);
  out += ",\"version\":" + JsonString(SKYHAUL_VERSION);
  out += ",\"started\":\"" + IsoTimeText(run.started) + "\"";
  out += ",\"settings\":{\"one_engine_tow\":" + std::string(JsonBool(run.one_engine_tow)) +
         ",\"tow_cloaked_ships\":" + JsonBool(run.tow_cloaked_ships) +
         ",\"break_free_mode\":" + std::to_string(run.break_free_mode) + "}";
  out += ",\"dry_run\":" + std::string(JsonBool(run.dry_run));
  out += JsonPathMembers("ship_file", run.ship_file);
  out += JsonPathMembers("hull_file", run.hull_file);
  out += run.log_file.empty() ? std::string(",\"log_file\":null")
                              : JsonPathMembers("log_file", run.log_file);
  out += ",\"ship_count\":" + std::to_string(run.ship_count);
  out += ",\"ship_file_read\":" + FingerprintJson(run.ship_file_read);
  return out + "}\n";
}

std::string ReportEndRecord(int decisions, const Fingerprint* saved) {
  std::string out = "{\"record\":\"end\",\"decisions\":" + std::to_string(decisions);
  out += ",\"ship_file_written\":" + std::string(JsonBool(saved != nullptr));
  out += ",\"ship_file_saved\":" + (saved != nullptr ? FingerprintJson(*saved) : "null");
  return out + "}\n";
}

std::vector<int16_t> DecisionPlayers(const Decision& d) {
  std::vector<int16_t> players;
  auto add_owner_of = [&](int16_t ship) {
    for (const NamedShip& named : d.ships) {
      if (named.number == ship && named.has_record) {
        players.push_back(named.owner);
        return;
      }
    }
  };
  if (!d.ships.empty()) add_owner_of(d.ships.front().number);
  for (const FieldChange& change : d.changes) add_owner_of(change.ship);
  std::sort(players.begin(), players.end());
  players.erase(std::unique(players.begin(), players.end()), players.end());
  return players;
}

std::string ReportLine(const Decision& d) {
  std::string out = "{\"record\":\"decision\",\"line\":" + JsonString(d.text) + ",\"kind\":\"" +
                    DecisionKindName(d.kind) + "\"";
  if (d.kind == DecisionKind::kRejected) {
    out += ",\"reason\":\"" + std::string(RejectReasonName(d.reason)) + "\"";
  }
  out += ",\"x\":" + std::to_string(d.x) + ",\"y\":" + std::to_string(d.y);
  const bool strong = IsContestOrRing(d.kind);
  out += ",\"ships\":" + JsonArray(d.ships, [strong](const NamedShip& s) {
           std::string ship = "{\"ship\":" + std::to_string(s.number) +
                              ",\"owner\":" + (s.has_record ? std::to_string(s.owner) : "null");
           if (strong)
             ship += ",\"strength\":" + (s.has_strength ? StrengthText(s.strength) : "null");
           return ship + "}";
         });
  if (!d.strengths.empty()) {
    out += ",\"strengths\":" + JsonArray(d.strengths, [](const ShipStrength& s) {
             return "{\"ship\":" + std::to_string(s.ship) +
                    ",\"strength\":" + StrengthText(s.strength) + "}";
           });
  }
  out += ",\"changes\":" + JsonArray(d.changes, [](const FieldChange& c) {
           return "{\"ship\":" + std::to_string(c.ship) + ",\"field\":\"" + ShipFieldName(c.field) +
                  "\",\"before\":" + std::to_string(c.before) +
                  ",\"after\":" + std::to_string(c.after) + "}";
         });
  out +=
      ",\"players\":" + JsonArray(DecisionPlayers(d), [](int16_t p) { return std::to_string(p); });
  return out + "}\n";
}

PreparedReport PrepareReport(FileSystem& files, const std::string& path, const std::string& text) {
  PreparedReport report;
  if (path != kReportToStandardOutput && NamesAGameFile(path)) {
    report.error.path = files.AbsolutePath(path);
    report.names_game_file = true;
    return report;
  }
  const FileHandle file = path == kReportToStandardOutput ? files.CreateStandardOutputVersion()
                                                          : files.CreateNewVersion(path);
  if (file == kNoFile) {
    report.error = files.FailureOf(kNoFile);
    return report;
  }
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // It stays open, and its lock held, until it is in place: a closed one
  // would look to another run like the remains of a killed one.
  if (files.Write(file, bytes) != static_cast<int64_t>(bytes.size()) || !files.Sync(file)) {
    report.error = files.FailureOf(file);
    if (report.error.path.empty()) report.error.path = files.FullPath(file);
    files.DiscardReplacement(file);
    return report;
  }
  report.file = file;
  return report;
}
