/*
 * Turns the text of a report, one JSON object to a line, into a complete HTML page for the host or
 * for one player. The report is first read and checked as a whole into plain structs; then the
 * decisions that concern the reader are grouped by position. For each position Draw collects ships
 * and arrows and Lay gives them coordinates, in that order, before the writers append the map,
 * diagrams, decision list and run table to one string. That string and a title are set into the
 * page template at two marks. Positions point into the decisions that were read, so these must
 * stay in place until the page is built.
 */
#include "run/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "files/exit_codes.h"
#include "files/game_files.h"
#include "run/json_reader.h"
#include "run/picture_template.h"
#include "run/report.h"
#include "run/report_fields.h"

namespace {

// ---- What the page is made of, as the report says it.

struct PageShip {
  int ship = 0;
  // Tells a missing or null owner from a real one; while it is false, owner is just its default 0.
  bool has_owner = false;
  int owner = 0;
  bool has_strength = false;
  std::string strength;  // as the report writes it: it may be wider than 64 bits
};

// ReadDecision admits before and after in the range of int16_t alone, which is why CancelledTarget
// can narrow them to int.
struct PageChange {
  int ship = 0;
  std::string field;
  int64_t before = 0;
  int64_t after = 0;
};

struct PageDecision {
  int place = 0;  // its place among the report's decisions, from 1
  std::string line;
  std::string kind;
  std::string reason;
  int x = 0;
  int y = 0;
  // The order matters: Draw takes the first as the ship the decision is about and the second,
  // where there is one, as its tow target.
  std::vector<PageShip> ships;
  std::vector<PageShip> strengths;
  std::vector<PageChange> changes;
  // Decides whose page the decision appears on; see Concerns.
  std::vector<int> players;
};

struct PageRun {
  std::string version;
  std::string started;
  bool one_engine_tow = true;
  bool tow_cloaked_ships = false;
  int64_t break_free_mode = 0;
  bool dry_run = false;
  std::string ship_file;
  std::string hull_file;
  std::string log_file;  // empty for none
  int64_t ship_count = 0;
  std::string read;   // the fingerprints, as "SIZE bytes, hash HASH"
  std::string saved;  // empty for none
};

// The one gate for whole numbers from the report. A missing field, a number that is not integral
// and one out of range all fail alike, and `out` keeps its old value then.
bool Integer(const JsonValue* value, int64_t low, int64_t high, int64_t& out) {
  if (value == nullptr || !value->integral || value->integer < low || value->integer > high) {
    return false;
  }
  out = value->integer;
  return true;
}

// Narrows to the range of int16_t, so 40000 is refused although an int would hold it.
bool Int(const JsonValue* value, int& out) {
  int64_t wide = 0;
  if (!Integer(value, INT16_MIN, INT16_MAX, wide)) return false;
  out = static_cast<int>(wide);
  return true;
}

// JSON null is no string here and fails; a field that may be null has to be tested for that before
// the call.
bool Text(const JsonValue* value, std::string& out) {
  if (value == nullptr || value->type != JsonValue::Type::kString) return false;
  out = value->text;
  return true;
}

bool Bool(const JsonValue* value, bool& out) {
  if (value == nullptr || value->type != JsonValue::Type::kBool) return false;
  out = value->boolean;
  return true;
}

// A true result also means the pointer is not null, so callers may go through its items.
bool Array(const JsonValue* value) {
  return value != nullptr && value->type == JsonValue::Type::kArray;
}

// A size of 100 and a hash "ab" give "100 bytes, hash ab". `out` is written after both parts are
// found good, so a failure leaves it as it was.
bool FingerprintText(const JsonValue* value, std::string& out) {
  int64_t size = 0;
  std::string hash;
  if (value == nullptr || !Integer(value->Find(kFieldSize), 0, INT64_MAX, size) ||
      !Text(value->Find(kFieldHash), hash)) {
    return false;
  }
  out = std::to_string(size) + " bytes, hash " + hash;
  return true;
}

// A ship of "ships" or "strengths": its number, and what else it carries.
bool ReadShip(const JsonValue& item, PageShip& ship) {
  if (!Int(item.Find(kFieldShip), ship.ship)) return false;
  const JsonValue* owner = item.Find(kFieldOwner);
  // An owner left out and an owner of null are both accepted as not told; one of the wrong type
  // refuses the ship.
  if (owner != nullptr && owner->type != JsonValue::Type::kNull) {
    if (!Int(owner, ship.owner)) return false;
    ship.has_owner = true;
  }
  const JsonValue* strength = item.Find(kFieldStrength);
  if (strength != nullptr && strength->type != JsonValue::Type::kNull) {
    if (strength->type != JsonValue::Type::kNumber) return false;
    ship.has_strength = true;
    // Takes the digits as they stand in the report instead of a converted value, as the page just
    // prints them.
    ship.strength = strength->text;
  }
  return true;
}

// The kinds a report may hold, in the order the page lists them. A decision's kind goes into
// attributes and class names unescaped, which relies on ReadDecision refusing whatever is not in
// this list. A kind added here also needs its case in KindTitle, Draw and MarkClass, whose last
// branches would otherwise take it for something else.
constexpr std::string_view kKinds[] = {"rejected",     "chain-broken",  "pair",
                                       "contest-lost", "contest-pair",  "ring-strongest",
                                       "ring-pair",    "ring-remaining"};

// Fills `d` as it goes, so after a false result it may be half filled and is to be dropped. The
// caller sets `place`, which is not in the record.
bool ReadDecision(const JsonValue& value, PageDecision& d) {
  const JsonValue* record = value.Find(kFieldRecord);
  // The three arrays are tested here, before the loops below follow the pointers that Find returns
  // without a further test.
  if (record == nullptr || !record->IsString(kRecordDecision) ||
      !Text(value.Find(kFieldLine), d.line) || !Text(value.Find(kFieldKind), d.kind) ||
      !Int(value.Find(kFieldX), d.x) || !Int(value.Find(kFieldY), d.y) ||
      !Array(value.Find(kFieldShips)) || !Array(value.Find(kFieldChanges)) ||
      !Array(value.Find(kFieldPlayers))) {
    return false;
  }
  if (std::find(std::begin(kKinds), std::end(kKinds), d.kind) == std::end(kKinds)) return false;
  // Just a refused order has to give a reason. For the other kinds it stays empty, and DecisionOf
  // leaves the reason out on that account.
  if (d.kind == "rejected" && !Text(value.Find(kFieldReason), d.reason)) return false;
  for (const JsonValue& item : value.Find(kFieldShips)->items) {
    PageShip ship;
    if (!ReadShip(item, ship)) return false;
    d.ships.push_back(ship);
  }
  const JsonValue* strengths = value.Find(kFieldStrengths);
  // The field may be left out, but if it is there it must be an array, and an entry without a
  // strength refuses the decision.
  if (strengths != nullptr) {
    if (!Array(strengths)) return false;
    for (const JsonValue& item : strengths->items) {
      PageShip ship;
      if (!ReadShip(item, ship) || !ship.has_strength) return false;
      d.strengths.push_back(ship);
    }
  }
  for (const JsonValue& item : value.Find(kFieldChanges)->items) {
    PageChange change;
    if (!Int(item.Find(kFieldShip), change.ship) || !Text(item.Find(kFieldField), change.field) ||
        !Integer(item.Find(kFieldBefore), INT16_MIN, INT16_MAX, change.before) ||
        !Integer(item.Find(kFieldAfter), INT16_MIN, INT16_MAX, change.after)) {
      return false;
    }
    d.changes.push_back(change);
  }
  for (const JsonValue& item : value.Find(kFieldPlayers)->items) {
    int player = 0;
    // The entries are bare numbers, so the item itself is read and not a field of it.
    if (!Int(&item, player)) return false;
    d.players.push_back(player);
  }
  return true;
}

// One chain of conditions that stops at the first failure. The tests of `settings` and `log`
// against null have to stay ahead of their use further along the chain.
bool ReadRun(const JsonValue& value, PageRun& run) {
  const JsonValue* settings = value.Find(kFieldSettings);
  // The log file may be null, which leaves the name empty, but a record without the field at all
  // is incomplete.
  const JsonValue* log = value.Find(kFieldLogFile);
  return Text(value.Find(kFieldVersion), run.version) &&
         Text(value.Find(kFieldStarted), run.started) && settings != nullptr &&
         Bool(settings->Find(kFieldOneEngineTow), run.one_engine_tow) &&
         Bool(settings->Find(kFieldTowCloakedShips), run.tow_cloaked_ships) &&
         Integer(settings->Find(kFieldBreakFreeMode), 0, 6, run.break_free_mode) &&
         Bool(value.Find(kFieldDryRun), run.dry_run) &&
         Text(value.Find(kFieldShipFile), run.ship_file) &&
         Text(value.Find(kFieldHullFile), run.hull_file) && log != nullptr &&
         (log->type == JsonValue::Type::kNull || Text(log, run.log_file)) &&
         Integer(value.Find(kFieldShipCount), 0, INT16_MAX, run.ship_count) &&
         FingerprintText(value.Find(kFieldShipFileRead), run.read);
}

// What the page is made of: the run's record and its decisions.
struct PageReport {
  PageRun run;
  std::vector<PageDecision> decisions;
};

// Why a report cannot be used, with the code of a report that is unusable;
// the caller that knows what it was read for gives its own.
Status Unusable(std::string refusal) { return RunFailure(kReportUnusable, std::move(refusal)); }

// Checks from the outside in: the lines as JSON, the first record, its schema, the last record and
// its count, and last the decisions between them. The first fault found becomes the status, and
// `value` may then be partly filled, so callers have to look at the status first.
Result<PageReport> ReadPageReport(std::string_view text) {
  Result<PageReport> read;
  PageReport& out = read.value;
  std::vector<JsonValue> lines;
  // A line break at the very end leaves nothing over and so makes no extra line; a last line
  // without one is read as well.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // The case without a line break needs its own branch: npos + 1 wraps to 0, nothing would be
    // removed, and the loop would not end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    Result<JsonValue> parsed = ParseJson(line);
    if (!parsed.ok() || parsed.value.type != JsonValue::Type::kObject) {
      // `lines` holds those already accepted, so its size plus one is the number of this line,
      // counted from 1.
      read.status = Unusable("line " + std::to_string(lines.size() + 1) + " is no JSON object");
      return read;
    }
    lines.push_back(std::move(parsed.value));
  }
  if (lines.empty() || lines.front().Find(kFieldRecord) == nullptr ||
      !lines.front().Find(kFieldRecord)->IsString(kRecordRun)) {
    read.status = Unusable("it does not begin with the record of a run");
    return read;
  }
  // Comes before ReadRun, so that a report of another schema is refused for that and not as an
  // incomplete record.
  const JsonValue* schema = lines.front().Find(kFieldSchema);
  if (schema == nullptr || !schema->integral || schema->integer != kReportSchema) {
    read.status = Unusable("its schema is not " + std::to_string(kReportSchema));
    return read;
  }
  if (!ReadRun(lines.front(), out.run)) {
    read.status = Unusable("its record of the run is incomplete");
    return read;
  }
  const JsonValue& end = lines.back();
  // With a single line the first and last record are the same one, and the count below would have
  // nothing to subtract from.
  if (lines.size() < 2 || end.Find(kFieldRecord) == nullptr ||
      !end.Find(kFieldRecord)->IsString(kRecordEnd)) {
    read.status = Unusable("it has no record of the run's end: it is cut short");
    return read;
  }
  const JsonValue* decisions = end.Find(kFieldDecisions);
  const JsonValue* saved = end.Find(kFieldShipFileSaved);
  // The record of the run and that of the end are not decisions: a report of 5 lines has to count
  // 3.
  if (decisions == nullptr || !decisions->integral ||
      decisions->integer != static_cast<int64_t>(lines.size() - 2)) {
    read.status = Unusable("it does not hold the decisions its end record counts");
    return read;
  }
  // Null says that no ship file was written and leaves `saved` empty; a missing field is refused.
  // FingerprintText puts a given fingerprint straight into the run.
  if (saved == nullptr ||
      (saved->type != JsonValue::Type::kNull && !FingerprintText(saved, out.run.saved))) {
    read.status = Unusable("its record of the end is incomplete");
    return read;
  }
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    PageDecision d;
    d.place = static_cast<int>(i);
    if (!ReadDecision(lines[i], d)) {
      read.status = Unusable("line " + std::to_string(i + 1) + " is no decision");
      return read;
    }
    out.decisions.push_back(std::move(d));
  }
  return read;
}

