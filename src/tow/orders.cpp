#include "tow/orders.h"

#include "run/abort.h"

int16_t IndexInGroup(RunState& state, int16_t ship, int code) {
  int16_t index = FindInGroup(state.group, ship);
  if (index == 0) Abort(state, code);
  return index;
}
