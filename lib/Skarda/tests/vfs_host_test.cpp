/*
 * Mounts real folders, built through a HostFolder, into a Vfs and checks the tree that comes out.
 * The tests lay out files and links on disk, call mount_host, and then look at the nodes through
 * resolve, find or children. Between them they hold what lands below the parent, who wins when
 * names meet, how links are treated and which inputs make the mount throw.
 */
#include <skarda/compare.h>
#include <skarda/errors.h>
#include <skarda/vfs.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/node_content.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
using skarda_kit::node_content;
using skarda::Vfs;
using skarda::VfsNode;
using skarda::VfsNodeType;
using skarda::VfsOverwriteBehavior;
using skarda_kit::HostFolder;

// Walks the whole subtree, because find stops at its first hit and would hide a second copy
// reached through a link. A directory called `name` is not counted itself, but its contents are
// searched.
std::size_t count_files(const VfsNode& dir, std::string_view name) {
  std::size_t n = 0;
  for (const auto& child : dir.children()) {
    if (child.type() == VfsNodeType::DIRECTORY)
      n += count_files(child, name);
    else if (skarda::iequals(child.name(), name))
      ++n;
  }
  return n;
}

TEST(VfsHost, MountsTheFolderContentsBelowTheParent) {
  HostFolder host;
  host.file("Work/Textures/wall.tga", "wall").file("Work/readme.txt", "hi").file("Work/empty.dat", "");
  host.dir("Work/Empty");

  Vfs vfs;
  // mount_host does not make its parent: a missing one throws VfsNotFoundError, as the next test
  // shows.
  vfs.mkdir("/_work");
  vfs.mount_host(host / "Work", "/_work", VfsOverwriteBehavior::NONE);

  EXPECT_EQ(vfs.resolve("_work/work"), nullptr);  // the folder itself is not mounted
  EXPECT_EQ(node_content(vfs.resolve("_work/textures/WALL.TGA")), "wall");
  EXPECT_EQ(node_content(vfs.find("readme.txt")), "hi");
  // An empty file leaves no node, while an empty folder does.
  EXPECT_EQ(vfs.find("empty.dat"), nullptr);
  ASSERT_NE(vfs.resolve("_work/Empty"), nullptr);
  EXPECT_EQ(vfs.resolve("_work/Empty")->type(), VfsNodeType::DIRECTORY);

  // Last-write times, in seconds since 1970 (not the file clock's own epoch).
  const auto written =
      std::chrono::file_clock::to_sys(std::filesystem::last_write_time(host / "Work/readme.txt"));
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(written.time_since_epoch()).count();
  EXPECT_EQ(vfs.find("readme.txt")->time(), seconds);
  // This holds the time against the wall clock, apart from the conversion above: a wrong epoch
  // would be off by years, while 600 seconds leave room for a slow run.
  EXPECT_NEAR(double(vfs.find("readme.txt")->time()), double(std::time(nullptr)), 600.0);
  EXPECT_NEAR(double(vfs.resolve("_work/Textures")->time()), double(std::time(nullptr)), 600.0);
}

TEST(VfsHost, WorkFolderOnlyFillsGapsWithNone) {
  HostFolder host;
  host.file("a.tga", "host").file("b.tga", "host-b");
  Vfs vfs;
  // The length 4 leaves out the literal's terminating zero. The node only borrows the bytes, which
  // is fine for a literal as it lives as long as the program.
  vfs.mount(VfsNode::file("A.TGA", skarda::VfsFileDescriptor(reinterpret_cast<const std::byte*>("disk"), 4)),
            "/", VfsOverwriteBehavior::ALL);
  // a.tga meets A.TGA and gives way to it; b.tga meets nothing and is added.
  vfs.mount_host(host.path(), "/", VfsOverwriteBehavior::NONE);
  EXPECT_EQ(node_content(vfs.find("a.tga")), "disk");
  EXPECT_EQ(node_content(vfs.find("b.tga")), "host-b");
  EXPECT_THROW(vfs.mount_host(host.path(), "/missing", VfsOverwriteBehavior::NONE), skarda::VfsNotFoundError);
}

TEST(VfsHost, NamesThatDifferInCaseKeepTheBytewiseFirst) {
  HostFolder host;
  if (host.folds_case()) GTEST_SKIP() << "this file system keeps no two names that differ in case only";
  host.file("Foo.tga", "lower").file("FOO.TGA", "upper").file("foo.TGA", "last");
  Vfs vfs;
  // Upper case sorts before lower case bytewise, so the order is FOO.TGA, Foo.tga, foo.TGA. Even
  // ALL, which lets an incoming file replace a mounted one, must not let the later two replace the
  // first within a single mount.
  vfs.mount_host(host.path(), "/", VfsOverwriteBehavior::ALL);
  ASSERT_EQ(vfs.root().children().size(), 1u);
  EXPECT_EQ(vfs.find("foo.tga")->name(), "FOO.TGA");
  EXPECT_EQ(node_content(vfs.find("foo.tga")), "upper");
}

TEST(VfsHost, LinksAreFollowedButCyclesAreNotEntered) {
  HostFolder host;
  host.file("root/a.txt", "a").file("root/sub/b.txt", "b").file("elsewhere/c.txt", "c");
  host.link("root/sub/loop", host / "root");    // back to an ancestor
  host.link("root/self", ".");                  // to the folder itself
  host.link("root/other", host / "elsewhere");  // a plain folder link
  host.link("root/alias.txt", host / "elsewhere/c.txt");

  Vfs vfs;
  vfs.mount_host(host / "root", "/", VfsOverwriteBehavior::ALL);
  // Entering sub/loop or self would bring a.txt in a second time.
  EXPECT_EQ(count_files(vfs.root(), "a.txt"), 1u);
  EXPECT_EQ(count_files(vfs.root(), "b.txt"), 1u);
  EXPECT_EQ(node_content(vfs.resolve("other/c.txt")), "c");
  EXPECT_EQ(node_content(vfs.find("alias.txt")), "c");
  // A link that closes a cycle leaves no node at all, not even an empty directory.
  EXPECT_EQ(vfs.resolve("sub/loop"), nullptr);
  EXPECT_EQ(vfs.resolve("self"), nullptr);
}

TEST(VfsHost, BrokenLinksAndUnreadableFoldersFailTheMount) {
  HostFolder host;
  // One good file beside the broken link does not save the mount. Only std::exception is expected,
  // so the concrete type is left open.
  host.file("ok.txt", "x").link("broken.txt", host / "nothing-here");
  Vfs vfs;
  EXPECT_THROW(vfs.mount_host(host.path(), "/", VfsOverwriteBehavior::ALL), std::exception);
  EXPECT_THROW(vfs.mount_host(host / "no-such-folder", "/", VfsOverwriteBehavior::ALL), std::exception);
}
}  // namespace
