// The folder scan over what only a POSIX folder holds side by side: names that differ in case
// only, a named pipe and a link that loops back to its parent.
#include "gamegpu.h"

#include <skarda_kit/host_folder.h>

#include <Vantor/utility/textcodec.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using Archive = Resources::Archive;

std::u16string u16(std::string_view s) {
  return Vantor::TextCodec::toUtf16(s);
}
std::string u8(std::u16string_view s) {
  return Vantor::TextCodec::toUtf8(s);
}

// Names relative to the root, in scan order.
std::vector<std::string> relNames(const std::vector<Archive>& arch, const std::u16string& root) {
  std::vector<std::string> out;
  for (auto& a : arch) out.push_back(u8(a.name.substr(root.size())));
  return out;
}

TEST(ResourcesScan, KeepsFilesInNameOrderSkipsEmptyPipesNxDotsAndLinkLoops) {
  skarda_kit::HostFolder host;
  host.file("Data/b.vdf", "bb")
      .file("Data/a.vdf", "aa")
      .file("Data/empty.vdf", "")
      .file("Data/readme.txt", "0123456789")
      .file("Data/z.mod", "zz")
      .file("Data/Z.MOD", "ZZ")
      .file("Data/x.NX.y/hidden.vdf", "hh")
      .file("Data/x.nx.y/shown.vdf", "ss")
      .file("Data/sub/d.vdf", "dd")
      .link("Data/sub/loop", "..");
  ASSERT_EQ(::mkfifo((host / "Data/pipe.vdf").c_str(), 0600), 0);
  const std::u16string root = u16(host.path().string() + "/Data/");
  std::vector<Archive> arch;
  Resources::detectVdf(arch, root);

  // Bytewise order: upper case before lower case; a folder's files take the next numbers.
  EXPECT_EQ(relNames(arch, root), (std::vector<std::string>{"Z.MOD", "a.vdf", "b.vdf", "readme.txt",
                                                            "sub/d.vdf", "x.nx.y/shown.vdf", "z.mod"}));
  for (size_t i = 0; i < arch.size(); ++i) EXPECT_EQ(arch[i].ord, i) << u8(arch[i].name);
  const auto isMod = [&](std::string_view n) {
    for (auto& a : arch)
      if (u8(a.name).ends_with(n)) return a.isMod;
    return false;
  };
  EXPECT_TRUE(isMod("/z.mod"));
  EXPECT_FALSE(isMod("/Z.MOD"));
  EXPECT_FALSE(isMod("/a.vdf"));
}

}  // namespace
