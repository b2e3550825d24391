#include "dos_path.h"

#include <gtest/gtest.h>

#include <map>

#include "native_platform.h"
#include "tools/test_files.h"

namespace {

// A directory tree given as a map from host directory to its entries.
DirectoryLister ListerOf(const std::map<std::string, std::vector<std::string>>& tree) {
  return [tree](const std::string& dir, std::vector<std::string>& names) {
    auto it = tree.find(dir);
    if (it == tree.end()) return false;
    names = it->second;
    return true;
  };
}

TEST(MapDosPath, DrivesSeparatorsAndCase) {
  DirectoryLister list = ListerOf({
      {"", {"Game1", "SHIP.HST", "game2", "Game2"}},
      {"/", {"Home", "home", "games"}},
      {"/home/", {"Host"}},
      {"/home/Host/", {"Game1"}},
      {"/home/Host/Game1/", {"Ship.Hst", "SHIP.HST"}},
      {"Game1/", {"hullspec.dat"}},
      {"./", {"Game1"}},
  });
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"ship.hst", "SHIP.HST"},
      {"c:ship.hst", "SHIP.HST"},
      {"c:\\home\\host\\game1\\ship.hst", "/home/Host/Game1/SHIP.HST"},  // first in byte order
      {"/home/host/game1/Ship.Hst", "/home/Host/Game1/Ship.Hst"},        // exact first
      {"game1\\hullspec.dat", "Game1/hullspec.dat"},
      {"game2\\x", "game2/x"},
      {"GAME2\\x", "Game2/x"},
      {".\\game1\\..\\ship.hst", "./Game1/../ship.hst"},
      {"missing\\ship.hst", "missing/ship.hst"},
      {"c:\\games\\", "/games/"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapDosPath(c.dos, list), c.host) << c.dos;
  EXPECT_EQ(MapDosDirectory("c:", list), "");
  EXPECT_EQ(MapDosDirectory("c:\\", list), "/");
  EXPECT_EQ(MapDosDirectory("", list), "");
  EXPECT_EQ(MapDosDirectory("..\\", list), "../");
}

TEST(PosixFileSystem, FindsFilesWhateverTheirCase) {
  ScratchDir dir;
  ASSERT_TRUE(MakeDirectory(dir / "Game1"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SHIP.HST", "abc"));
  ASSERT_TRUE(WriteFileText(dir / "Game1/SKYHAUL.LOG", "old"));
  PosixFileSystem files;
  std::string dos_dir = dir.path() + "\\game1\\";
  FileHandle ship = files.OpenExisting(dos_dir + "ship.hst");
  ASSERT_NE(ship, kNoFile);
  EXPECT_TRUE(files.Close(ship));
  // The log replaces the file of its name in any case.
  FileHandle log = files.CreateText(dos_dir, "Skyhaul.log");
  ASSERT_NE(log, kNoFile);
  EXPECT_TRUE(files.Close(log));
  EXPECT_EQ(ReadFileText(dir / "Game1/SKYHAUL.LOG"), "");
  EXPECT_FALSE(FileExists(dir / "Game1/Skyhaul.log"));
  // A directory of that name is no file.
  ASSERT_TRUE(MakeDirectory(dir / "Game1/hullspec.dat"));
  EXPECT_EQ(files.OpenExisting(dos_dir + "hullspec.dat"), kNoFile);
}

}  // namespace
