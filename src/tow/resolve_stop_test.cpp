// A sink that can take no more stops the resolution: no position after it
// is settled.
#include <gtest/gtest.h>

#include "tow/resolve.h"
#include "tow/test_scene.h"

namespace {

// Takes decisions until it has `room` of them, then stops.
class FullSink final : public DecisionSink {
 public:
  explicit FullSink(size_t room) : room_(room) {}
  void Take(const Decision& decision) override { lines.push_back(decision.text); }
  bool Stopped() const override { return lines.size() >= room_; }
  std::vector<std::string> lines;

 private:
  size_t room_;
};

TEST(ResolveAllPositions, StopsOnceTheSinkHasStopped) {
  for (size_t room : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(room);
    TowScene scene;
    scene.Order(1, 1);
    scene.Order(3, 3);
    scene.Set(3, ShipField::PosX, TowScene::kX + 1);  // a position of its own
    scene.game->ships.count = 3;
    FullSink sink(room);
    Resolution resolution(*scene.game, scene.settings, sink);
    EXPECT_EQ(ResolveAllPositions(resolution), kNoTowFailure);
    std::vector<std::string> expected = {"Ship 1 trying to tow itself."};
    if (room == 2) expected.push_back("Ship 3 trying to tow itself.");
    EXPECT_EQ(sink.lines, expected);
  }
}

}  // namespace
