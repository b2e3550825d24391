// What the page of --picture costs beside the report it is made from, on a
// tow-heavy game of 999 ships (nearly every ship towing, in groups of 1 to
// 12: pairs, chains, contests, rings and refused orders): the median of 31
// makings of the report's decision lines, of the host's page and of a
// player's page, and the page's size. Exits with 1 when the host's page takes
// longer than its bound or is larger than 1.5 MB, and with 2 when it cannot
// measure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "files/fingerprint.h"
#include "run/picture.h"
#include "run/report.h"
#include "tests/support/test_run.h"
#include "tow/resolve.h"

namespace {

constexpr double kBoundMilliseconds = 5;
constexpr size_t kLargestPage = 1500000;
constexpr int kRounds = 31;

// The fixed start makes every run of the benchmark build the same game, so its figures can be
// compared from run to run.
uint32_t g_seed = 27;
// Steps a linear congruential generator that wraps at 32 bits and drops the low 8 bits, which
// repeat with short periods, before taking the remainder. The result is 0 to range - 1, so `range`
// must be above zero.
int Next(int range) {
  g_seed = g_seed * 1103515245U + 12345U;
  return static_cast<int>((g_seed >> 8) % static_cast<uint32_t>(range));
}

GameFixture TowHeavyGame() {
  GameFixture game;
  game.ship_count = 999;
  game.hulls = {{15, 2}, {22, 6}, {44, 1}};
  const int16_t hulls[] = {15, 22, 44};
  int group = 0;
  for (int first = 1; first <= 999; ++group) {
    // The second bound trims the last group so that ship numbers end at 999: with first = 995, at
    // most 5 ships are left, 995 to 999.
    const int size = std::min(1 + Next(12), 1000 - first);
    for (int k = 0; k < size; ++k) {
      // About 85 in 100 ships aim inside their own group, which can mean themselves, and always
      // does in a group of one; the rest aim at any ship of the game.
      const int target = Next(100) < 85 ? first + Next(size) : 1 + Next(999);
      // Each group gets a place of its own, 40 to a row: group 41 stands at x = 100 + 1 * 70 =
      // 170, y = 100 + 1 * 90 = 190. The braces evaluate the draws from left to right, so
      // reordering them changes the game.
      game.ships.push_back({static_cast<int16_t>(first + k), static_cast<int16_t>(1 + Next(11)),
                            static_cast<int16_t>(100 + (group % 40) * 70),
                            static_cast<int16_t>(100 + group / 40 * 90),
                            static_cast<int16_t>(1 + Next(9)), static_cast<int16_t>(Next(161) - 80),
                            static_cast<int16_t>(Next(161) - 80), static_cast<int16_t>(1 + Next(9)),
                            hulls[Next(3)], 7, static_cast<int16_t>(target),
                            static_cast<int16_t>(Next(100) < 3 ? 0 : 100)});
    }
    first += size;
  }
  return game;
}

// Keeps a copy of each decision, so that the report lines can be made again in every round without
// resolving again.
class KeepingSink final : public DecisionSink {
 public:
  void Take(const Decision& decision) override { decisions.push_back(decision); }
  std::vector<Decision> decisions;
};

// With 31 rounds the sorted middle is index 15, with 15 times on either side, so a few slow rounds
// don't move the figure.
template <typename Work>
double MedianMilliseconds(Work work) {
  std::vector<double> times;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  TestRun run;
  run.Write(TowHeavyGame());
  GameFileFacts facts;
  if (!LoadGameFiles(run.platform->files, run.platform->files, {run.dir.path() + "/", ""},
                     run.state->game, &facts)
           .ok()) {
    std::printf("the game did not load\n");
    return 2;
  }
  ReportRun record;
  record.ship_file = facts.ship_path;
  record.hull_file = facts.hull_path;
  record.ship_count = run.state->game.ships.count;
  // Taken before the resolution, which is given these same tables; the end record's fingerprint is
  // taken from them afterwards.
  record.ship_file_read = FingerprintOf(facts.frame, run.state->game.ships);
  KeepingSink sink;
  auto resolution =
      std::make_unique<Resolution>(run.state->game, TowSettings{false, false, 4}, sink);
  if (!ResolveAllPositions(*resolution).ok()) {
    std::printf("the resolution failed\n");
    return 2;
  }
  std::string lines;
  const double report_ms = MedianMilliseconds([&] {
    // Without this the text would grow by a full set of lines each round; the last round's single
    // set goes into the report below.
    lines.clear();
    for (const Decision& d : sink.decisions) AppendReportLine(lines, d);
  });
  const Fingerprint saved = FingerprintOf(facts.frame, run.state->game.ships);
  // Joined outside the timed work, so both page figures cover only the making of a page from a
  // finished report.
  const std::string report = ReportRunRecord(record) + lines +
                             ReportEndRecord(static_cast<int>(sink.decisions.size()), &saved);
  Result<std::string> page;
  const double page_ms =
      MedianMilliseconds([&] { page = PictureFromReport(report, kEveryPlayer); });
  Result<std::string> player_page;
  const double player_ms = MedianMilliseconds([&] { player_page = PictureFromReport(report, 3); });
  if (!page.ok() || !player_page.ok()) {
    std::printf("no page: %s\n", page.status.reason.c_str());
    return 2;
  }
  const bool fast = page_ms <= kBoundMilliseconds;
  const bool small = page.value.size() <= kLargestPage;
  std::printf("tow-heavy game of 999 ships, %zu decisions; median of %d\n", sink.decisions.size(),
              kRounds);
  std::printf("%-44s %8.3f ms\n", "the report's decision lines", report_ms);
  std::printf("%-44s %8.3f ms (at most %.0f ms) %s\n", "the host's page, from the whole report",
              page_ms, kBoundMilliseconds, fast ? "ok" : "OVER");
  std::printf("%-44s %8.3f ms\n", "player 3's page", player_ms);
  std::printf("%-44s %8zu bytes (at most %zu) %s; the report %zu bytes\n", "the host's page",
              page.value.size(), kLargestPage, small ? "ok" : "OVER", report.size());
  return fast && small ? 0 : 1;
}