// ---- The page's parts.

std::string Num(int64_t value) { return std::to_string(value); }

// A coordinate of a drawing, to a tenth.
std::string Coord(double value) {
  // Rounds to whole tenths first and then works in integers, so the text has a point in whatever
  // locale is set: 12.34 becomes 123 tenths and "12.3", and 70 stays "70".
  const long tenths = std::lround(value * 10.0);
  std::string text = std::to_string(tenths / 10);
  // Integer division drops the sign of values between -1 and 0: for -0.4 the tenths are -4, and -4
  // / 10 is 0.
  if (tenths < 0 && tenths / 10 == 0) text = "-0";
  if (tenths % 10 != 0) text += "." + std::to_string(std::labs(tenths % 10));
  return text;
}

// The key marks elements with their position, as in "-3,5".
std::string PositionKey(const PageDecision& d) { return Num(d.x) + "," + Num(d.y); }
// The same position as the id of its figure, "p-3_5". The links of the map and of the decision
// list are built from this too, so the three agree.
std::string PositionId(const PageDecision& d) { return "p" + Num(d.x) + "_" + Num(d.y); }

bool Concerns(const PageDecision& d, int player) {
  return std::find(d.players.begin(), d.players.end(), player) != d.players.end();
}

// The last return serves "ring-remaining", the one kind of kKinds without a test of its own.
std::string KindTitle(std::string_view kind) {
  if (kind == "rejected") return "order refused";
  if (kind == "chain-broken") return "chain broken";
  if (kind == "pair") return "tow pair";
  if (kind == "contest-lost") return "contest lost";
  if (kind == "contest-pair") return "contest won";
  if (kind == "ring-strongest") return "ring opened";
  if (kind == "ring-pair") return "pair from a ring";
  return "left over from a ring";
}

