/*
 * Checks the parts of InstallDetect that depend on a POSIX system: folder names must match in
 * case, and the default roots come from the home folder, the Wine prefix and a folder of the
 * user's own. The environment is passed in as a struct, so the tests never alter the real one.
 */
#include "utils/installdetect.h"

#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

namespace {

using Root = InstallDetect::Root;

std::u16string u16(const std::string& s) {
  return std::u16string(s.begin(), s.end());
}

// Windows finds a folder by its name in any case; Linux only as spelled.
TEST(InstallDetect, OtherCaseIsNotTried) {
  skarda_kit::HostFolder h;
  h.dir("pf/steam/steamapps/common/morrak ii").dir("pf/veldhaven interactive/morrak ii");
  InstallDetect detect({{Root::ProgramFiles, u16(h.path().string() + "/pf")}});
  EXPECT_EQ(detect.detectQ2(), u"");
}

TEST(InstallDetect, DefaultRootsInProbingOrder) {
  skarda_kit::HostFolder h;
  const std::string home = h.path().string();
  // The second entry names the Steam folder the list was found in, which must not appear twice
  // among the roots. The first one follows directly after that folder.
  h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games\"\n\t}\n"
         "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
             home + "/.local/share/Steam\"\n\t}\n}\n");
  InstallDetect::Environment env{home, "", "/opt/own"};
  const auto roots = InstallDetect::defaultRoots(env);
  std::vector<std::pair<Root::Kind, std::u16string>> got;
  for (auto& r : roots) got.emplace_back(r.kind, r.folder);
  const std::vector<std::pair<Root::Kind, std::u16string>> expected = {
      {Root::ProgramFiles, u"/opt/own"},
      {Root::SteamLibrary, u16(home + "/.local/share/Steam")},
      {Root::SteamLibrary, u"/mnt/games"},
      {Root::SteamLibrary, u16(home + "/.steam/steam")},
      {Root::ProgramFiles, u16(home + "/.wine/drive_c/Program Files")},
      {Root::ProgramFiles, u16(home + "/.wine/drive_c/Program Files (x86)")},
  };
  EXPECT_EQ(got, expected);

  // With a prefix given, the Wine roots move from home/.wine to that prefix, and its trailing
  // slash must not be doubled.
  env             = {home, "/prefix/", ""};
  const auto wine = InstallDetect::defaultRoots(env);
  // The Wine roots come last, so they are counted from the end; the size check keeps the index
  // from wrapping below zero.
  ASSERT_GE(wine.size(), 2u);
  EXPECT_EQ(wine[wine.size() - 2].folder, u"/prefix/drive_c/Program Files");
  EXPECT_EQ(wine.back().folder, u"/prefix/drive_c/Program Files (x86)");
  EXPECT_TRUE(InstallDetect::defaultRoots({}).empty());
}

}  // namespace
