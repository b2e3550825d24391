// What the tow resolution works on: the game's tables, the settings that
// bear on towing, the sink for its decisions, and its own bookkeeping.
#pragma once

#include <array>
#include <cstdint>

#include "files/exit_codes.h"
#include "files/records.h"
#include "tow/decision.h"
#include "tow/group.h"

struct TowSettings {
  bool OneEngineTow = true;
  bool TowCloakedShips = false;
  int16_t BreakFreeMode = 0;  // 0 to 6
};

// The bytes of a ship record that hold the fields a decision may change.
struct ChangeableBytes {
  std::array<uint8_t, 12> bytes{};
};

struct Resolution {
  Resolution(GameTables& tables, const TowSettings& tow_settings, DecisionSink& decisions)
      : game(tables), settings(tow_settings), sink(decisions) {}

  GameTables& game;
  TowSettings settings;
  DecisionSink& sink;
  std::array<bool, kMaxShipCount + 1> Done{};  // by ship number; index 0 unused
  TowGroup group;
  int16_t PosX = 0;  // the position in progress
  int16_t PosY = 0;
  TowFailure failure = kNoTowFailure;

  // The decision being made, and what it may change of the ships it names,
  // as they were before it.
  Decision decision;
  std::array<ChangeableBytes, 2> before{};

  bool Failed() const { return failure != kNoTowFailure; }
};

// Records the first failure; always false, so that a caller can return it.
inline bool Fail(Resolution& r, TowFailure failure) {
  if (r.failure == kNoTowFailure) r.failure = failure;
  return false;
}