// A reason not known here comes back as the report wrote it, so callers have to escape the result
// before it goes into the page.
std::string ReasonTitle(std::string_view reason) {
  if (reason == "itself") return "itself";
  if (reason == "no-fuel") return "no fuel";
  if (reason == "foreign-cloaked") return "foreign cloaked";
  if (reason == "one-engine") return "one engine";
  if (reason == "non-present") return "not here";
  return std::string(reason);
}

// A ship as a diagram draws it.
struct Node {
  int ship = 0;
  bool has_owner = false;
  int owner = 0;
  // Empty while no decision has told it.
  std::string strength;
  bool absent = false;  // named as not at the position
  bool opened = false;  // the ring was opened at it
  std::string refused;  // an order refused whose target the report does not name
  double x = 0;
  double y = 0;
  double out_x = 0;  // the way out from the diagram's centre, where its notes go
  double out_y = 1;
};

// A tow order as a diagram draws it.
struct Arrow {
  // Both ends are ship numbers and not indices into the nodes, so they still hold after Lay has
  // sorted those.
  int from = 0;
  int to = 0;
  // Goes into the page as a class name and, after "m-", as the id of the arrowhead.
  std::string outcome;  // stands, refused, chain-broken, contest-lost, contest-won, ring-opened
  std::string reason;   // for a refused order
  int place = 0;        // the decision that drew it
};

// `first` and `decisions` point into the report; Draw fills the nodes and arrows from them, and
// Lay the coordinates and the size.
struct Position {
  const PageDecision* first = nullptr;
  std::vector<const PageDecision*> decisions;
  std::vector<Node> nodes;
  std::vector<Arrow> arrows;
  double width = 0;
  double height = 0;
};

// Finds the ship's node or adds it. The reference points into a vector, so it may dangle once
// another ship is added; use it at once and do not keep it over a further call.
Node& NodeOf(Position& p, int ship) {
  for (Node& node : p.nodes) {
    if (node.ship == ship) return node;
  }
  p.nodes.push_back(Node{});
  p.nodes.back().ship = ship;
  return p.nodes.back();
}

// The first telling wins: an owner or strength already known is not replaced by what a later
// decision says.
void Learn(Position& p, const PageShip& ship) {
  Node& node = NodeOf(p, ship.ship);
  if (ship.has_owner && !node.has_owner) {
    node.has_owner = true;
    node.owner = ship.owner;
  }
  if (ship.has_strength && node.strength.empty()) node.strength = ship.strength;
}

