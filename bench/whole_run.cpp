// Whole runs, process start to exit, each measured against another run that
// differs in one thing only: Skyhaul against the floor (the least a run must
// do) on games of 500 and 999 ships full of tows, with ship.hst rewritten in
// place, as a dry run, as the first run in a game directory, and as the
// first run of the day (the programs and the game files dropped from the page
// cache before each run); a run with a report against the floor with one, a
// dry run with a report to the null device against one without, and the
// peak memory of a run with a report against one without;
// the worst positions against the same game without tow orders; a game in a
// crowded directory tree against the same game in a small one. Each pair of
// runs alternates, on fresh copies of the game's files; a comparison's figure
// is the median of the pairs' ratios, and a figure over its bound is measured
// once more before it counts, since one median moves by a few per cent on a
// shared machine. Prints every figure beside its bound, and the medians of
// the peak memory of Skyhaul and of the floor over runs of the benchmark
// game, each started by the small program PEAK (a process's peak counts what
// it held before it started the program, so the program must not be started
// from this large one); exits with 1 when a figure is over its bound, and
// with 2 when one could not be measured. ONLY, if given, picks the
// comparisons whose names hold it.
//   whole_run SKYHAUL FLOOR PEAK [PAIRS [ONLY]]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/game_writer.h"
#include "tools/test_files.h"

