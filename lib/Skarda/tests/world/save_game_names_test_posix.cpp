// POSIX file names are bytes: save folders whose names are no UTF-8, which Windows cannot hold.
#include <skarda/save_game.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/save_folder.h>

#include <gtest/gtest.h>

namespace {
using namespace skarda;
using namespace skarda_kit;
namespace fs = std::filesystem;

// Looks up raw byte names in a set of paths, then loads a folder on disk that holds such a name.
// Bytes beyond ASCII have to match exactly while ASCII letters still fold, so "\xFF\xFE.sav" finds
// "\xFF\xFE.SAV" but the swapped bytes find nothing.
TEST(SaveGameNames, BytesThatAreNoUtf8CompareAsTheyAre) {
  const fs::path dir             = "/saves/slot";
  const std::set<fs::path> files = {dir / "\xFF\xFE.SAV", dir / "SAVEINFO.SAV"};
  struct Case {
    std::string name;
    std::optional<fs::path> found;
  };
  const Case cases[] = {
      {"\xFF\xFE.sav", dir / "\xFF\xFE.SAV"},
      {"\xFF\xFE.SAV", dir / "\xFF\xFE.SAV"},
      {"\xFE\xFF.SAV", std::nullopt},
      {"saveinfo.sav", dir / "SAVEINFO.SAV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_file_matching(files, c.name), c.found);
  }
}

TEST(SaveGameNames, AFolderHoldingANameThatIsNoUtf8Loads) {
  HostFolder folder;
  write_save_folder(folder, "", SaveFixture{});
  // Sits beside the save's own files, so the search for those has to get past this name.
  folder.file("\xFF\xFE\xFD", "x");
  SaveGame save(GameVersion::MORRAK_2);
  EXPECT_NO_THROW(save.load(folder.path()));
  EXPECT_EQ(save.metadata.title, "My save");
}
}  // namespace
