#include "run/report.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>

#include "files/game_files.h"
#include "platform/temporary_names.h"
#include "run/messages.h"
#include "run/report_fields.h"
#include "run/utf8.h"

namespace {

bool IsGameFileName(std::string_view name) {
  // Windows drops trailing dots and blanks from a name.
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  const std::string lower = ToLowerAscii(std::string(name));
  for (std::string_view game_file : {kShipFileName, kHullFileName, kLogFileName}) {
    if (lower == ToLowerAscii(std::string(game_file))) return true;
  }
  // The next run would take a report of a temporary file's name for the
  // remains of a killed run.
  return IsTemporaryName(lower);
}

// Whether the last name of `path` is that of a file the game is made of, or
// of a run's temporary file, in any case: a report there would take its
// place, or be read for it by the next run. Each piece between colons
// counts, since on Windows a colon follows a drive and leads to a stream of
// a file ("ship.hst::$DATA").
bool NamesAGameFile(std::string_view path) {
  // Both separators count on every platform, so "old\ship.hst" is refused even where a backslash
  // is an ordinary character.
  const size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  for (size_t colon = name.find(':'); colon != std::string_view::npos; colon = name.find(':')) {
    if (IsGameFileName(name.substr(0, colon))) return true;
    // For "c:ship.hst" the piece "c" is passed over and dropped with its colon; the rest,
    // "ship.hst", is tested after the loop.
    name.remove_prefix(colon + 1);
  }
  return IsGameFileName(name);
}

}  // namespace

namespace {

// Calls `add` with the owner of each ship a decision concerns: the first
// ship, whose order it is, and each ship whose record it changed, as often as
// it is met.
template <typename Add>
void ForEachOwner(const Decision& d, Add add) {
  auto add_owner_of = [&](int16_t ship) {
    for (const NamedShip& named : d.ships) {
      if (named.number == ship && named.has_record) {
        add(named.owner);
        return;
      }
    }
  };
  if (!d.ships.empty()) add_owner_of(d.ships.front().number);
  for (const FieldChange& change : d.changes) add_owner_of(change.ship);
}

// Owners of a game are its players, 1 to 11 (0 for none): those below this
// are gathered as the bits of one word, in order and each once by
// themselves. A record may hold any other number, which takes the longer way.
constexpr int kOwnersAsBits = 64;
bool IsOwnerAsBit(int16_t owner) { return owner >= 0 && owner < kOwnersAsBits; }

}  // namespace

size_t CollectPlayers(const Decision& d, int16_t* players) {
  uint64_t as_bits = 0;
  size_t others = 0;  // the other owners, ascending and each once, in `players`
  ForEachOwner(d, [&](int16_t owner) {
    if (IsOwnerAsBit(owner)) {
      as_bits |= uint64_t{1} << owner;
      return;
    }
    int16_t* const end = players + others;
    int16_t* const at = std::lower_bound(players, end, owner);
    if (at != end && *at == owner) return;
    std::move_backward(at, end, end + 1);
    *at = owner;
    ++others;
  });
  // The bits go between the negative owners and those above them.
  const int16_t* const negative_end = std::lower_bound(players, players + others, int16_t{0});
  const auto negative = static_cast<size_t>(negative_end - players);
  const auto bits = static_cast<size_t>(std::popcount(as_bits));
  std::move_backward(players + negative, players + others, players + others + bits);
  int16_t* at = players + negative;
  for (uint64_t left = as_bits; left != 0; left &= left - 1) {
    *at++ = static_cast<int16_t>(std::countr_zero(left));
  }
  return others + bits;
}