// The tow target a cancelled order had, where the decision's changes tell it.
int CancelledTarget(const PageDecision& d, int ship) {
  // The value before the change is the order that was given: a TowTarget going from 40 to 0 yields
  // 40. The first matching change counts, and 0 stands for no target known.
  for (const PageChange& change : d.changes) {
    if (change.ship == ship && change.field == "TowTarget") return static_cast<int>(change.before);
  }
  return 0;
}

// The ships and orders of one position, from its decisions.
void Draw(Position& p) {
  // Carried from one decision to the next, so the decisions have to come in the order of the
  // report: the ring's opening is told before the order broken by it.
  int strongest = 0;  // of the ring being opened
  for (const PageDecision* d : p.decisions) {
    for (const PageShip& ship : d->ships) Learn(p, ship);
    for (const PageShip& ship : d->strengths) Learn(p, ship);
    // 0 stands for a ship the decision does not list.
    const int first = d->ships.empty() ? 0 : d->ships[0].ship;
    const int second = d->ships.size() > 1 ? d->ships[1].ship : 0;
    const std::string& kind = d->kind;
    // Takes kind, reason and place from the decision at hand; the reason goes along for refused
    // orders and is empty for the rest.
    auto arrow = [&](int from, int to, const char* outcome) {
      p.arrows.push_back({from, to, outcome, kind == "rejected" ? d->reason : "", d->place});
    };
    if (kind == "rejected") {
      // A target listed as the second ship is preferred; failing that, the cancelled order is
      // looked up in the changes.
      int target = d->ships.size() > 1 ? second : CancelledTarget(*d, first);
      // An order of a ship to tow itself has the ship as its own target, which ArrowPath draws as
      // a loop.
      if (d->reason == "itself") target = first;
      if (d->reason == "non-present") NodeOf(p, target).absent = true;
      // A target that is not present is drawn whatever its number, 0 included, since the refusal
      // is about that very target.
      if (target != 0 || d->reason == "non-present") {
        // Makes sure the target has a node even if no decision lists it as a ship; DiagramOf
        // leaves out an arrow that lacks an end.
        NodeOf(p, target);
        arrow(first, target, "refused");
      } else {
        // With no target there is nothing to point at, so the reason becomes a note at the ship
        // itself.
        NodeOf(p, first).refused = d->reason;
      }
    } else if (kind == "chain-broken") {
      // A chain broken at the ship the ring was opened at is the order whose loss opened the ring,
      // and is drawn as such. The test against 0 keeps a missing second ship from matching before
      // a ring was seen.
      arrow(first, second, strongest != 0 && second == strongest ? "ring-opened" : "chain-broken");
    } else if (kind == "pair" || kind == "ring-pair") {
      arrow(first, second, "stands");
    } else if (kind == "contest-lost") {
      const int target = CancelledTarget(*d, first);
      // Without a known target no arrow is drawn, but the ship still appears, as Learn has added
      // it.
      if (target != 0) {
        NodeOf(p, target);
        arrow(first, target, "contest-lost");
      }
    } else if (kind == "contest-pair") {
      arrow(first, second, "contest-won");
    } else if (kind == "ring-strongest") {
      strongest = first;
      NodeOf(p, first).opened = true;
    }
  }
}

constexpr double kNodeRadius = 16;
constexpr double kMargin = 130;  // room for the notes beside the ships
constexpr double kPi = 3.14159265358979323846;

// The ships here on a circle, in ascending order, those named as elsewhere
// in a column beside it.
void Lay(Position& p) {
  // Ships at the position come first, so that the circle is filled in ascending order; the absent
  // ones follow in their own ascending order.
  std::sort(p.nodes.begin(), p.nodes.end(), [](const Node& a, const Node& b) {
    return a.absent != b.absent ? !a.absent : a.ship < b.ship;
  });
  const auto here = static_cast<size_t>(
      std::count_if(p.nodes.begin(), p.nodes.end(), [](const Node& n) { return !n.absent; }));
  // Gives each ship about 64 units of the circumference, but no radius below 70: 6 ships would
  // need 61 and get 70, 10 ships get about 102. A lone ship sits at the centre.
  const double radius =
      here <= 1 ? 0 : std::max(70.0, static_cast<double>(here) * 64.0 / (2 * kPi));
  const double cx = radius + kMargin;
  const double cy = radius + kMargin;
  size_t i = 0;
  size_t absent = 0;
  for (Node& node : p.nodes) {
    if (node.absent) {
      // The column starts 40 units beyond the square of the circle and its margins, inside the 120
      // units added to the width below.
      node.x = 2 * radius + 2 * kMargin + 40;
      node.y = kMargin + static_cast<double>(absent++) * 64;
      node.out_x = 0;
      node.out_y = 1;
    } else {
      // Starts at the top and goes clockwise, as y grows downwards in a drawing: four ships stand
      // at the top, right, bottom and left.
      const double angle =
          -kPi / 2 + 2 * kPi * static_cast<double>(i++) / static_cast<double>(here);
      // A lone ship has no direction away from the centre, so its notes are sent straight down.
      node.out_x = here <= 1 ? 0 : std::cos(angle);
      node.out_y = here <= 1 ? 1 : std::sin(angle);
      node.x = cx + radius * node.out_x;
      node.y = cy + radius * node.out_y;
    }
  }
  p.width = 2 * radius + 2 * kMargin + (absent > 0 ? 120 : 0);
  // The taller of circle and column decides: with one ship here and 3 absent, the circle needs 260
  // and the column 130 + 192 + 30 = 352.
  p.height = std::max(2 * radius + 2 * kMargin, kMargin + static_cast<double>(absent) * 64 + 30);
}

