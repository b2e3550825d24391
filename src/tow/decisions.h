// Making a decision: it is opened with its text and the ships it names, the
// resolution changes the records, and closing it hands it, with every field
// that changed, to the sink.
#pragma once

#include <cstdint>
#include <string_view>

#include "tow/resolution.h"

// The text is joined from its parts: `lead`, the number of `first`, and so
// on. `first` and `second` are the ships it names; a `second` of 0 is written
// but names no ship.
void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view tail);
void OpenDecision(Resolution& r, DecisionKind kind, std::string_view lead, int16_t first,
                  std::string_view middle, int16_t second, std::string_view tail);
void OpenRejection(Resolution& r, RejectReason reason, std::string_view lead, int16_t tower,
                   std::string_view tail);
void OpenRejection(Resolution& r, RejectReason reason, std::string_view lead, int16_t tower,
                   std::string_view middle, int16_t target, std::string_view tail);
void AddStrength(Resolution& r, int16_t ship, StrengthValue strength);
void CloseDecision(Resolution& r);
