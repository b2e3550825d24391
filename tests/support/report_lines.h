// A decision's line of the report, and the players it concerns, each as a
// value of its own, for the tests that write reports or check their lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/report.h"

inline std::string ReportLine(const Decision& decision) {
  std::string out;
  AppendReportLine(out, decision);
  return out;
}

inline std::vector<int16_t> DecisionPlayers(const Decision& decision) {
  std::vector<int16_t> players(decision.changes.size() + 1);
  players.resize(CollectPlayers(decision, players.data()));
  return players;
}