namespace {

// "00" to "99", for writing an integer two digits at a time.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// A piece of a line that depends on one small value (a kind, a reason, a
// field), made once from the names the report gives them. Its bytes are
// copied whole, the room of `text` at once, and only `size` of them kept:
// a copy of a size known as the program is built needs no call and no
// loop.
struct LinePiece {
  std::array<char, 32> text{};
  uint8_t size = 0;
  bool whole = true;  // false where a name is too long for the room
};

LinePiece MakePiece(std::initializer_list<std::string_view> parts) {
  LinePiece piece;
  for (std::string_view part : parts) {
    if (part.size() > piece.text.size() - piece.size) {
      piece.whole = false;
      return piece;
    }
    std::memcpy(piece.text.data() + piece.size, part.data(), part.size());
    piece.size = static_cast<uint8_t>(piece.size + part.size());
  }
  return piece;
}

constexpr size_t kKinds = static_cast<size_t>(DecisionKind::kRingRemaining) + 1;
constexpr size_t kReasons = static_cast<size_t>(RejectReason::kNonPresent) + 1;
constexpr size_t kFieldValues = static_cast<size_t>(ShipField::Neutronium) + 1;

// ,"kind":"NAME" of each kind, ,"reason":"NAME" of each reason, and
// ,"field":"NAME","before": of each field, made the first time a report
// is.
struct LinePieces {
  std::array<LinePiece, kKinds> kinds;
  std::array<LinePiece, kReasons> reasons;
  std::array<LinePiece, kFieldValues> fields;
};

const LinePieces& TheLinePieces() {
  static const LinePieces kPieces = [] {
    LinePieces pieces;
    for (size_t i = 0; i < kKinds; ++i) {
      pieces.kinds[i] = MakePiece({kJoined<",\"", kFieldKind, "\":\"">,
                                   DecisionKindName(static_cast<DecisionKind>(i)), "\""});
    }
    for (size_t i = 0; i < kReasons; ++i) {
      pieces.reasons[i] = MakePiece({kJoined<",\"", kFieldReason, "\":\"">,
                                     RejectReasonName(static_cast<RejectReason>(i)), "\""});
    }
    for (size_t i = 0; i < kFieldValues; ++i) {
      pieces.fields[i] =
          MakePiece({kJoined<",\"", kFieldField, "\":\"">, ShipFieldName(static_cast<ShipField>(i)),
                     kJoined<"\",\"", kFieldBefore, "\":">});
    }
    return pieces;
  }();
  return kPieces;
}

// The piece of `value` in `pieces`, or null where there is none.
template <typename Value, size_t N>
const LinePiece* PieceOf(const std::array<LinePiece, N>& pieces, Value value) {
  const auto index = static_cast<size_t>(value);
  return index < N && pieces[index].whole ? &pieces[index] : nullptr;
}

// The decisions' lines are most of a report, made once each: a line is
// written into room made for it beforehand, the longest each piece can be,
// so that nothing is checked or moved while it is written.
class LineCursor {
 public:
  explicit LineCursor(char* at) : at_(at) {}
  template <size_t N>
  void Put(const char (&text)[N]) {
    std::memcpy(at_, text, N - 1);
    at_ += N - 1;
  }
  // The pieces, joined as the program is built.
  template <FixedText... Pieces>
  void Put() {
    constexpr auto kText = kJoined<Pieces...>;
    std::memcpy(at_, kText.chars, kText.kSize);
    at_ += kText.kSize;
  }
  void Put(const char* text) { Put(std::string_view(text)); }
  void Put(std::string_view text) {
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void Put(char c) { *at_++ = c; }
  void Put(const LinePiece& piece) {
    std::memcpy(at_, piece.text.data(), piece.text.size());
    at_ += piece.size;
  }
  // Two digits at a time, from the last; the numbers of a line are a
  // record's fields, of five digits at most.
  void Int(int value) {
    if (value < 0) *at_++ = '-';
    uint32_t left = value < 0 ? 0U - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    const int digits = left < 10 ? 1 : left < 100 ? 2 : left < 1000 ? 3 : left < 10000 ? 4 : 5;
    if (left >= 100000) {
      at_ = std::to_chars(at_, at_ + 10, left).ptr;
      return;
    }
    char* const end = at_ + digits;
    char* at = end;
    while (left >= 100) {
      at -= 2;
      std::memcpy(at, kDigitPairs.data() + size_t{2} * (left % 100), 2);
      left /= 100;
    }
    if (left >= 10) {
      std::memcpy(at - 2, kDigitPairs.data() + size_t{2} * left, 2);
    } else {
      at[-1] = static_cast<char>('0' + left);
    }
    at_ = end;
  }
  void Strength(StrengthValue value) {
    // A strength is a few thousand; one beyond an int is written digit by
    // digit.
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
      Int(static_cast<int>(value));
      return;
    }
    char digits[48];
    char* start = digits + sizeof digits;
    const bool negative = value < 0;
    do {
      const int digit = static_cast<int>(value % 10);
      *--start = static_cast<char>('0' + (negative ? -digit : digit));
      value /= 10;
    } while (value != 0);
    if (negative) *--start = '-';
    Put(std::string_view(start, static_cast<size_t>(digits + sizeof digits - start)));
  }
  // `text` as a JSON string: six bytes at most for each of its bytes. Eight
  // bytes of which none needs escaping, as nearly all are, are copied at once.
  void JsonText(std::string_view text) {
    Put('"');
    const char* from = text.data();
    const char* const end = from + text.size();
    while (from != end) {
      if (end - from >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, from, 8);
        if (!AnyNeedsEscape(word)) {
          std::memcpy(at_, from, 8);
          at_ += 8;
          from += 8;
          continue;
        }
      }
      Escaped(*from++);
    }
    Put('"');
  }
  char* at() const { return at_; }

