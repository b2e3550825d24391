// Writes the seed corpus: make_seeds SAMPLE_TABLE ORDER_LINES DIRECTORY
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/fuzz/seeds.h"
#include "tools/game_writer.h"

namespace {

// A file that cannot be opened yields empty text, as its stream has no characters to give.
std::string ReadText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SAMPLE_TABLE ORDER_LINES DIRECTORY\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<uint8_t>> seeds = MakeSeeds(ReadText(argv[1]), ReadText(argv[2]));
  for (size_t i = 0; i < seeds.size(); ++i) {
    // The number is the seed's index in MakeSeeds' result, so with the same texts seed-7 holds
    // what the regression test reports as seed 7.
    std::string path = std::string(argv[3]) + "/seed-" + std::to_string(i);
    if (!WriteFileBytes(path, seeds[i])) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
