// Making a decision: it is opened with its text and the ships it names, the
// resolution changes the records, and closing it hands it, with every field
// that changed, to the sink.
#pragma once

#include <cstdint>
#include <string>

#include "tow/resolution.h"

// `first` and `second` (0 for none) are the ships the text names.
void OpenDecision(Resolution& r, DecisionKind kind, std::string text, int16_t first,
                  int16_t second = 0);
void OpenRejection(Resolution& r, RejectReason reason, std::string text, int16_t tower,
                   int16_t target = 0);
void AddStrength(Resolution& r, int16_t ship, StrengthValue strength);
void CloseDecision(Resolution& r);

// A ship number as the log writes it.
inline std::string ShipText(int16_t ship) { return std::to_string(ship); }
