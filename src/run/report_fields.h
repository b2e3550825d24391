// The names of the report's fields and of its records: the one list that
// the writer and every reader of the report (the undo, the page) take them
// from. The writer joins a name with the JSON around it as the program is
// built (kJoined), so that each piece of a line is still one copy.
#pragma once

#include <cstddef>
#include <string_view>

// A text fixed as the program is built, that may be a template's argument:
// a name of the list, or a piece of JSON around one.
template <size_t N>
struct FixedText {
  constexpr FixedText() = default;
  // Not explicit, so that a literal stands as a piece of kJoined.
  consteval FixedText(const char (&text)[N + 1]) {
    for (size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr operator std::string_view() const { return {chars, N}; }

  static constexpr size_t kSize = N;
  char chars[N]{};
};
template <size_t M>
FixedText(const char (&)[M]) -> FixedText<M - 1>;

// Its pieces one after another, as one text.
template <FixedText... Pieces>
inline constexpr auto kJoined = [] {
  FixedText<(decltype(Pieces)::kSize + ...)> out;
  size_t at = 0;
  for (std::string_view piece : {std::string_view(Pieces)...}) {
    for (char c : piece) out.chars[at++] = c;
  }
  return out;
}();

// Which record a line is: the member kFieldRecord of each.
inline constexpr FixedText kFieldRecord = "record";
inline constexpr FixedText kRecordRun = "run";
inline constexpr FixedText kRecordDecision = "decision";
inline constexpr FixedText kRecordEnd = "end";

// The record of the run.
inline constexpr FixedText kFieldSchema = "schema";
inline constexpr FixedText kFieldVersion = "version";
inline constexpr FixedText kFieldStarted = "started";
inline constexpr FixedText kFieldSettings = "settings";
inline constexpr FixedText kFieldOneEngineTow = "one_engine_tow";  // of the settings
inline constexpr FixedText kFieldTowCloakedShips = "tow_cloaked_ships";
inline constexpr FixedText kFieldBreakFreeMode = "break_free_mode";
inline constexpr FixedText kFieldDryRun = "dry_run";
inline constexpr FixedText kFieldShipFile = "ship_file";
inline constexpr FixedText kFieldHullFile = "hull_file";
inline constexpr FixedText kFieldLogFile = "log_file";
// After the name of a path that is no UTF-8: the member of its exact bytes.
inline constexpr FixedText kPathBytesSuffix = "_bytes";
inline constexpr FixedText kFieldShipCount = "ship_count";
inline constexpr FixedText kFieldShipFileRead = "ship_file_read";

// A fingerprint of ship.hst.
inline constexpr FixedText kFieldSize = "size";
inline constexpr FixedText kFieldHash = "hash";

// A decision.
inline constexpr FixedText kFieldLine = "line";
inline constexpr FixedText kFieldKind = "kind";
inline constexpr FixedText kFieldReason = "reason";
inline constexpr FixedText kFieldX = "x";
inline constexpr FixedText kFieldY = "y";
inline constexpr FixedText kFieldShips = "ships";
inline constexpr FixedText kFieldShip = "ship";  // in each of the ships, strengths and changes
inline constexpr FixedText kFieldOwner = "owner";
inline constexpr FixedText kFieldStrength = "strength";
inline constexpr FixedText kFieldStrengths = "strengths";
inline constexpr FixedText kFieldChanges = "changes";
inline constexpr FixedText kFieldField = "field";
inline constexpr FixedText kFieldBefore = "before";
inline constexpr FixedText kFieldAfter = "after";
inline constexpr FixedText kFieldPlayers = "players";

// The record of the run's end.
inline constexpr FixedText kFieldDecisions = "decisions";
inline constexpr FixedText kFieldShipFileWritten = "ship_file_written";
inline constexpr FixedText kFieldShipFileSaved = "ship_file_saved";