// The pointer holds as long as the nodes are neither added to nor sorted, so look ships up after
// Lay.
const Node* FindNode(const Position& p, int ship) {
  for (const Node& node : p.nodes) {
    if (node.ship == ship) return &node;
  }
  return nullptr;
}

// Owners outside 1 to 11 share the class of an unknown owner. The legend in PictureFromReport
// applies the same test and has to change along with this one.
std::string OwnerClass(const Node& node) {
  return node.has_owner && node.owner >= 1 && node.owner <= 11 ? "o" + Num(node.owner) : "o0";
}

// An arrow from the edge of one node to the edge of the other, bent a little
// so that two ships towing each other show two arrows; one to itself loops
// above its ship.
std::string ArrowPath(const Node& a, const Node& b, double& label_x, double& label_y) {
  const double r = kNodeRadius;
  // Compares addresses, so both nodes have to come from the same vector and not be copies.
  if (&a == &b) {
    // The two angles lie equally far left and right of straight up, so the loop leaves at the
    // upper left and returns at the upper right.
    const double sx = a.x + r * std::cos(-2.2);
    const double sy = a.y + r * std::sin(-2.2);
    const double ex = a.x + r * std::cos(-0.94);
    const double ey = a.y + r * std::sin(-0.94);
    label_x = a.x;
    label_y = a.y - r - 34;
    return "M" + Coord(sx) + " " + Coord(sy) + "C" + Coord(a.x - 30) + " " + Coord(a.y - 60) + " " +
           Coord(a.x + 30) + " " + Coord(a.y - 60) + " " + Coord(ex) + " " + Coord(ey);
  }
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  // At least 1, so that two nodes on the same spot do not lead to a division by zero.
  const double length = std::max(1.0, std::sqrt(dx * dx + dy * dy));
  const double ux = dx / length;
  const double uy = dy / length;
  // The bend turns the ends too, by the same angle on either side.
  const double bend = 0.18;
  // Turns the direction by the bend to find where the curve leaves the circle. From (0, 0) to
  // (100, 0) the start is about (15.7, -2.9) and the end (83.3, -3), one unit clear of the
  // target's circle.
  const double sx = a.x + r * (ux * std::cos(-bend) - uy * std::sin(-bend));
  const double sy = a.y + r * (ux * std::sin(-bend) + uy * std::cos(-bend));
  const double ex = b.x - (r + 1) * (ux * std::cos(bend) - uy * std::sin(bend));
  const double ey = b.y - (r + 1) * (ux * std::sin(bend) + uy * std::cos(bend));
  // The control point is moved sideways by 9% of the length, to (50, -9) in that example. The way
  // back has the opposite direction and bends to the other side, which keeps the two arrows apart.
  const double mx = (a.x + b.x) / 2 + uy * length * 0.09;
  const double my = (a.y + b.y) / 2 - ux * length * 0.09;
  // The middle of a quadratic curve, its point at one half, is (start + 2 * control + end) / 4;
  // the label sits 4 units above it.
  label_x = (sx + 2 * mx + ex) / 4;
  label_y = (sy + 2 * my + ey) / 4 - 4;
  return "M" + Coord(sx) + " " + Coord(sy) + "Q" + Coord(mx) + " " + Coord(my) + " " + Coord(ex) +
         " " + Coord(ey);
}

void DiagramOf(const Position& p, std::string& out) {
  const PageDecision& d = *p.first;
  out += "<figure id=\"" + PositionId(d) + "\" data-position=\"" + PositionKey(d) +
         "\"><figcaption>Position (" + Num(d.x) + ", " + Num(d.y) + ")</figcaption>";
  out += "<svg class=\"diagram\" viewBox=\"0 0 " + Coord(p.width) + " " + Coord(p.height) +
         "\" width=\"" + Coord(p.width) + "\" height=\"" + Coord(p.height) + "\">";
  // Arrows are written before the ships, because SVG paints in document order and the ships are to
  // lie on top.
  for (const Arrow& arrow : p.arrows) {
    const Node* a = FindNode(p, arrow.from);
    const Node* b = FindNode(p, arrow.to);
    // A decision that lists a single ship can leave 0 as the target; an end without a node leaves
    // nothing to draw to.
    if (a == nullptr || b == nullptr) continue;
    double lx = 0;
    double ly = 0;
    const std::string path = ArrowPath(*a, *b, lx, ly);
    out += "<g class=\"tow " + arrow.outcome + "\" data-tow-from=\"" + Num(arrow.from) +
           "\" data-tow-to=\"" + Num(arrow.to) + "\" data-outcome=\"" + arrow.outcome + "\"";
    if (!arrow.reason.empty()) out += " data-reason=\"" + HtmlEscape(arrow.reason) + "\"";
    // The arrowhead is found by its id, so a new outcome needs a marker of that name in the page.
    out += " data-by=\"" + Num(arrow.place) + "\"><path d=\"" + path + "\" marker-end=\"url(#m-" +
           arrow.outcome + ")\"/>";
    if (!arrow.reason.empty()) {
      out += "<text x=\"" + Coord(lx) + "\" y=\"" + Coord(ly) + "\">" +
             HtmlEscape(ReasonTitle(arrow.reason)) + "</text>";
    }
    out += "</g>";
  }
  for (const Node& node : p.nodes) {
    out += "<g class=\"ship " + OwnerClass(node) + (node.absent ? " absent" : "") +
           (node.opened ? " opened" : "") + "\" data-ship=\"" + Num(node.ship) + "\"";
    if (node.has_owner) out += " data-owner=\"" + Num(node.owner) + "\"";
    if (!node.refused.empty()) out += " data-refused=\"" + HtmlEscape(node.refused) + "\"";
    // The number is set 4 units below the centre because text is placed by its baseline, not by
    // its middle.
    out += "><circle cx=\"" + Coord(node.x) + "\" cy=\"" + Coord(node.y) + "\" r=\"" +
           Coord(kNodeRadius) + "\"/><text x=\"" + Coord(node.x) + "\" y=\"" + Coord(node.y + 4) +
           "\">" + Num(node.ship) + "</text>";
    std::vector<std::string> notes;
    if (node.opened) notes.emplace_back("ring opened here");
    if (!node.strength.empty()) notes.push_back("strength " + node.strength);
    if (node.absent) notes.emplace_back("not here");
    if (!node.refused.empty()) notes.push_back("refused: " + ReasonTitle(node.refused));
    // Outwards from the centre, so that the notes of neighbours keep apart.
    const double tx = node.x + node.out_x * (kNodeRadius + 6);
    // Notes run downwards in steps of 13. Below a ship they start 10 units further down; above it
    // they start high enough for the last to end 4 units above the anchor point: three notes stand
    // at -30, -17 and -4.
    double ty = node.y + node.out_y * (kNodeRadius + 6) +
                (node.out_y > 0.3    ? 10
                 : node.out_y < -0.3 ? -4 - 13.0 * (notes.size() - 1)
                                     : 4);
    // To the right of the centre the text starts at the point, to the left it ends there, so that
    // it runs away from the circle.
    const char* anchor = node.out_x > 0.3 ? "start" : node.out_x < -0.3 ? "end" : "middle";
    for (const std::string& note : notes) {
      out += "<text class=\"note " + std::string(anchor) + "\" x=\"" + Coord(tx) + "\" y=\"" +
             Coord(ty) + "\">" + HtmlEscape(note) + "</text>";
      ty += 13;
    }
    out += "</g>";
  }
  out += "</svg></figure>\n";
}

