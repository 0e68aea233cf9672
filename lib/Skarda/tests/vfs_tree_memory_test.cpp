// The nodes of a Vfs's tree live in memory the Vfs owns, and a file replaced by its namesake is
// overwritten where it stands. These tests move, copy, replace and free such nodes so that a
// node left pointing into memory already given back shows (under the sanitizers) where it lies.
#include <skarda/vfs.h>
#include <skarda_kit/node_content.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using skarda_kit::node_content;
using skarda::Vfs;
using skarda::VfsNode;
using skarda::VfsNodeType;
using skarda::VfsOverwriteBehavior;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

std::vector<std::byte> textures(const std::string& tag, int year) {
  std::vector<VdfItem> files;
  for (int i = 0; i < 30; ++i)
    files.push_back(VdfItem::file("HUM_BODY_NAKED_V" + std::to_string(i) + "_C0_" + tag + ".TEX", tag));
  return VdfBuilder({VdfItem::dir("TEXTURES", std::move(files))}).date(year, 1, 1).build();
}

std::vector<std::string> names(const VfsNode& dir) {
  std::vector<std::string> out;
  for (const auto& child : dir.children()) out.push_back(child.name());
  return out;
}

TEST(VfsTreeMemory, CopiesAndMovedTreesOutliveTheVfsTheyCameFrom) {
  const auto first = textures("A", 2001), second = textures("B", 2002), third = textures("C", 2003);
  auto vfs = std::make_unique<Vfs>();
  vfs->mount_disk(first.data(), first.size(), VfsOverwriteBehavior::OLDER);

  VfsNode copy = *vfs->resolve("textures");
  copy.create(VfsNode::directory("MADE_IN_THE_COPY_WITH_A_LONG_NAME"));

  Vfs moved(std::move(*vfs));
  vfs.reset();
  moved.mount_disk(second.data(), second.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(moved.resolve("textures")->children().size(), 60u);

  Vfs target;
  target.mkdir("OLD/TREE/TO/BE/REPLACED");
  target = std::move(moved);
  target.mount_disk(third.data(), third.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(target.resolve("old"), nullptr);
  EXPECT_EQ(node_content(target.find("hum_body_naked_v7_c0_b.tex")), "B");
  EXPECT_EQ(target.resolve("textures")->children().size(), 90u);

  // The moved-from Vfs is empty and takes new mounts of its own.
  moved.mkdir("AGAIN");
  moved.mount_disk(first.data(), first.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(node_content(moved.find("HUM_BODY_NAKED_V3_C0_A.TEX")), "A");
  EXPECT_NE(moved.find("again"), nullptr);

  const std::vector<std::string> copied = names(copy);
  { Vfs gone = std::move(target); }
  moved = Vfs();
  EXPECT_EQ(names(copy), copied);
  EXPECT_EQ(copy.children().size(), 31u);
  EXPECT_EQ(node_content(copy.child("HUM_BODY_NAKED_V29_C0_A.TEX")), "A");
}

// A name that turns from a file into a directory and back, over and over: every turn frees the
// other kind's nodes and makes new ones from what was freed.
TEST(VfsTreeMemory, NamesThatChangeKindAgainAndAgainStayConsistent) {
  const auto as_file = VdfBuilder({VdfItem::file("SWAP.TGA", "file")}).build();
  const auto as_dir =
      VdfBuilder({VdfItem::dir("swap.tga", {VdfItem::file("INSIDE_A_DIRECTORY.TGA", "inner"),
                                            VdfItem::dir("DEEPER", {VdfItem::file("LEAF", "leaf")})})})
          .build();
  Vfs vfs;
  for (int turn = 0; turn < 50; ++turn) {
    SCOPED_TRACE("turn " + std::to_string(turn));
    vfs.mount_disk(as_dir.data(), as_dir.size(), VfsOverwriteBehavior::ALL);
    ASSERT_EQ(vfs.find("swap.tga")->type(), VfsNodeType::DIRECTORY);
    ASSERT_EQ(node_content(vfs.find("leaf")), "leaf");
    vfs.mount_disk(as_file.data(), as_file.size(), VfsOverwriteBehavior::ALL);
    ASSERT_EQ(node_content(vfs.find("swap.tga")), "file");
    ASSERT_EQ(vfs.find("leaf"), nullptr);
    ASSERT_EQ(vfs.find("inside_a_directory.tga"), nullptr);
    ASSERT_EQ(vfs.root().children().size(), 1u);
  }
}

// The winner of two namesake files keeps its own spelling, bytes and time, whichever order the
// two archives come in and whether the loser was replaced where it stood or not.
TEST(VfsTreeMemory, ANamesakeThatWinsBringsItsNameBytesAndTime) {
  const std::string older_name = "Hum_Body_Naked_V0_C0.tex", newer_name = "HUM_BODY_NAKED_V0_C0.TEX";
  const auto older =
      VdfBuilder({VdfItem::dir("T", {VdfItem::file(older_name, "older")})}).date(2001, 1, 1).build();
  const auto newer =
      VdfBuilder({VdfItem::dir("t", {VdfItem::file(newer_name, "newer!")})}).date(2002, 1, 1).build();
  const std::time_t older_time = skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2001, 1, 1));
  const std::time_t newer_time = skarda::vfs_dos_to_unix_time(skarda_kit::dos_time(2002, 1, 1));

  struct Case {
    VfsOverwriteBehavior overwrite;
    bool newer_first;
    bool newer_wins;
  };
  const Case cases[] = {
      {VfsOverwriteBehavior::OLDER, false, true},  {VfsOverwriteBehavior::OLDER, true, true},
      {VfsOverwriteBehavior::NEWER, false, false}, {VfsOverwriteBehavior::NEWER, true, false},
      {VfsOverwriteBehavior::ALL, false, true},    {VfsOverwriteBehavior::ALL, true, false},
      {VfsOverwriteBehavior::NONE, false, false},  {VfsOverwriteBehavior::NONE, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("behaviour " + std::to_string(int(c.overwrite)) +
                 (c.newer_first ? ", newer first" : ", older first"));
    Vfs vfs;
    const auto& a = c.newer_first ? newer : older;
    const auto& b = c.newer_first ? older : newer;
    vfs.mount_disk(a.data(), a.size(), c.overwrite);
    vfs.mount_disk(b.data(), b.size(), c.overwrite);
    const VfsNode* hit = vfs.find("hum_body_naked_v0_c0.tex");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit, vfs.resolve("t/hum_body_naked_v0_c0.TEX"));
    EXPECT_EQ(hit->name(), c.newer_wins ? newer_name : older_name);
    EXPECT_EQ(node_content(hit), c.newer_wins ? "newer!" : "older");
    EXPECT_EQ(hit->time(), c.newer_wins ? newer_time : older_time);
    EXPECT_EQ(vfs.resolve("t")->children().size(), 1u);
  }
}
}  // namespace
