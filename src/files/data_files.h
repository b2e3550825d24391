// Finding, reading and writing the game's files. Both are searched for in the
// match directory, then the game directory, then the current directory; a
// file that may not be written counts as absent in that place, though only
// the save opens one for writing.
// Every failure is returned as a Status whose code is the exit code of a run
// that ends with it (10 to 18, files/exit_codes.h); none of these ends the
// run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/exit_codes.h"
#include "files/fingerprint.h"
#include "files/game_files.h"
#include "files/records.h"
#include "platform/platform.h"

// The first two places searched, each empty or ending in '\' or ':', as the
// user typed them: the file system tries a name as typed before it matches
// it without regard to case.
struct SearchPlaces {
  std::string_view MatchDir;
  std::string_view GameDir;
};

// Opens the first `name` of the three places for `mode`, positioned at
// `position`. `tried` gets why each place that did not serve did not; where
// none did, the Status is the first place's, with every place tried in
// `places`, and no code: the caller knows what the file was for. `positioned`
// tells whether the positioning worked; the caller reports a failure with its
// next read or write.
Result<FileHandle> OpenDataFile(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                                std::string_view name, OpenMode mode, uint16_t position,
                                Status& positioned, std::vector<Status>& tried);

// Where the game's files were found, and the bytes of ship.hst around its
// records: what a report tells of the files a run read.
struct GameFileFacts {
  bool paths = true;      // whether the paths are asked for, or only the frame
  std::string ship_path;  // absolute
  std::string hull_path;
  ShipFileFrame frame;
  bool framed = false;  // the frame is ship.hst's as the load read it
};

// A place that held one of the game's files that the search passed over (one
// that may not be written, or no regular file) for one found after it.
struct PassedOver {
  std::string_view name;  // kShipFileName or kHullFileName
  Status why;             // the file passed over, and why
  std::string taken;      // the absolute path of the file taken instead
};

// Reads ship.hst into the ship table and hullspec.dat into the hull table.
// The ship table's count is 999 when ship.hst holds 999 records, else 500.
// With `facts`, also what they hold (their paths only where `facts->paths`). 10, 11 or 17 for
// ship.hst, 13, 14 or 18 for hullspec.dat; on a failure the tables may be partly filled. A file
// found nowhere has the places it was looked for (kOpenShipFile and
// kOpenHullFile), one too short says its length (kTooShort). With
// `passed_over`, also every place passed over for a file found after it.
Status LoadGameFiles(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                     GameTables& game, GameFileFacts* facts = nullptr,
                     std::vector<PassedOver>* passed_over = nullptr);

// Reads ship.hst alone, as LoadGameFiles does, for what needs no hulls (an
// undo): hullspec.dat is neither looked for nor opened. 10, 11 or 17.
Status LoadShipFile(GameFiles& game_files, OpenFiles& files, const SearchPlaces& places,
                    ShipTable& ships, GameFileFacts* facts = nullptr,
                    std::vector<PassedOver>* passed_over = nullptr);

// Writes the ship table into ship.hst (the first place where it opens now),
// keeping its head and whatever follows the records. The new contents go to a
// file beside ship.hst that replaces it in one step, with the old file's
// owner, mode and attributes, so ship.hst is either untouched or wholly new.
// Where the place takes no such file (no file can be made there, the file has
// several names, a rename, the space for a copy or an owner is refused), the
// records are written in place. Replacements that killed runs left beside
// ship.hst go first. Written in place, the records are checked against the
// file-size limit first, and nothing ends the process while they are
// written (`guard`). 10, 11, 12 or 17 on a failure; 12 with kSizeLimit for
// records the limit would cut short.
//
// With `before_change`, what must be in place before the new records can be
// seen under ship.hst's name: it is asked once, after every step that can
// fail with ship.hst untouched and just before the rename or the first write
// into ship.hst where it stands. Where it says no, the save stops there with
// ship.hst untouched, and its Status is kHeldBack, with no code: the caller
// knows why. With `frame`, the head and tail the load read are written around
// the records, as the report's fingerprint of the saved file has them, rather
// than read again.
class BeforeShipFileChange {
 public:
  virtual ~BeforeShipFileChange() = default;
  virtual bool Ready() = 0;
};
Status SaveShipFile(GameFiles& game_files, OpenFiles& files, RewriteGuard& guard,
                    const SearchPlaces& places, const ShipTable& ships,
                    BeforeShipFileChange* before_change = nullptr,
                    const ShipFileFrame* frame = nullptr);