// What happened at a position, for its mark on the map: the weightiest kind.
std::string MarkClass(const Position& p) {
  int rank = 0;
  for (const PageDecision* d : p.decisions) {
    const std::string& k = d->kind;
    // rfind with position 0 tests for a prefix, so the three ring kinds share a rank, as do the
    // two contest kinds.
    const int r = k.rfind("ring", 0) == 0      ? 5
                  : k.rfind("contest", 0) == 0 ? 4
                  : k == "rejected"            ? 3
                  : k == "chain-broken"        ? 2
                                               : 1;
    rank = std::max(rank, r);
  }
  // Indexed by rank, so the order has to follow the numbers above: a position with a pair and a
  // refused order has rank 3 and gets "m-refused".
  static const char* const kMarks[] = {"", "m-pair", "m-chain", "m-refused", "m-contest", "m-ring"};
  return kMarks[rank];
}

// The map, north up as the starchart is: y grows upwards.
void MapOf(const std::vector<Position>& positions, std::string& out) {
  int64_t min_x = INT64_MAX;
  int64_t max_x = INT64_MIN;
  int64_t min_y = INT64_MAX;
  int64_t max_y = INT64_MIN;
  for (const Position& p : positions) {
    min_x = std::min<int64_t>(min_x, p.first->x);
    max_x = std::max<int64_t>(max_x, p.first->x);
    min_y = std::min<int64_t>(min_y, p.first->y);
    max_y = std::max<int64_t>(max_y, p.first->y);
  }
  // Has to come before the sums below: the starting values of the extremes would overflow when
  // subtracted.
  if (positions.empty()) min_x = max_x = min_y = max_y = 0;
  // At least 100, so that a single position still gets some map around it: the padding is then 100
  // / 12 + 20 = 28 and the map 56 wide.
  const int64_t span = std::max<int64_t>({max_x - min_x, max_y - min_y, 100});
  const int64_t pad = span / 12 + 20;
  const int64_t left = min_x - pad;
  // y is negated throughout, since a drawing's y grows downwards: the top edge is the greatest y
  // plus the padding, with its sign turned.
  const int64_t top = -(max_y + pad);
  const int64_t width = max_x - min_x + 2 * pad;
  const int64_t height = max_y - min_y + 2 * pad;
  // Marks and lettering are scaled to the extent, so they look the same size on a small map and on
  // a wide one.
  const double mark = static_cast<double>(std::max(width, height)) / 90.0;
  out += "<svg class=\"map\" viewBox=\"" + Num(left) + " " + Num(top) + " " + Num(width) + " " +
         Num(height) + "\" role=\"img\" aria-label=\"Map of the positions\">";
  out += "<rect class=\"frame\" x=\"" + Num(left) + "\" y=\"" + Num(top) + "\" width=\"" +
         Num(width) + "\" height=\"" + Num(height) + "\"/>";
  // The extent's corners in game coordinates.
  const double font = mark * 2.2;
  // The labels turn the sign back to give game coordinates: for one position at (2000, 1500) this
  // corner reads (1972, 1528) and the opposite one (2028, 1472).
  out += "<text class=\"axis\" style=\"font-size:" + Coord(font) + "px\" x=\"" +
         Coord(static_cast<double>(left) + mark) + "\" y=\"" +
         Coord(static_cast<double>(top) + font * 1.2) + "\">(" + Num(left) + ", " + Num(-top) +
         ")</text>";
  out += "<text class=\"axis end\" style=\"font-size:" + Coord(font) + "px\" x=\"" +
         Coord(static_cast<double>(left + width) - mark) + "\" y=\"" +
         Coord(static_cast<double>(top + height) - font * 0.5) + "\">(" + Num(left + width) + ", " +
         Num(-(top + height)) + ")</text>";
  out += "<text class=\"axis\" style=\"font-size:" + Coord(font) + "px\" x=\"" +
         Coord(static_cast<double>(left + width) - mark * 4) + "\" y=\"" +
         Coord(static_cast<double>(top) + font * 1.2) + "\">N \xE2\x86\x91</text>";
  for (const Position& p : positions) {
    const PageDecision& d = *p.first;
    // Links to the figure of the same position, whose id comes from the same function.
    out += "<a href=\"#" + PositionId(d) + "\" class=\"mark " + MarkClass(p) +
           "\" data-position=\"" + PositionKey(d) + "\"><circle cx=\"" + Num(d.x) + "\" cy=\"" +
           Num(-d.y) + "\" r=\"" + Coord(mark) + "\"/><title>(" + Num(d.x) + ", " + Num(d.y) +
           "): " + Num(static_cast<int64_t>(p.decisions.size())) +
           (p.decisions.size() == 1 ? " decision" : " decisions") + "</title></a>";
  }
  out += "</svg>\n";
}

