// Tow orders at one position, written as "21>20:5 22>20:8": ship 21 tows
// ship 20 with strength 5, ship 22 tows ship 20 with strength 8. A strength
// left out is 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TowOrderSpec {
  int16_t tower = 0;
  int16_t target = 0;
  int16_t strength = 1;
};

std::vector<TowOrderSpec> ParseOrderLine(const std::string& line);