 private:
  // Whether one of the eight bytes of `word` is a control character, '"' or
  // '\\' (for each, a byte that is zero after a subtraction borrows into its
  // top bit; bytes from 0x80 up never do).
  static bool AnyNeedsEscape(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ULL;
    constexpr uint64_t kTops = 0x8080808080808080ULL;
    const uint64_t quotes = word ^ (kOnes * '"');
    const uint64_t backslashes = word ^ (kOnes * '\\');
    return (((word - kOnes * 0x20) & ~word) | ((quotes - kOnes) & ~quotes) |
            ((backslashes - kOnes) & ~backslashes)) &
           kTops;
  }
  void Escaped(char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      Put('\\');
      Put(c);
    } else if (byte < 0x20) {
      Put("\\u00");
      Put(kHex[byte >> 4]);
      Put(kHex[byte & 0xF]);
    } else {
      Put(c);
    }
  }

  char* at_;
};

// The most bytes a decision's line can take: its fixed part, its text
// escaped, each ship, strength, change and player at their longest, and the
// room a piece copied whole may take beyond its end.
size_t LongestLine(const Decision& d) {
  constexpr size_t kFixed = 320 + sizeof(LinePiece::text);
  constexpr size_t kPerShip = 112;  // number, owner and a strength of 128 bits
  constexpr size_t kPerStrength = 96;
  constexpr size_t kPerChange = 112;
  return kFixed + 6 * d.text.size() + kPerShip * d.ships.size() +
         kPerStrength * d.strengths.size() + kPerChange * d.changes.size();
}

