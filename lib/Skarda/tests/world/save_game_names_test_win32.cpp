// Windows file names are UTF-16 and may hold an unpaired surrogate, which has no UTF-8 form: a save
// folder holding such a name still loads.
#include <skarda/save_game.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/save_folder.h>

#include <gtest/gtest.h>

#include <fstream>

namespace {
using namespace skarda;
using namespace skarda_kit;
namespace fs = std::filesystem;

const std::wstring lone_surrogate = {wchar_t(0xD800), L'.', L'S', L'A', L'V'};

TEST(SaveGameNames, ANameWithoutUtf8FormMatchesNothing) {
  const fs::path dir             = L"C:\\saves\\slot";
  const std::set<fs::path> files = {dir / lone_surrogate, dir / L"SAVEINFO.SAV"};
  EXPECT_EQ(find_file_matching(files, "SAVEINFO.SAV"), dir / L"SAVEINFO.SAV");
  EXPECT_EQ(find_file_matching(files, "\xED\xA0\x80.SAV"), std::nullopt);
}

TEST(SaveGameNames, AFolderHoldingANameWithoutUtf8FormLoads) {
  HostFolder folder;
  write_save_folder(folder, "", SaveFixture{});
  {
    std::ofstream out(folder.path() / lone_surrogate, std::ios::binary);
    out << "x";
    if (!out) GTEST_SKIP() << "this system keeps no file name with an unpaired surrogate";
  }
  SaveGame save(GameVersion::MORRAK_2);
  EXPECT_NO_THROW(save.load(folder.path()));
  EXPECT_EQ(save.metadata.title, "My save");
}
}  // namespace