namespace {

// The bound on the memory of a run of Skyhaul on the benchmark game: the
// figure first recorded for it. Measured as below on the development
// machine, the build before the log was gathered in memory took 1,168 KB.
constexpr double kPeakMemoryKb = 1104;
constexpr int kPeakRuns = 21;

uint32_t g_seed = 7;
int16_t Next(int range) {
  g_seed = g_seed * 1103515245U + 12345U;
  return static_cast<int16_t>((g_seed >> 8) % static_cast<uint32_t>(range));
}

// `count` ships (500 or 999) in groups of five, most with a tow order inside
// their group.
GameFixture BigGame(int16_t count = 500) {
  GameFixture game;
  game.ship_count = count;
  game.hulls = {{15, 2}, {22, 6}, {44, 2}};
  g_seed = 7;
  const int16_t hulls[] = {15, 22, 44};
  for (int16_t n = 1; n <= count; ++n) {
    int16_t group = static_cast<int16_t>((n - 1) / 5);
    int16_t first = static_cast<int16_t>(group * 5 + 1);
    bool tows = Next(10) < 7;
    game.ships.push_back(
        {n, static_cast<int16_t>(1 + Next(11)), static_cast<int16_t>(100 + group * 10),
         static_cast<int16_t>(100 + group * 7), Next(10), static_cast<int16_t>(Next(200) - 100),
         static_cast<int16_t>(Next(200) - 100), static_cast<int16_t>(1 + Next(9)), hulls[Next(3)],
         static_cast<int16_t>(tows ? 7 : Next(12)),
         static_cast<int16_t>(tows ? first + Next(5) : 0),
         static_cast<int16_t>(Next(10) == 0 ? 0 : 100)});
  }
  return game;
}

// 500 ships at one position with fuel, none cloaked; `tow(n)` is the ship
// that ship n tows, 0 for none.
template <typename Tow>
GameFixture OnePosition(Tow tow) {
  GameFixture game;
  game.hulls = {{15, 2}};
  for (int16_t n = 1; n <= 500; ++n) {
    const int16_t target = tow(n);
    game.ships.push_back({n, static_cast<int16_t>(1 + n % 11), 1000, 1000,
                          static_cast<int16_t>(1 + n % 9), static_cast<int16_t>(n % 50), 0, 5, 15,
                          static_cast<int16_t>(target != 0 ? 7 : 0), target, 100});
  }
  return game;
}

struct Outcome {
  double seconds;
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
  ::waitpid(child, &status, 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, status};
}

// The pages of the open file `fd`, `size` bytes long, that are in the page
// cache; -1 when that cannot be told.
long ResidentPages(int fd, off_t size) {
  if (size == 0) return 0;
  void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return -1;
  const long page = ::sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> pages(static_cast<size_t>((size + page - 1) / page));
  long resident = -1;
  if (::mincore(map, static_cast<size_t>(size), pages.data()) == 0) {
    resident = 0;
    for (unsigned char p : pages) resident += p & 1;
  }
  ::munmap(map, static_cast<size_t>(size));
  return resident;
}

// Drops the file at `path` from the page cache, its changes written first,
// and nothing else; the pages of it still there afterwards, or -1.
long DropFromCache(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  long resident = -1;
  if (::fstat(fd, &info) == 0 && ::fdatasync(fd) == 0 &&
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0) {
    resident = ResidentPages(fd, info.st_size);
  }
  ::close(fd);
  return resident;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One run: a program with its arguments, run in `dir`, on fresh copies of
// the game's files in `game`.
struct Side {
  std::vector<std::string> argv;
  std::string dir;
  std::string game;
  std::vector<uint8_t> ships;
  std::vector<uint8_t> hulls;
  bool cold = false;              // the program and the game files not in the page cache
  bool first_run = false;         // no log in the game directory yet
  mutable long still_cached = 0;  // pages a cold run found in the cache after all

  Outcome Run() const {
    Fresh();
    if (first_run) ::unlink((game + "/Skyhaul.log").c_str());
    if (cold) {
      for (const std::string& path : {argv[0], game + "/ship.hst", game + "/hullspec.dat"}) {
        const long resident = DropFromCache(path);
        still_cached += resident < 0 ? 1 : resident;
      }
    }
    return RunOnce(argv, dir);
  }

  // The peak memory of one run started by `peak`, in KB; -1 when it failed.
  double Peak(const std::string& peak) const {
    Fresh();
    std::string command = "'" + peak + "' '" + dir + "'";
    for (const std::string& a : argv) command += " '" + a + "'";
    std::FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return -1;
    long kb = -1;
    if (std::fscanf(out, "%ld", &kb) != 1) kb = -1;
    return ::pclose(out) == 0 ? static_cast<double>(kb) : -1;
  }

  // Written into the files that are there, so that a second name of ship.hst
  // stays one.
  void Fresh() const {
    WriteFileBytes(game + "/ship.hst", ships);
    WriteFileBytes(game + "/hullspec.dat", hulls);
  }
};

struct Figure {
  double ratio = 0;
  double first_ms = 0;
  double second_ms = 0;
};

bool Measure(const Side& first, const Side& second, int pairs, Figure& figure) {
  // One run each beforehand: the log is there from then on, as it is for
  // every turn of a game but the first.
  if (first.Run().status != 0 || second.Run().status != 0) return false;
  std::vector<double> first_times, second_times, ratios;
  for (int i = 0; i < pairs; ++i) {
    Outcome a = first.Run();
    Outcome b = second.Run();
    if (a.status != 0 || b.status != 0) return false;
    first_times.push_back(a.seconds);
    second_times.push_back(b.seconds);
    ratios.push_back(a.seconds / b.seconds);
  }
  figure.ratio = Median(ratios);
  figure.first_ms = Median(first_times) * 1e3;
  figure.second_ms = Median(second_times) * 1e3;
  return true;
}

bool MakeGame(const GameFixture& game, const std::string& dir, Side& side) {
  if (!FileExists(dir) && !MakeDirectory(dir)) return false;
  side.game = dir;
  side.ships = ShipFileBytes(game);
  side.hulls = HullFileBytes(game);
  return WriteFileBytes(dir + "/ship.hst", side.ships) &&
         WriteFileBytes(dir + "/hullspec.dat", side.hulls);
}

// `count` empty files named n0, n1, ... in `dir`.
bool Crowd(const std::string& dir, int count) {
  for (int i = 0; i < count; ++i) {
    const std::string name = dir + "/n" + std::to_string(i);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || ::close(fd) != 0) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SKYHAUL FLOOR PEAK [PAIRS [ONLY]]\n", argv[0]);
    return 2;
  }
  const int pairs = argc > 4 ? std::atoi(argv[4]) : 200;
  const std::string only = argc > 5 ? argv[5] : "";
  auto wanted = [&only](const std::string& name) {
    return only.empty() || name.find(only) != std::string::npos;
  };
  // The programs run in a game's directory or at the root of a tree.
  char* skyhaul_path = ::realpath(argv[1], nullptr);
  char* floor_path = ::realpath(argv[2], nullptr);
  char* peak_path = ::realpath(argv[3], nullptr);
  if (skyhaul_path == nullptr || floor_path == nullptr || peak_path == nullptr) {
    std::fprintf(stderr, "no such program\n");
    return 2;
  }
  const std::string skyhaul = skyhaul_path;
  ScratchDir root;
  bool within = true;
  std::vector<double> peaks;        // of Skyhaul on the benchmark game
  std::vector<double> floor_peaks;  // of the floor on it
  // Measures `first` against `second`, made by `make` only when wanted; a
  // figure over its bound is measured once more, and the second counts.
  auto compare = [&](const std::string& name, double bound, auto make) {
    if (!wanted(name)) return true;
    Side first;
    Side second;
    Figure f;
    if (!make(first, second) || !Measure(first, second, pairs, f)) {
      std::fprintf(stderr, "%s: a run failed or its files could not be made\n", name.c_str());
      return false;
    }
    std::string again;
    if (f.ratio > bound) {
      char text[64];
      std::snprintf(text, sizeof text, "   (first %.3f)", f.ratio);
      again = text;
      if (!Measure(first, second, pairs, f)) {
        std::fprintf(stderr, "%s: a run failed\n", name.c_str());
        return false;
      }
    }
    const bool ok = f.ratio <= bound;
    within = within && ok;
    if (name.find("benchmark game") != std::string::npos) {
      for (int i = 0; i < kPeakRuns; ++i) {
        peaks.push_back(first.Peak(peak_path));
        floor_peaks.push_back(second.Peak(peak_path));
      }
    }
    std::printf("%-58s %6.3f  (at most %.2f) %s   medians %.2f ms / %.2f ms%s\n", name.c_str(),
                f.ratio, bound, ok ? "ok  " : "OVER", f.first_ms, f.second_ms, again.c_str());
    if (first.still_cached != 0 || second.still_cached != 0) {
      std::printf("  pages left in the page cache by the cold runs: %ld / %ld\n",
                  first.still_cached, second.still_cached);
    }
    std::fflush(stdout);
    return true;
  };
  // A game of its own, Skyhaul run in its directory.
  auto in_own_directory = [&](const GameFixture& game, const std::string& name, Side& side) {
    side.argv = {skyhaul};
    side.dir = root / name;
    return MakeGame(game, side.dir, side);
  };
  // A game at `path` under the tree's root, Skyhaul run at the root with the
  // path as typed.
  auto in_tree = [&](const GameFixture& game, const std::string& path, Side& side) {
    side.argv = {skyhaul, path};
    side.dir = root.path();
    return MakeGame(game, root / path, side);
  };
  std::printf("median ratio of %d interleaved pairs of runs each\n", pairs);

  const GameFixture big = BigGame();
  const GameFixture bigger = BigGame(999);
  const GameFixture calm = OnePosition([](int16_t) { return int16_t{0}; });
  // Skyhaul with `options` on `game` in directory `name` under `parent`
  // against the floor in `mode` in the same place, writing as many log lines.
  auto against_floor = [&](const GameFixture& game, const std::string& parent,
                           const std::string& name, const std::vector<std::string>& options,
                           const std::string& mode, Side& a, Side& b) {
    a.argv = {skyhaul};
    a.argv.insert(a.argv.end(), options.begin(), options.end());
    a.dir = parent + "/" + name;
    if (!MakeGame(game, a.dir, a) || RunOnce({skyhaul}, a.dir).status != 0) return false;
    const size_t lines = SplitLogLines(ReadFileText(a.dir + "/Skyhaul.log")).size() - 2;
    b = a;
    b.argv = {floor_path, std::to_string(lines)};
    if (!mode.empty()) b.argv.push_back(mode);
    return true;
  };
  bool ran = compare("whole run / floor, 500-ship benchmark game", 1.05, [&](Side& a, Side& b) {
    return against_floor(big, root.path(), "big", {}, "", a, b);
  });
  ran = ran && compare("whole run / floor, 999-ship game", 1.05, [&](Side& a, Side& b) {
          return against_floor(bigger, root.path(), "bigger", {}, "", a, b);
        });
  ran = ran && compare("first run of the day / floor so, 500 ships", 1.20, [&](Side& a, Side& b) {
          if (!against_floor(big, root.path(), "cold", {}, "", a, b)) return false;
          a.cold = b.cold = true;
          return true;
        });
  ran = ran &&
        compare("first run in the directory / floor so, 500 ships", 1.05, [&](Side& a, Side& b) {
          if (!against_floor(big, root.path(), "first", {}, "", a, b)) return false;
          a.first_run = b.first_run = true;
          return true;
        });
  ran = ran && compare("dry run / floor's, 500 ships", 1.05, [&](Side& a, Side& b) {
          return against_floor(big, root.path(), "dry", {"--dry-run"}, "dry-run", a, b);
        });
  // ship.hst with a second name is rewritten in place; on tmpfs, where no
  // flush waits for a disk, what the program itself costs shows.
  const std::string in_memory = FileExists("/dev/shm") ? "/dev/shm" : root.path();
  const std::string shm = in_memory + "/skyhaul-bench-" + std::to_string(::getpid());
  const struct {
    int count;
    const GameFixture* game;
  } in_place_games[] = {{500, &big}, {999, &bigger}};
  for (const auto& in_place : in_place_games) {
    const std::string count = std::to_string(in_place.count);
    ran = ran &&
          compare("in place on tmpfs / floor so, " + count + " ships", 1.05, [&](Side& a, Side& b) {
            if ((!FileExists(shm) && !MakeDirectory(shm)) ||
                !against_floor(*in_place.game, shm, "in_place_" + count, {}, "in-place", a, b)) {
              return false;
            }
            return ::link((a.dir + "/ship.hst").c_str(), (a.dir + "/second-name").c_str()) == 0;
          });
  }
  std::filesystem::remove_all(shm);
  // The report is made durable before ship.hst changes, in the order the
  // floor's report mode keeps too.
  ran =
      ran &&
      compare("run with --report / floor with its report, 500 ships", 1.10, [&](Side& a, Side& b) {
        if (!against_floor(big, root.path(), "report", {"--report", "report.jsonl"}, "report", a,
                           b) ||
            RunOnce(a.argv, a.dir).status != 0) {
          return false;
        }
        b.argv.push_back(std::to_string(ReadFileBytes(a.dir + "/report.jsonl").size()));
        return true;
      });
  ran = ran && compare("dry run with --report /dev/null / without, 500 ships", 1.15,
                       [&](Side& a, Side& b) {
                         if (!in_own_directory(big, "dry_report", a)) return false;
                         b = a;
                         a.argv = {skyhaul, "--dry-run", "--report", "/dev/null"};
                         b.argv = {skyhaul, "--dry-run"};
                         return true;
                       });
  if (wanted("peak memory with --report")) {
    Side with;
    if (!in_own_directory(big, "report_peak", with)) return 1;
    Side without = with;
    with.argv = {skyhaul, "--report", "report.jsonl"};
    std::vector<double> with_peaks;
    std::vector<double> without_peaks;
    for (int i = 0; i < kPeakRuns; ++i) {
      with_peaks.push_back(with.Peak(peak_path));
      without_peaks.push_back(without.Peak(peak_path));
    }
    const double ratio = Median(with_peaks) / Median(without_peaks);
    const bool ok = Median(with_peaks) > 0 && Median(without_peaks) > 0 && ratio <= 1.10;
    within = within && ok;
    std::printf("%-58s %6.3f  (at most 1.10) %s   medians %.0f KB / %.0f KB\n",
                "peak memory with --report / without, 500 ships", ratio, ok ? "ok  " : "OVER",
                Median(with_peaks), Median(without_peaks));
  }
  ran = ran && compare("ring of 500 at one position / no tow order", 1.10, [&](Side& a, Side& b) {
          return in_own_directory(
                     OnePosition([](int16_t n) { return static_cast<int16_t>(n % 500 + 1); }),
                     "ring", a) &&
                 in_own_directory(calm, "calm_ring", b);
        });
  ran = ran &&
        compare("250 two-ship rings at one position / no tow order", 1.10, [&](Side& a, Side& b) {
          return in_own_directory(OnePosition([](int16_t n) {
                                    return static_cast<int16_t>(n % 2 != 0 ? n + 1 : n - 1);
                                  }),
                                  "rings", a) &&
                 in_own_directory(calm, "calm_rings", b);
        });
  // The same game in a small tree.
  auto small_tree = [&](Side& side) {
    return (FileExists(root / "small") || MakeDirectory(root / "small")) &&
           in_tree(big, "small/game", side);
  };
  ran = ran && compare("game under a directory of 200,000 entries / small tree", 1.10,
                       [&](Side& a, Side& b) {
                         return MakeDirectory(root / "wide") && Crowd(root / "wide", 200000) &&
                                in_tree(big, "wide/game", a) && small_tree(b);
                       });
  ran = ran && compare("game directory of 10,000 files / small tree", 1.10, [&](Side& a, Side& b) {
          // With ship.hst, hullspec.dat and the log, 10,000 files.
          return in_tree(big, "crowded", a) && Crowd(root / "crowded", 9997) && small_tree(b);
        });
  if (!ran) return 2;
  if (!peaks.empty()) {
    const double peak_kb = Median(peaks);
    const bool ok = peak_kb > 0 && peak_kb <= kPeakMemoryKb;
    within = within && ok;
    std::printf("%-58s %6.0f KB (at most %.0f KB) %s   the floor's %.0f KB\n",
                "peak memory of the whole run (median)", peak_kb, kPeakMemoryKb, ok ? "ok" : "OVER",
                Median(floor_peaks));
  }
  return within ? 0 : 1;
}
