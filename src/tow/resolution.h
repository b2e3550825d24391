// What the tow resolution works on: the game's tables, the settings that
// bear on towing, the sink for its decisions, and its own bookkeeping.
#pragma once

#include <array>
#include <cstdint>

#include "files/exit_codes.h"
#include "files/records.h"
#include "platform/status.h"
#include "tow/decision.h"
#include "tow/group.h"
#include "tow/stage_tables.h"

struct TowSettings {
  bool one_engine_tow = true;
  bool tow_cloaked_ships = false;
  int16_t break_free_mode = 0;  // 0 to 6
};

// The bytes of a ship record that hold the fields a decision may change.
struct ChangeableBytes {
  std::array<uint8_t, 12> bytes{};
};

// A stage that can meet an internal failure returns its code (kNoTowFailure
// when it met none), and its caller returns it in turn at once: the records
// keep every change made before it, and nothing is kept here that says a
// failure happened. The resolution of a position, or of all, makes the code
// a Status, so that a position settled, which is nearly every one, makes
// none.
// The failure of an internal check: its code alone says which.
inline Status InternalFailure(TowFailure failure) {
  Status status;
  status.code = failure;
  return status;
}

struct Resolution {
  Resolution(GameTables& tables, const TowSettings& tow_settings, DecisionSink& decisions)
      : game(tables), settings(tow_settings), sink(decisions), details(decisions.ReadsDetails()) {}

  GameTables& game;
  TowSettings settings;
  DecisionSink& sink;
  bool details;   // whether decisions carry their ships, strengths and changes
  int16_t x = 0;  // the position being resolved
  int16_t y = 0;

  // The decision being made, and what it may change of the ships it names,
  // as they were before it.
  Decision decision;
  std::array<ChangeableBytes, 2> before{};

  // Last, the tables by ship and by slot: what a run touches of them lies at
  // their start, next to the fields above.
  std::array<bool, kMaxShipCount + 1> done{};  // by ship number: gathered; index 0 unused
  StageTables stage;                           // for the contests and rings
  TowGroup group;
};
