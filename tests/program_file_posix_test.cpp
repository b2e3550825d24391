// The program file holds only what a run can use: none of the C++ runtime's
// exception machinery, whose default terminate handler brings a demangler
// and stdio along and makes every first run of the day read more from disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "tests/e2e_support.h"

namespace {

TEST(ProgramFile, HoldsNoneOfTheDefaultTerminateHandlersCode) {
#ifndef SKYHAUL_LEAN_PROGRAM
  GTEST_SKIP() << "this build links the C++ runtime whole (sanitizers or the fuzzer)";
#endif
  const std::vector<uint8_t> program = ReadFileBytes(SKYHAUL_BINARY);
  ASSERT_GT(program.size(), 100000U);
  const auto holds = [&program](std::string_view text) {
    return std::search(program.begin(), program.end(), text.begin(), text.end()) != program.end();
  };
  // What the run prints itself, as a check that the file is read whole.
  EXPECT_TRUE(holds(" is a host tool for VGA Planets with thanks to the game's author."));
  // The texts of the default terminate handler and of the demangler it calls.
  EXPECT_FALSE(holds("terminate called after throwing an instance of"));
  EXPECT_FALSE(holds("{default arg#"));
}

}  // namespace
