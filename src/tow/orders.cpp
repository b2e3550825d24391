/*
 * Looks up a ship's slot, calling Fail when the group lacks it.
 */
#include "tow/orders.h"

int16_t IndexInGroup(Resolution& r, int16_t ship, TowFailure failure) {
  int16_t index = FindInGroup(r.group, ship);
  if (index == 0) Fail(r, failure);
  return index;
}
