/*
 * Settles which tows take place among ships at the same position, changing the ships in the game
 * tables and noting its decisions as lines of text. Plain::Run gathers one position after another
 * into `group_`; ResolveGroup refuses the tows that cannot be and hands the rest to Walk,
 * MultipleTows and Rings. The order matters: Walk leaves only multiple tows and rings,
 * MultipleTows takes out the former, and Rings expects nothing but closed rings. A failure in one
 * group ends the whole run.
 */
#include "tests/support/plain_resolution.h"

#include "tow/apply_pair.h"
#include "tow/strength.h"

namespace {

// A ship of the position in hand. `tower_count` is the number of accepted tows on it, and
// `strength` is set only for an accepted tower.
struct Entry {
  int16_t ship = 0;
  StrengthValue strength = 0;
  int tower_count = 0;
};

class Plain {
 public:
  Plain(GameTables& game, const TowSettings& settings) : game_(game), settings_(settings) {}

  PlainOutcome Run() {
    const int16_t count = game_.ships.count;
    std::vector<bool> done(static_cast<size_t>(count) + 1, false);
    for (int16_t first = 1; first <= count; ++first) {
      if (done[static_cast<size_t>(first)]) continue;
      group_.assign(1, Entry{});  // index 0 stands for no entry
      // The group comes out in ascending ship number: with ships 1 and 3 at one point and 2
      // elsewhere, the groups are {1, 3} and {2}.
      for (int16_t j = first; j <= count; ++j) {
        if (Get(j, ShipField::PosX) == Get(first, ShipField::PosX) &&
            Get(j, ShipField::PosY) == Get(first, ShipField::PosY)) {
          group_.push_back({j, 0, 0});
          done[static_cast<size_t>(j)] = true;
        }
      }
      out_.failure = ResolveGroup();
      if (out_.failure != kNoTowFailure) break;
    }
    return out_;
  }

 private:
  int16_t Get(int16_t ship, ShipField field) const { return GetField(game_.ships[ship], field); }
  void Set(int16_t ship, ShipField field, int16_t value) {
    SetField(game_.ships[ship], field, value);
  }
  bool IsTower(int16_t ship) const { return Get(ship, ShipField::Mission) == kTowMission; }
  int16_t Target(int16_t ship) const { return Get(ship, ShipField::TowTarget); }
  // IsTower and Target read the tables, so they see the change at once; the counts in `group_` are
  // left for the caller to correct.
  void Cancel(int16_t ship) {
    Set(ship, ShipField::Mission, 0);
    Set(ship, ShipField::TowTarget, 0);
  }
  int Count() const { return static_cast<int>(group_.size()) - 1; }
  int Find(int16_t ship) const {
    int found = 0;
    for (int k = 1; k <= Count(); ++k) {
      if (group_[static_cast<size_t>(k)].ship == ship) found = k;
    }
    return found;
  }
  // Later entries move down by one, so callers must correct the indices they hold.
  void Remove(int k) { group_.erase(group_.begin() + k); }
  Entry& At(int k) { return group_[static_cast<size_t>(k)]; }
  void Line(const std::string& text) { out_.lines.push_back(text); }
  static std::string N(int16_t ship) { return std::to_string(ship); }

  bool IsCloaked(int16_t ship) const {
    // A tow target may be no ship at all, so this comes before the table is indexed with it.
    if (!IsShipNumber(game_.ships, ship)) return false;
    return Get(ship, ShipField::Mission) == 10 ||
           (Get(ship, ShipField::Mission) == 9 && Get(ship, ShipField::Owner) == 3);
  }

