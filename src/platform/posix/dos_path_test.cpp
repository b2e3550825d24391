#include "dos_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// A directory tree given as a map from host directory ("" the current one,
// otherwise ending in '/') to its entries; it counts what was listed.
class FakeTree final : public HostEntries {
 public:
  explicit FakeTree(std::map<std::string, std::vector<std::string>> dirs,
                    std::set<std::string> unlistable = {})
      : dirs_(std::move(dirs)), unlistable_(std::move(unlistable)) {}

  bool Exists(const std::string& path) override {
    ++probes;
    if (path.empty() || dirs_.count(path) != 0) return true;
    if (path.back() == '/') return false;  // only a directory is found with a '/'
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto it = dirs_.find(dir);
    return it != dirs_.end() &&
           std::find(it->second.begin(), it->second.end(), name) != it->second.end();
  }

  const std::vector<std::string>* Names(const std::string& dir) override {
    listed.push_back(dir);
    auto it = dirs_.find(dir);
    if (it == dirs_.end() || unlistable_.count(dir) != 0) return nullptr;
    return &it->second;
  }

  std::vector<std::string> listed;
  int probes = 0;  // calls of Exists

 private:
  std::map<std::string, std::vector<std::string>> dirs_;
  std::set<std::string> unlistable_;
};

using Listed = std::vector<std::string>;

TEST(MapDosDirectory, TriesEachNameAsTypedBeforeIgnoringCase) {
  struct Case {
    const char* dos;
    const char* host;
    Listed listed;
  };
  const Case cases[] = {
      // Two games whose names differ only in case: the one typed is the one used.
      {"Game1\\", "Game1/", {}},
      {"game1\\", "game1/", {}},
      {"GAME1\\", "game1/", {}},  // the lower-cased form, which needs no listing
      {"Game2\\", "Game2/", {}},
      {"GAME2\\", "GAME2/", {}},
      {"game2\\", "GAME2/", {""}},  // the first in byte order
      {"gAmE3/Sub/", "Game3/sub/", {""}},
      {"Game3\\SUB\\", "Game3/sub/", {}},
      {"Game3\\SUb\\", "Game3/sub/", {}},
      {"home\\Host\\", "home/Host/", {}},
      {"home\\HOST\\", "home/host/", {}},
      // Nothing below a missing directory is looked up.
      {"missing\\deeper\\", "missing/deeper/", {""}},
      {".\\game3\\..\\", "./Game3/../", {"./"}},
      {"", "", {}},
      {"\\", "/", {}},
      {"/Srv//Priv\\GAME\\", "/srv/Priv/Game/", {"/srv/Priv/"}},
  };
  for (const Case& c : cases) {
    FakeTree tree({
        {"", {"Game1", "game1", "GAME2", "Game2", "Game3", "home"}},
        {"./", {"Game1", "game1", "GAME2", "Game2", "Game3", "home"}},
        {"Game1/", {}},
        {"game1/", {}},
        {"GAME2/", {}},
        {"Game2/", {}},
        {"Game3/", {"sub"}},
        {"Game3/sub/", {}},
        {"home/", {"Host", "host"}},
        {"home/host/", {}},
        {"home/Host/", {}},
        {"/", {"srv"}},
        {"/srv/", {"Priv"}},
        {"/srv/Priv/", {"Game"}},
        {"/srv/Priv/Game/", {}},
    });
    EXPECT_EQ(MapDosDirectory(c.dos, tree), c.host) << c.dos;
    EXPECT_EQ(tree.listed, c.listed) << c.dos;
  }
}

TEST(MapDosDirectory, ADirectoryThatExistsAsTypedTakesOneLook) {
  FakeTree tree(
      {{"/", {"srv"}}, {"/srv/", {"Priv"}}, {"/srv/Priv/", {"Game"}}, {"/srv/Priv/Game/", {}}});
  EXPECT_EQ(MapDosDirectory("\\srv\\Priv\\Game\\", tree), "/srv/Priv/Game/");
  EXPECT_EQ(tree.probes, 1);
  EXPECT_TRUE(tree.listed.empty());
}

