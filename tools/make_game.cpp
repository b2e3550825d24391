// Writes the game files of a readable table: make_game TABLE DIRECTORY
// (the directory is made, with its parents, where it does not exist yet).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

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
  if (!ParseGameTable(text.str(), game, error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::error_code made;
  std::filesystem::create_directories(argv[2], made);
  if (made) {
    std::fprintf(stderr, "cannot make the directory %s: %s\n", argv[2], made.message().c_str());
    return 1;
  }
  if (!WriteGame(game, argv[2], error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