  void Pair(int16_t tower, int16_t towed) {
    if (settings_.break_free_mode != 5) {
      ApplyTowPair(game_, settings_.break_free_mode, tower, towed);
      return;
    }
    if (Get(tower, ShipField::Warp) == 0) {
      Set(towed, ShipField::Warp, 0);
      Set(towed, ShipField::WaypointDX, 0);
      Set(towed, ShipField::WaypointDY, 0);
      return;
    }
    // Strength is worked out anew at each lower warp; equal strengths stop the loop, and so does
    // warp 0.
    while (Get(towed, ShipField::Warp) > 0 &&
           BreakFreeStrength(game_, towed) > BreakFreeStrength(game_, tower)) {
      Set(towed, ShipField::Warp, static_cast<int16_t>(Get(towed, ShipField::Warp) - 1));
    }
  }

  TowFailure ResolveGroup() {
    int accepted = 0;
    for (int k = 1; k <= Count(); ++k) {
      const int16_t s = At(k).ship;
      if (!IsTower(s)) continue;
      const int16_t t = Target(s);
      const std::string ship = "Ship " + N(s);
      if (t == s) {
        Line(ship + " trying to tow itself.");
        Cancel(s);
      } else if (Get(s, ShipField::Neutronium) == 0) {
        Line(ship + " trying to tow without fuel.");
        Set(s, ShipField::Mission, 0);
      } else if (IsCloaked(t) && Get(t, ShipField::Owner) != Get(s, ShipField::Owner) &&
                 !settings_.tow_cloaked_ships) {
        Line(ship + " trying to tow foreign cloaked ship " + N(t) + ".");
        Cancel(s);
      } else if (!settings_.one_engine_tow &&
                 HullOf(game_.hulls, Get(s, ShipField::Hull)).Engines == 1) {
        Line(ship + " trying to tow with only one engine.");
        Cancel(s);
      } else if (Find(t) == 0) {
        Line(ship + " trying to tow non-present ship " + N(t) + ".");
        Cancel(s);
      } else {
        ++At(Find(t)).tower_count;
        ++accepted;
        // Fixed here, before a Pair in this group can change a ship; the later stages compare this
        // value.
        At(k).strength = TowStrength(game_, s);
      }
    }
    if (accepted == 0) return kNoTowFailure;
    // Ships that neither tow nor are towed leave; the target of a tower that stays is in the group
    // too.
    for (int k = 1; k <= Count();) {
      if (IsTower(At(k).ship) || At(k).tower_count != 0) {
        ++k;
      } else {
        Remove(k);
      }
    }
    // Walk and MultipleTows read entry 1 at once, so neither may start with an empty group.
    if (const TowFailure failure = Walk(); failure != kNoTowFailure || Count() == 0) return failure;
    if (const TowFailure failure = MultipleTows(); failure != kNoTowFailure || Count() == 0) {
      return failure;
    }
    return Rings();
  }

  // Works from towers that nobody tows, going round until `quiet` shows a full round without a
  // change. With 1 towing 2 and 2 towing 3, the tow from 2 to 3 is broken, 3 leaves the group, and
  // 1 towing 2 becomes a pair. A ship with several towers is left for MultipleTows.
  TowFailure Walk() {
    int cursor = 1;
    int quiet = 0;
    for (;;) {
      ++quiet;
      if (At(cursor).tower_count == 0) {
        const int16_t s = At(cursor).ship;
        if (!IsTower(s)) return kNeitherTowerNorTowed;
        const int16_t t = Target(s);
        if (IsTower(t)) {
          const int16_t u = Target(t);
          Line("Breaking tow chain from " + N(t) + " to " + N(u) + ".");
          const int j = Find(u);
          if (j == 0) return kNeitherTowerNorTowed;
          --At(j).tower_count;
          Cancel(t);
          if (At(j).tower_count == 0 && !IsTower(u)) {
            Remove(j);
            if (j < cursor) --cursor;
            if (quiet > 0) --quiet;
          } else {
            // With one tower less, u may now be free or have a single tower, which can matter to
            // entries already passed, so a new round starts.
            quiet = 0;
          }
        }
        const int j = Find(t);
        if (j == 0) return kNeitherTowerNorTowed;
        if (At(j).tower_count == 1) {
          Line("Found a tow pair: " + N(s) + " towing " + N(t) + ".");
          Pair(s, t);
          Remove(j);
          if (j < cursor) --cursor;
          if (quiet > 0) --quiet;
          Remove(cursor);
          // Stands before the removed entry, so that the step below reaches the one that followed
          // it.
          --cursor;
          if (quiet > 0) --quiet;
        }
      }
      cursor = Count() == 0 ? 0 : (cursor % Count()) + 1;
      if (quiet == Count()) return kNoTowFailure;
    }
  }

