// Fuzz inputs made from the test fixtures: the sample game and the positions
// of the resolution tests, each in every break-free mode and with the
// switches on and off, in a game of 500 ships and in one of 999 (there also
// moved across ship 500 and up to ship 999).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::vector<std::vector<uint8_t>> MakeSeeds(const std::string& sample_table,
                                            const std::string& order_lines);
