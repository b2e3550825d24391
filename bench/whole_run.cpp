// The whole run, process start to exit, of Skyhaul and of the floor for its
// file work, on one 500-ship game: alternating runs, each on fresh copies of
// the game's files. Prints the medians, the median of the ratios and the peak
// memory of each.
//   whole_run SKYHAUL FLOOR [RUNS]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/game_writer.h"
#include "tools/test_files.h"

namespace {

// 500 ships in groups of five, most with a tow order inside their group.
GameFixture BigGame() {
  GameFixture game;
  game.hulls = {{15, 2}, {22, 6}, {44, 2}};
  uint32_t seed = 7;
  auto next = [&seed](int range) {
    seed = seed * 1103515245U + 12345U;
    return static_cast<int16_t>((seed >> 8) % static_cast<uint32_t>(range));
  };
  const int16_t hulls[] = {15, 22, 44};
  for (int16_t n = 1; n <= 500; ++n) {
    int16_t group = static_cast<int16_t>((n - 1) / 5);
    int16_t first = static_cast<int16_t>(group * 5 + 1);
    bool tows = next(10) < 7;
    game.ships.push_back({n, static_cast<int16_t>(1 + next(11)),
                          static_cast<int16_t>(100 + group * 10),
                          static_cast<int16_t>(100 + group * 7), static_cast<int16_t>(next(10)),
                          static_cast<int16_t>(next(200) - 100),
                          static_cast<int16_t>(next(200) - 100), static_cast<int16_t>(1 + next(9)),
                          hulls[next(3)], static_cast<int16_t>(tows ? 7 : next(12)),
                          static_cast<int16_t>(tows ? first + next(5) : 0),
                          static_cast<int16_t>(next(10) == 0 ? 0 : 100)});
  }
  return game;
}

struct Outcome {
  double seconds;
  long max_rss_kb;
  int status;
};

Outcome RunOnce(const std::vector<std::string>& argv, const std::string& dir) {
  auto start = std::chrono::steady_clock::now();
  pid_t child = ::fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::vector<char*> raw;
    raw.reserve(argv.size() + 1);
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, usage.ru_maxrss, status};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SKYHAUL FLOOR [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 200;
  // The programs run in the game's directory.
  char* skyhaul_path = ::realpath(argv[1], nullptr);
  char* floor_path = ::realpath(argv[2], nullptr);
  if (skyhaul_path == nullptr || floor_path == nullptr) {
    std::fprintf(stderr, "no such program\n");
    return 2;
  }
  ScratchDir dir;
  const GameFixture game = BigGame();
  const std::vector<uint8_t> ships = ShipFileBytes(game);
  const std::vector<uint8_t> hulls = HullFileBytes(game);
  auto fresh = [&] {
    WriteFileBytes(dir / "ship.hst", ships);
    WriteFileBytes(dir / "hullspec.dat", hulls);
  };
  fresh();
  if (RunOnce({skyhaul_path}, dir.path()).status != 0) {
    std::fprintf(stderr, "skyhaul failed on the game\n");
    return 1;
  }
  const size_t lines = SplitLogLines(ReadFileText(dir / "Skyhaul.log")).size() - 2;
  const std::vector<std::string> skyhaul = {skyhaul_path};
  const std::vector<std::string> floor = {floor_path, std::to_string(lines)};

  std::vector<double> skyhaul_times, floor_times, ratios;
  long skyhaul_rss = 0, floor_rss = 0;
  for (int i = 0; i < runs; ++i) {
    fresh();
    Outcome s = RunOnce(skyhaul, dir.path());
    fresh();
    Outcome f = RunOnce(floor, dir.path());
    if (s.status != 0 || f.status != 0) {
      std::fprintf(stderr, "a run failed\n");
      return 1;
    }
    skyhaul_times.push_back(s.seconds);
    floor_times.push_back(f.seconds);
    ratios.push_back(s.seconds / f.seconds);
    skyhaul_rss = std::max(skyhaul_rss, s.max_rss_kb);
    floor_rss = std::max(floor_rss, f.max_rss_kb);
  }
  std::printf("game: 500 ships, %zu decision lines; %d alternating runs each\n", lines, runs);
  std::printf("skyhaul: median %.3f ms, peak memory %ld KB\n", Median(skyhaul_times) * 1e3,
              skyhaul_rss);
  std::printf("floor:   median %.3f ms, peak memory %ld KB\n", Median(floor_times) * 1e3,
              floor_rss);
  std::printf("median ratio skyhaul / floor: %.3f\n", Median(ratios));
  return 0;
}