  // The strongest tower keeps the tow, and a tie goes to the lower ship number. With 1 and 2 at
  // strength 50 and 3 at 80, ship 2 loses to 1, then 1 loses to 3.
  TowFailure MultipleTows() {
    int k = 1;
    do {
      if (!IsTower(At(k).ship)) {
        if (At(k).tower_count < 2) return kTowedByTooFewTowers;
        const int16_t towed = At(k).ship;
        int best = 0;
        for (int m = 1; m <= Count(); ++m) {
          const int16_t ship = At(m).ship;
          if (!IsTower(ship) || Target(ship) != towed) continue;
          if (best == 0) {
            best = m;
          } else if (At(m).strength > At(best).strength) {
            Line("Ship " + N(At(best).ship) + " losing a multiple tow.");
            Cancel(At(best).ship);
            Remove(best);
            if (k > best) --k;
            --m;
            best = m;
          } else {
            Line("Ship " + N(ship) + " losing a multiple tow.");
            Cancel(ship);
            Remove(m);
            if (k > m) --k;
            --m;
          }
        }
        if (best == 0) return kTowedByTooFewTowers;
        Line("Resulting tow pair: " + N(At(best).ship) + " towing " + N(towed) + ".");
        Pair(At(best).ship, towed);
        Remove(best);
        if (k > best) --k;
        Remove(k);
        --k;
      }
      ++k;
    } while (k <= Count());
    return kNoTowFailure;
  }

  // Opens a ring at the ship that tows the strongest, then pairs ships off from the strongest on.
  // Where 1 tows 2, 2 tows 3 and 3 tows 1, with strengths 10, 30 and 20, the tow from 1 to 2 is
  // broken, 2 tows 3, the tow from 3 to 1 is broken, and 1 remains alone.
  TowFailure Rings() {
    while (Count() != 0) {
      if (Count() == 1) return kOneShipLeftInRing;
      int x = 1;
      for (int k = 2; k <= Count(); ++k) {
        if (At(k).strength > At(x).strength) x = k;
      }
      const int16_t strongest = At(x).ship;
      Line("Strongest ship of a tow ring: " + N(strongest) + ".");
      for (int k = 1; k <= Count(); ++k) {
        const int16_t p = At(k).ship;
        if (Target(p) != strongest) continue;
        Line("Breaking tow chain from " + N(p) + " to " + N(strongest) + ".");
        Cancel(p);
      }
      int c = x;
      for (;;) {
        int n = Find(Target(At(c).ship));
        if (n == 0) {
          Line("Remaining ship of tow ring: " + N(At(c).ship) + ".");
        } else {
          Line("Found a pair from a tow ring: " + N(At(c).ship) + " towing " + N(At(n).ship) + ".");
          Pair(At(c).ship, At(n).ship);
        }
        Remove(c);
        if (n > c) --n;
        if (n == 0) break;
        c = Find(Target(At(n).ship));
        if (c != 0) {
          Line("Breaking tow chain from " + N(At(n).ship) + " to " + N(At(c).ship) + ".");
          Cancel(At(n).ship);
        }
        Remove(n);
        if (c > n) --c;
        if (c == 0) break;
      }
    }
    return kNoTowFailure;
  }

  GameTables& game_;
  TowSettings settings_;
  std::vector<Entry> group_;
  PlainOutcome out_;
};

}  // namespace

// `game` is changed in place, and keeps the changes made so far when a failure ends the run.
PlainOutcome ResolvePlainly(GameTables& game, const TowSettings& settings) {
  return Plain(game, settings).Run();
}
