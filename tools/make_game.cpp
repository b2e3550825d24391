// Writes the game files of a readable table: make_game TABLE DIRECTORY
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/game_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TABLE DIRECTORY\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  GameFixture game;
  std::string error;
  if (!ParseGameTable(text.str(), game, error) || !WriteGame(game, argv[2], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