void DecisionOf(const PageDecision& d, std::string& out) {
  std::string players;
  // Joined by single blanks, as in "3 7", with none at either end.
  for (int player : d.players) players += (players.empty() ? "" : " ") + Num(player);
  // The item is numbered with its place in the report, so a player's page keeps those numbers
  // although it leaves decisions out.
  out += "<li value=\"" + Num(d.place) + "\" data-decision=\"" + Num(d.place) +
         "\" data-position=\"" + PositionKey(d) + "\" data-kind=\"" + d.kind +
         "\" data-players=\"" + players + "\"><a class=\"at\" href=\"#" + PositionId(d) + "\">(" +
         Num(d.x) + ", " + Num(d.y) + ")</a> <span class=\"line\">" + HtmlEscape(d.line) +
         "</span> <span class=\"kind k-" + d.kind + "\">" + KindTitle(d.kind) +
         (d.reason.empty() ? "" : ": " + HtmlEscape(ReasonTitle(d.reason))) + "</span>";
  if (!d.changes.empty()) {
    out += "<span class=\"changes\">";
    // Consecutive changes of one ship share a heading, parted by commas, and a new ship starts
    // after a semicolon. This relies on the report's order: a ship that comes up again later gets
    // a second heading.
    int ship = -1;
    for (size_t i = 0; i < d.changes.size(); ++i) {
      const PageChange& c = d.changes[i];
      if (c.ship != ship) {
        out += (i == 0 ? "Ship " : "; ship ") + Num(c.ship) + ": ";
        ship = c.ship;
      } else {
        out += ", ";
      }
      out += HtmlEscape(c.field) + " " + Num(c.before) + " \xE2\x86\x92 " + Num(c.after);
    }
    out += "</span>";
  }
  out += "</li>\n";
}

// Writes the settings as the long options that give them. The two switches appear where they
// differ from the default, the mode in every case.
std::string SettingsText(const PageRun& run) {
  std::string text;
  if (!run.one_engine_tow) text += "--no-one-engine ";
  if (run.tow_cloaked_ships) text += "--tow-cloaked ";
  return text + "--break-free=" + Num(run.break_free_mode);
}

// Escapes the value but not the name, so pass names that need no escaping.
void Row(std::string& out, std::string_view name, const std::string& value) {
  out += "<tr><th>" + std::string(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>";
}

void RunRecordOf(const PageRun& run, int player, std::string& out) {
  out += "<section id=\"run\"><h2>The run</h2><table>";
  Row(out, "Started", run.started);
  Row(out, "Settings", SettingsText(run));
  Row(out, "Version", "Skyhaul " + run.version);
  // A player is told nothing of the host's files.
  if (player == kEveryPlayer) {
    Row(out, "Dry run",
        run.dry_run ? "yes: nothing but the report and the page was written" : "no");
    Row(out, "Ships", Num(run.ship_count));
    Row(out, kShipFileName, run.ship_file);
    Row(out, kHullFileName, run.hull_file);
    Row(out, kLogFileName, run.log_file.empty() ? "none (dry run)" : run.log_file);
    Row(out, "ship.hst as read", run.read);
    Row(out, "ship.hst as written", run.saved.empty() ? "not written" : run.saved);
  }
  out += "</table></section>\n";
}

constexpr std::string_view kBodyMark = "<!--page-->";
constexpr std::string_view kTitleMark = "<!--title-->";

}  // namespace

// Escapes both kinds of quote, so the result fits in attributes as well as in text. Going
// character by character keeps the '&' of a new entity from being escaped again.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters, tab and line break among them, become the replacement character
        // U+FFFD. The cast is needed where char is signed: without it the bytes of UTF-8 letters
        // would be negative and replaced too.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          out += "\xEF\xBF\xBD";
        } else {
          out += c;
        }
    }
  }
  return out;
}

