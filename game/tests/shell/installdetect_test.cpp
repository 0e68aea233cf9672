/*
 * Checks how InstallDetect chooses the game's folder from a list of roots and how SteamLibraries
 * reads library folders out of Steam's text file. The detection tests build real folders under a
 * temporary HostFolder and pass their paths as roots, so the machine's own installs play no part.
 * The parser tests work on strings, and the last one reads from disk to cover the failures of
 * read().
 */
#include "utils/installdetect.h"
#include "utils/steamlibraries.h"

#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

namespace {

using Root = InstallDetect::Root;

// Widens byte by byte, which is right for ASCII only; a temporary path with other characters would
// come out wrong.
std::u16string u16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

const std::string kStore     = "/Steam/steamapps/common/Morrak II";
const std::string kPublisher = "/Veldhaven Interactive/Morrak II";

TEST(InstallDetect, FirstCandidateThatExistsSpelledAsTried) {
  struct Case {
    const char* name;
    std::vector<std::string> dirs;  // below the temp folder
    std::string expected;           // relative; empty for none
  } cases[] = {
      {"nothing", {"pf", "pf86"}, ""},
      {"store layout in the 64-bit folder", {"pf" + kStore}, "pf" + kStore + "/"},
      {"publisher layout", {"pf" + kPublisher}, "pf" + kPublisher + "/"},
      {"store before publisher", {"pf" + kStore, "pf" + kPublisher}, "pf" + kStore + "/"},
      {"64-bit before 32-bit", {"pf86" + kStore, "pf" + kPublisher}, "pf" + kPublisher + "/"},
      {"32-bit when 64-bit has none", {"pf", "pf86" + kStore}, "pf86" + kStore + "/"},
  };
  for (auto& c : cases) {
    skarda_kit::HostFolder h;
    for (auto& d : c.dirs) h.dir(d);
    const std::string base = h.path().string() + "/";
    // The order of roots outranks the order of layouts: with the store layout in pf86 and the
    // publisher's in pf, the result lies in pf.
    InstallDetect detect({{Root::ProgramFiles, u16(base + "pf")}, {Root::ProgramFiles, u16(base + "pf86")}});
    EXPECT_EQ(detect.detectQ2(), c.expected.empty() ? u"" : u16(base + c.expected)) << c.name;
  }
}

TEST(InstallDetect, EmptyRootsAndSteamLibraries) {
  skarda_kit::HostFolder h;
  h.dir("lib/steamapps/common/Morrak II").dir("pf" + kStore);
  const std::string base = h.path().string() + "/";
  // Both lib and pf hold a copy, so lib wins by standing earlier in the list; the empty roots
  // before it must yield nothing.
  InstallDetect detect({{Root::ProgramFiles, u""},
                        {Root::SteamLibrary, u""},
                        {Root::SteamLibrary, u16(base + "lib")},
                        {Root::ProgramFiles, u16(base + "pf")}});
  EXPECT_EQ(detect.detectQ2(), u16(base + "lib/steamapps/common/Morrak II/"));
  EXPECT_EQ(InstallDetect(std::vector<Root>{}).detectQ2(), u"");
}

// In the fourth case each line fails for its own reason: another key, no value, an empty value, an
// unclosed quote, a capitalised key and a key without quotes.
TEST(SteamLibraries, TakesPathLinesAndPassesOverTheRest) {
  struct Case {
    const char* text;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"\"path\" \"/a\"\n\t\t\"path\"\t\t\"/b c\"\r\n", {"/a", "/b c"}},
      {"\"path\" \"C:\\\\Games\\\\Steam\"", {"C:\\Games\\Steam"}},
      {"\"label\" \"/x\"\n\"path\"\n\"path\" \"\"\n\"path\" \"/open\n\"PATH\" \"/case\"\npath \"/bare\"", {}},
      {"\"path\" \"/first\" \"/second\"", {"/first"}},
  };
  for (auto& c : cases) EXPECT_EQ(SteamLibraries::parse(c.text), c.expected) << c.text;
}

TEST(SteamLibraries, BoundsTheFoldersTaken) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "\"path\" \"/lib" + std::to_string(i) + "\"\n";
  const auto folders = SteamLibraries::parse(text);
  // Asserted first, because back() needs a non-empty list. Counting starts at 0, so a last entry
  // of kMaxFolders - 1 shows that the first folders are the ones kept.
  ASSERT_EQ(folders.size(), SteamLibraries::kMaxFolders);
  EXPECT_EQ(folders.back(), "/lib" + std::to_string(SteamLibraries::kMaxFolders - 1));
}

TEST(SteamLibraries, UnreadableOrOversizedFileGivesNone) {
  skarda_kit::HostFolder h;
  // The blanks alone fill the allowed size, so the valid entry after them takes the file over it;
  // a reader without the limit would return /x.
  h.file("big.vdf", std::string(SteamLibraries::kMaxFileSize, ' ') + "\"path\" \"/x\"").dir("folder.vdf");
  EXPECT_TRUE(SteamLibraries::read((h / "big.vdf").string()).empty());
  EXPECT_TRUE(SteamLibraries::read((h / "folder.vdf").string()).empty());
  EXPECT_TRUE(SteamLibraries::read((h / "missing.vdf").string()).empty());
}

}  // namespace