TEST(MapDosDirectory, ADirectoryThatMayBeSearchedButNotListed) {
  // Mode 0711: its entries can be reached by name, but not read.
  FakeTree tree({{"/", {"srv"}},
                 {"/srv/", {"Priv"}},
                 {"/srv/Priv/", {"Game", "game2"}},
                 {"/srv/Priv/Game/", {"ship.hst"}},
                 {"/srv/Priv/game2/", {}}},
                {"/srv/Priv/"});
  EXPECT_EQ(MapDosDirectory("/srv/Priv/Game/", tree), "/srv/Priv/Game/");
  EXPECT_EQ(FindEntry("/srv/Priv/Game/", "ship.hst", tree), "/srv/Priv/Game/ship.hst");
  // A part in capitals is found there by its lower-cased form.
  EXPECT_EQ(MapDosDirectory("/srv/Priv/GAME2/", tree), "/srv/Priv/game2/");
  EXPECT_TRUE(tree.listed.empty());
  // One in another case still needs the listing it cannot have, and is kept.
  EXPECT_EQ(MapDosDirectory("/SRV/Priv/GAME/", tree), "/srv/Priv/GAME/");
  EXPECT_TRUE(tree.listed == Listed({"/srv/Priv/"}));
}

TEST(MapDosDirectory, OnlyALetterAndAColonAtTheStartIsADrive) {
  struct Case {
    const char* dos;
    const char* host;
  };
  const Case cases[] = {
      {"x:b\\", "x:b/"},  // a directory of that very name is no drive and a path
      {"X:b\\", "b/"},    // that name as typed is absent: drive X
      {"y:b\\", "b/"},
      {"y:B\\", "b/"},
      {"1:b\\", "1:b/"},
      {"2:b\\", "2:b/"},  // no drive, and no such directory
      {"c:", ""},
      {"c:\\", "/"},
      {"C:\\SRV\\", "/srv/"},
      {"c:srv\\", "srv/"},
      {"x:", ""},
      {"x:\\srv\\", "/srv/"},
      {"b:x:b\\", "x:b/"},
      {"::b\\", "::b/"},
      {"w:b\\", "b/"},  // a file of that name is no directory: drive w
  };
  for (const Case& c : cases) {
    FakeTree tree({
        {"", {"x:b", "w:b", "b", "1:b", "srv"}},
        {"x:b/", {}},
        {"b/", {}},
        {"1:b/", {}},
        {"srv/", {}},
        {"/", {"srv"}},
        {"/srv/", {}},
    });
    EXPECT_EQ(MapDosDirectory(c.dos, tree), c.host) << c.dos;
  }
}

TEST(FindEntry, AFileNameAsGivenFirstThenIgnoringCase) {
  FakeTree tree({
      {"", {"SHIP.HST", "Skyhaul.log"}},
      {"a/", {"Ship.Hst", "SHIP.HST", "skyhaul.log", "SKYHAUL.LOG"}},
      {"b/", {"ship.hst", "SHIP.HST"}},
  });
  EXPECT_EQ(FindEntry("", "ship.hst", tree), "SHIP.HST");
  EXPECT_EQ(FindEntry("", "Skyhaul.log", tree), "Skyhaul.log");
  EXPECT_EQ(FindEntry("a/", "ship.hst", tree), "a/SHIP.HST");        // first in byte order
  EXPECT_EQ(FindEntry("a/", "Skyhaul.log", tree), "a/SKYHAUL.LOG");  // not its lower case
  EXPECT_EQ(FindEntry("b/", "ship.hst", tree), "b/ship.hst");
  EXPECT_EQ(FindEntry("c/", "ship.hst", tree), "c/ship.hst");
  EXPECT_TRUE(tree.listed == Listed({"", "a/", "a/", "c/"}));
}

}  // namespace