Result<std::string> PictureFromReport(std::string_view report_text, int player) {
  Result<PageReport> read = ReadPageReport(report_text);
  // An unusable report gives an empty page with the reason, before anything is built.
  if (!read.ok()) return {{}, std::move(read.status)};
  const PageReport& report = read.value;
  // Only what the page shows is drawn: a player's page is made of that
  // player's decisions alone.
  std::vector<const PageDecision*> shown;
  // Keeps pointers into `read`, so the report's decisions must not be moved or changed from here
  // on.
  for (const PageDecision& d : report.decisions) {
    if (player == kEveryPlayer || Concerns(d, player)) shown.push_back(&d);
  }
  std::vector<Position> positions;
  std::map<std::pair<int, int>, size_t> position_of;
  std::map<std::string, int> kinds;
  std::set<int> players;
  for (const PageDecision* d : shown) {
    // Maps a position to its index, not to an address, as the vector moves its elements when it
    // grows. Positions stay in the order in which the decisions first name them.
    const auto [at, added] = position_of.try_emplace({d->x, d->y}, positions.size());
    if (added) {
      positions.emplace_back();
      positions.back().first = d;
    }
    positions[at->second].decisions.push_back(d);
    ++kinds[d->kind];
    for (int p : d->players) players.insert(p);
  }
  // Runs once the grouping is done, as Draw needs the full list of decisions and Lay the full list
  // of nodes.
  for (Position& p : positions) {
    Draw(p);
    Lay(p);
  }

  const std::string whose =
      player == kEveryPlayer ? "the host's page" : "the page of player " + Num(player);
  std::string body;
  body += "<body data-player=\"" + (player == kEveryPlayer ? std::string() : Num(player)) + "\">\n";
  body += "<header><h1>Tow orders settled by Skyhaul</h1><p class=\"whose\">This is " + whose +
          ", for the run started " + HtmlEscape(report.run.started) +
          (report.run.dry_run ? " (a dry run)" : "") + ".</p>";
  const size_t count = shown.size();
  // Both numbers count what this page holds, not what the whole report holds.
  body += "<p class=\"counts\" data-counts><span data-shown>" + Num(static_cast<int64_t>(count)) +
          "</span> of " + Num(static_cast<int64_t>(count)) +
          (count == 1 ? " decision" : " decisions") + " at " +
          Num(static_cast<int64_t>(positions.size())) +
          (positions.size() == 1 ? " position" : " positions");
  // Goes through kKinds and not through the map, whose order would be alphabetical; kinds that do
  // not occur are left out.
  for (std::string_view kind : kKinds) {
    const auto found = kinds.find(std::string(kind));
    if (found == kinds.end()) continue;
    body += "; <span class=\"kind k-" + std::string(kind) + "\">" + KindTitle(kind) + "</span> " +
            Num(found->second);
  }
  // The form is written hidden, so a reader without a script that reveals it does not see filters
  // that would do nothing.
  body +=
      "</p>\n<form class=\"filters\" hidden><label>Player <select data-filter=\"player\">"
      "<option value=\"\">every player</option>";
  for (int p : players) {
    // The decisions of one player name others as well; that player's page offers none of them in
    // the filter.
    if (player != kEveryPlayer && p != player) continue;
    body += "<option value=\"" + Num(p) + "\">player " + Num(p) + "</option>";
  }
  body +=
      "</select></label> <label>Kind <select data-filter=\"kind\"><option value=\"\">every "
      "kind</option>";
  for (std::string_view kind : kKinds) {
    if (kinds.count(std::string(kind)) == 0) continue;
    body += "<option value=\"" + std::string(kind) + "\">" + KindTitle(kind) + "</option>";
  }
  body +=
      "</select></label> <button type=\"button\" data-show-all>every position</button></form>"
      "</header>\n<main>\n<div class=\"pictures\"><section id=\"map\"><h2>Map</h2>";
  MapOf(positions, body);
  body +=
      "<p class=\"legend\"><span class=\"mark-key m-pair\">pair</span> <span "
      "class=\"mark-key m-chain\">chain broken</span> <span class=\"mark-key "
      "m-refused\">order refused</span> <span class=\"mark-key m-contest\">contest</span> "
      "<span class=\"mark-key m-ring\">ring</span></p></section>\n";
  body +=
      "<section id=\"diagrams\"><h2>Positions</h2><p class=\"legend\">Orders: <span "
      "class=\"tow-key stands\">stands</span> <span class=\"tow-key refused\">refused</span> "
      "<span class=\"tow-key chain-broken\">chain broken</span> <span class=\"tow-key "
      "contest-lost\">contest lost</span> <span class=\"tow-key contest-won\">contest "
      "won</span> <span class=\"tow-key ring-opened\">ring opened</span>. Owners:";
  // A set, so that the legend names an owner once and in ascending order, and just those that
  // occur in the diagrams.
  std::set<int> owners;
  bool unknown_owner = false;
  for (const Position& p : positions) {
    for (const Node& node : p.nodes) {
      if (node.has_owner && node.owner >= 1 && node.owner <= 11) {
        owners.insert(node.owner);
      } else {
        unknown_owner = true;
      }
    }
  }
  for (int owner : owners) {
    body += " <span class=\"owner-key o" + Num(owner) + "\">player " + Num(owner) + "</span>";
  }
  if (unknown_owner) body += " <span class=\"owner-key o0\">no record or not told</span>";
  body += "</p>\n";
  for (const Position& p : positions) DiagramOf(p, body);
  body += "</section></div>\n<section id=\"decisions\"><h2>Decisions</h2><ol>\n";
  for (const PageDecision* d : shown) DecisionOf(*d, body);
  body += "</ol></section>\n</main>\n";
  RunRecordOf(report.run, player, body);

  // `whose` is made of fixed words and a number; the start time comes from the report and is
  // escaped.
  const std::string title = "Skyhaul: " + whose + ", " + HtmlEscape(report.run.started);
  const std::string_view page = kPictureTemplate;
  // The marks are looked for in the template alone, so the same text inside a report cannot be
  // taken for one. Both have to be in the template, the title's first, as the piece between them
  // is measured from one to the other.
  const size_t title_at = page.find(kTitleMark);
  const size_t body_at = page.find(kBodyMark);
  Result<std::string> made;
  // Slightly more than needed, since the marks themselves are dropped; it saves growing the string
  // step by step.
  made.value.reserve(page.size() + body.size() + title.size());
  made.value.append(page.substr(0, title_at));
  made.value += title;
  made.value.append(
      page.substr(title_at + kTitleMark.size(), body_at - title_at - kTitleMark.size()));
  made.value += body;
  made.value.append(page.substr(body_at + kBodyMark.size()));
  return made;
}