// The line of `d` from `at`, which has room for LongestLine(d) bytes; its end.
char* WriteLine(char* at, const Decision& d) {
  LineCursor line(at);
  line.Put<"{\"", kFieldRecord, "\":\"", kRecordDecision, "\",\"", kFieldLine, "\":">();
  line.JsonText(d.text);
  const LinePieces& pieces = TheLinePieces();
  if (const LinePiece* kind = PieceOf(pieces.kinds, d.kind)) {
    line.Put(*kind);
  } else {
    line.Put<",\"", kFieldKind, "\":\"">();
    line.Put(DecisionKindName(d.kind));
    line.Put('"');
  }
  if (d.kind == DecisionKind::kRejected) {
    if (const LinePiece* reason = PieceOf(pieces.reasons, d.reason)) {
      line.Put(*reason);
    } else {
      line.Put<",\"", kFieldReason, "\":\"">();
      line.Put(RejectReasonName(d.reason));
      line.Put('"');
    }
  }
  line.Put<",\"", kFieldX, "\":">();
  line.Int(d.x);
  line.Put<",\"", kFieldY, "\":">();
  line.Int(d.y);
  const bool strong = IsContestOrRing(d.kind);
  line.Put<",\"", kFieldShips, "\":[">();
  for (size_t i = 0; i < d.ships.size(); ++i) {
    const NamedShip& ship = d.ships[i];
    if (i > 0) line.Put(',');
    line.Put<"{\"", kFieldShip, "\":">();
    line.Int(ship.number);
    line.Put<",\"", kFieldOwner, "\":">();
    if (ship.has_record) {
      line.Int(ship.owner);
    } else {
      line.Put("null");
    }
    if (strong) {
      line.Put<",\"", kFieldStrength, "\":">();
      if (ship.has_strength) {
        line.Strength(ship.strength);
      } else {
        line.Put("null");
      }
    }
    line.Put('}');
  }
  line.Put(']');
  if (!d.strengths.empty()) {
    line.Put<",\"", kFieldStrengths, "\":[">();
    for (size_t i = 0; i < d.strengths.size(); ++i) {
      if (i > 0) line.Put(',');
      line.Put<"{\"", kFieldShip, "\":">();
      line.Int(d.strengths[i].ship);
      line.Put<",\"", kFieldStrength, "\":">();
      line.Strength(d.strengths[i].strength);
      line.Put('}');
    }
    line.Put(']');
  }
  line.Put<",\"", kFieldChanges, "\":[">();
  for (size_t i = 0; i < d.changes.size(); ++i) {
    const FieldChange& change = d.changes[i];
    if (i > 0) line.Put(',');
    line.Put<"{\"", kFieldShip, "\":">();
    line.Int(change.ship);
    if (const LinePiece* field = PieceOf(pieces.fields, change.field)) {
      line.Put(*field);
    } else {
      line.Put<",\"", kFieldField, "\":\"">();
      line.Put(ShipFieldName(change.field));
      line.Put<"\",\"", kFieldBefore, "\":">();
    }
    line.Int(change.before);
    line.Put<",\"", kFieldAfter, "\":">();
    line.Int(change.after);
    line.Put('}');
  }
  line.Put<"],\"", kFieldPlayers, "\":[">();
  uint64_t as_bits = 0;
  bool others = false;
  ForEachOwner(d, [&](int16_t owner) {
    if (IsOwnerAsBit(owner)) {
      as_bits |= uint64_t{1} << owner;
    } else {
      others = true;
    }
  });
  if (!others) {
    for (uint64_t left = as_bits; left != 0; left &= left - 1) {
      if (left != as_bits) line.Put(',');
      line.Int(std::countr_zero(left));
    }
  } else {
    std::vector<int16_t> players(d.changes.size() + 1);
    const size_t count = CollectPlayers(d, players.data());
    for (size_t i = 0; i < count; ++i) {
      if (i > 0) line.Put(',');
      line.Int(players[i]);
    }
  }
  line.Put("]}\n");
  return line.at();
}

}  // namespace

void AppendReportLine(std::string& out, const Decision& d) {
  const size_t longest = LongestLine(d);
  // A line of a few ships, as nearly all are, is made where it is hot in
  // the cache, and copied once to the end of `out`.
  std::array<char, 4096> room;
  if (longest <= room.size()) {
    const char* const end = WriteLine(room.data(), d);
    out.append(room.data(), static_cast<size_t>(end - room.data()));
    return;
  }
  const size_t start = out.size();
  out.resize(start + longest);
  const char* const end = WriteLine(out.data() + start, d);
  out.resize(static_cast<size_t>(end - out.data()));
}

Result<FileHandle> OpenReport(const Platform& platform, const std::string& path) {
  if (path != kReportToStandardOutput && NamesAGameFile(path)) {
    return {kNoFile, Status(FileProblem::kGameFileName, 0, platform.names->AbsolutePath(path))};
  }
  return path == kReportToStandardOutput ? platform.versions->CreateStandardOutputVersion()
                                         : platform.versions->CreateNewVersion(path);
}

Result<FileHandle> PrepareReport(const Platform& platform, const std::string& path,
                                 const std::string& text) {
  Result<FileHandle> report = OpenReport(platform, path);
  const FileHandle file = report.value;
  if (!report.ok()) return report;
  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // It stays open, and its lock held, until it is in place: a closed one
  // would look to another run like the remains of a killed one.
  if (Status written = platform.files->Write(file, bytes); !written.ok()) {
    platform.versions->DiscardNewVersion(file);
    return {kNoFile, std::move(written)};
  }
  platform.files->StartWriteBack(file);
  return report;
}
