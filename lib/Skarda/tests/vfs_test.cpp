/*
 * Checks VfsNode, VfsFileDescriptor and Vfs on small trees made in memory, without archives or
 * host folders. The first tests edit a lone directory node and count the shares of an owned
 * buffer; the later ones drive a Vfs through mkdir, mount, resolve, find and remove. Nodes mostly
 * come from the `file` helper, which borrows static arrays of one or two bytes, so the length a
 * reader reports tells which of two namesakes survived.
 */
#include <skarda/errors.h>
#include <skarda/vfs.h>

#include <gtest/gtest.h>

#include <variant>

namespace {
using skarda::Vfs;
using skarda::VfsFileDescriptor;
using skarda::VfsNode;
using skarda::VfsNodeType;
using skarda::VfsOverwriteBehavior;

const std::byte bytes_a[] = {std::byte{'a'}};
const std::byte bytes_b[] = {std::byte{'b'}, std::byte{'b'}};

// `mem` and `len` belong together: whoever passes bytes_b must pass 2 as well. The bytes are
// borrowed, so `mem` has to outlive the node and its copies.
VfsNode file(std::string_view name, const std::byte* mem = bytes_a, std::size_t len = 1, std::time_t t = -1) {
  return VfsNode::file(name, VfsFileDescriptor(mem, len), t);
}

TEST(VfsNode, ChildTrimsTrailingWhitespaceOnly) {
  VfsNode dir = VfsNode::directory("d");
  dir.create(file("foo.tga"));
  EXPECT_NE(dir.child("FOO.TGA  "), nullptr);
  EXPECT_NE(dir.child("foo.tga\t\r\n"), nullptr);
  // Leading blanks count as part of the name, so this is a different name.
  EXPECT_EQ(dir.child("  foo.tga"), nullptr);
  EXPECT_EQ(dir.child("foo.tg"), nullptr);
}

TEST(VfsNode, CreateReplacesAndRemoveReports) {
  VfsNode dir = VfsNode::directory("d");
  dir.create(file("A.TXT"));
  // The names are equal without regard to case, so the new node takes the old one's place, and
  // create returns the node now in the tree, with the new spelling.
  VfsNode* placed = dir.create(file("a.txt", bytes_b, 2));
  ASSERT_EQ(dir.children().size(), 1u);
  EXPECT_EQ(placed->name(), "a.txt");
  EXPECT_EQ(placed->open_read()->remaining(), 2u);
  EXPECT_TRUE(dir.remove("A.txt"));
  EXPECT_FALSE(dir.remove("A.txt"));
  EXPECT_TRUE(dir.children().empty());
}

// Operations of the other kind throw instead of returning null or an empty result, so a caller
// that may hold either kind has to ask type() first.
TEST(VfsNode, KindMismatchThrowsBadVariantAccess) {
  VfsNode f   = file("f");
  VfsNode dir = VfsNode::directory("d");
  EXPECT_THROW((void)f.children(), std::bad_variant_access);
  EXPECT_THROW((void)f.child("x"), std::bad_variant_access);
  EXPECT_THROW(f.create(file("x")), std::bad_variant_access);
  EXPECT_THROW(f.remove("x"), std::bad_variant_access);
  EXPECT_THROW((void)dir.open_read(), std::bad_variant_access);
  EXPECT_EQ(VfsNode::directory("x").time(), -1);
  EXPECT_EQ(f.type(), VfsNodeType::FILE);
}

TEST(VfsNode, OpenReadSharesTheBytes) {
  std::vector<std::byte> buffer = {std::byte{1}, std::byte{2}};
  VfsNode f                     = VfsNode::file("f", VfsFileDescriptor(buffer.data(), buffer.size()));
  auto r                        = f.open_read();
  buffer[1]                     = std::byte{9};
  // The reader was opened before the buffer changed and still sees the 9, so it reads the caller's
  // bytes and not a copy. Read little-endian, 01 09 gives 0x0901.
  EXPECT_EQ(r->read_ushort(), 0x0901);
}

TEST(VfsFileDescriptor, OwningCopiesShareAndTheLastFrees) {
  auto* mem = new std::byte[4]{};
  {
    // The third argument hands the array to the descriptor, which is why the test never deletes
    // it.
    VfsFileDescriptor owner(mem, 4, true);
    ASSERT_NE(owner.refcnt, nullptr);
    EXPECT_EQ(*owner.refcnt, 1u);
    VfsFileDescriptor copy = owner;
    EXPECT_EQ(*owner.refcnt, 2u);
    {
      VfsFileDescriptor third(nullptr, 0);
      // Assigning over a descriptor that borrows must take a share: owner, copy and third make 3.
      third = copy;
      EXPECT_EQ(*owner.refcnt, 3u);
      VfsNode node = VfsNode::file("x", third);
      VfsNode dup  = node;  // a copied node shares the bytes too
      // The node and its duplicate each hold a share on top of those three.
      EXPECT_EQ(*owner.refcnt, 5u);
    }
    // third, node and dup have gone with the block: 5 - 3 = 2.
    EXPECT_EQ(*owner.refcnt, 2u);
    VfsFileDescriptor moved = std::move(copy);
    // A move passes the share on, so the count stays at 2.
    EXPECT_EQ(*owner.refcnt, 2u);
  }  // ASan reports a leak or a double free if the count is wrong

  VfsFileDescriptor borrowed(bytes_a, 1, false, false, 0);
  EXPECT_EQ(borrowed.refcnt, nullptr);
  // With the fourth argument false the 0 passed as raw size is ignored and the length, 1, stands
  // in; with true, the 7 below is kept.
  EXPECT_EQ(borrowed.raw_size, 1u);
  EXPECT_EQ(VfsFileDescriptor(bytes_a, 1, false, true, 7).raw_size, 7u);
}

TEST(Vfs, ResolveSkipsEmptyComponentsAndStopsAtFiles) {
  Vfs vfs;
  VfsNode& data = vfs.mkdir("_work/data");
  vfs.mount(file("a.txt"), "/", VfsOverwriteBehavior::ALL);
  // The reference from mkdir must still be good after a sibling was mounted at the root.
  EXPECT_EQ(vfs.resolve("//_work//data/"), &data);
  EXPECT_EQ(vfs.resolve(""), &vfs.root());
  EXPECT_EQ(vfs.resolve("/"), &vfs.root());
  // A path that goes on below a file resolves to null; it does not throw std::bad_variant_access
  // as child() on a file would.
  EXPECT_EQ(vfs.resolve("a.txt/b"), nullptr);
  EXPECT_EQ(vfs.resolve("missing/data"), nullptr);
  EXPECT_EQ(vfs.resolve("_WORK/DATA")->name(), "data");
}

TEST(Vfs, MkdirReusesDirectoriesAndRefusesFiles) {
  Vfs vfs;
  const std::time_t before = std::time(nullptr);
  VfsNode& first           = vfs.mkdir("/_work");
  EXPECT_EQ(&vfs.mkdir("/_work"), &first);
  EXPECT_GE(first.time(), before);
  EXPECT_LE(first.time(), std::time(nullptr));
  EXPECT_EQ(&vfs.mkdir(""), &vfs.root());

  vfs.mount(file("a.txt"), "", VfsOverwriteBehavior::ALL);
  try {
    vfs.mkdir("a.txt/b");
    ADD_FAILURE() << "no exception";
  } catch (const skarda::VfsFileExistsError& e) {
    // The message names the file that stood in the way, not the whole path asked for.
    EXPECT_STREQ(e.what(), "file exists: \"a.txt\"");
  }
}

TEST(Vfs, FindSearchesTheRootFirstThenSubtreesFromTheGreatestName) {
  Vfs vfs;
  vfs.mkdir("_work/data");
  vfs.mount(file("x.tga", bytes_b, 2), "/_work/data", VfsOverwriteBehavior::ALL);
  vfs.mount(file("x.tga"), "/", VfsOverwriteBehavior::ALL);
  // A deeper x.tga exists in _work/data, but the root's own children are looked at first.
  EXPECT_EQ(vfs.find("X.TGA"), vfs.resolve("x.tga"));

  Vfs two;
  two.mkdir("a");
  two.mkdir("b");
  two.mkdir("a/deep/deeper");
  two.mount(file("x.tga"), "a/deep/deeper", VfsOverwriteBehavior::ALL);
  two.mount(file("x.tga"), "b", VfsOverwriteBehavior::ALL);
  // b is greater than a, so its subtree is searched first.
  EXPECT_EQ(two.find("x.tga"), two.resolve("b/x.tga"));
  // Depth first: all of b (greatest) before a, and a's subtree to its full depth.
  two.mkdir("b/inner");
  two.mount(file("y.tga"), "b/inner", VfsOverwriteBehavior::ALL);
  two.mount(file("y.tga"), "a", VfsOverwriteBehavior::ALL);
  // a/y.tga lies nearer the root, so a search level by level would have returned that one instead.
  EXPECT_EQ(two.find("y.tga"), two.resolve("b/inner/y.tga"));

  vfs.mkdir("_work");
  // find returns directories as well as files, so a caller must check the type before open_read.
  const VfsNode* dir = vfs.find("_work");
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->type(), VfsNodeType::DIRECTORY);
  EXPECT_THROW((void)dir->open_read(), std::bad_variant_access);
  EXPECT_EQ(vfs.find("missing.tga"), nullptr);
  EXPECT_NE(vfs.find("x.tga   "), nullptr);
}

TEST(Vfs, MountRefusesMissingAndFileParents) {
  Vfs vfs;
  vfs.mount(file("a.txt"), "/", VfsOverwriteBehavior::ALL);
  try {
    vfs.mount(file("b"), "/nowhere", VfsOverwriteBehavior::ALL);
    ADD_FAILURE();
  } catch (const skarda::VfsNotFoundError& e) {
    // Here the message carries the path just as the caller wrote it, leading slash included.
    EXPECT_STREQ(e.what(), "not found: \"/nowhere\"");
  }
  try {
    vfs.mount(file("b"), "a.txt", VfsOverwriteBehavior::ALL);
    ADD_FAILURE();
  } catch (const skarda::VfsFileExistsError& e) {
    EXPECT_STREQ(e.what(), "file exists: \"a.txt\"");
  }
}

TEST(Vfs, ConflictRulesOverEveryPairOfKindsAndBehaviours) {
  enum Kind { DIR, FIL };
  enum Outcome { KEPT, REPLACED, MERGED };
  // One mount of an incoming node onto an existing namesake, with the outcome the rules demand.
  struct Case {
    Kind existing, incoming;
    VfsOverwriteBehavior overwrite;
    std::time_t existing_time, incoming_time;
    Outcome outcome;
  };
  using B = VfsOverwriteBehavior;
  std::vector<Case> cases;
  for (auto b : {B::NONE, B::ALL, B::NEWER, B::OLDER}) {
    // Two directories merge whatever the behaviour and the times.
    for (std::time_t t : {50, 100, 150}) cases.push_back({DIR, DIR, b, 100, t, MERGED});
    for (auto [e, i] : {std::pair{DIR, FIL}, std::pair{FIL, DIR}, std::pair{FIL, FIL}}) {
      for (std::time_t t : {50, 100, 150}) {
        // NEWER and OLDER describe the existing node: with its time at 100, NEWER lets an incoming
        // 50 replace it and OLDER an incoming 150. At equal times both keep what is there.
        bool replace = b == B::ALL || (b == B::NEWER && t < 100) || (b == B::OLDER && t > 100);
        cases.push_back({e, i, b, 100, t, replace ? REPLACED : KEPT});
      }
    }
  }
  // Four behaviours, four pairs of kinds and three times make 48 cases.
  ASSERT_EQ(cases.size(), 4u * 4u * 3u);

  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "existing " << c.existing << " incoming " << c.incoming
                                    << " behaviour " << int(c.overwrite) << " time " << c.incoming_time);
    Vfs vfs;
    // The two spellings, A.TXT and a.txt, and the two child names show afterwards which node, or
    // which mixture, is in the tree.
    VfsNode e = c.existing == DIR ? VfsNode::directory("A.TXT", c.existing_time)
                                  : file("A.TXT", bytes_a, 1, c.existing_time);
    if (c.existing == DIR) e.create(file("old-child"));
    vfs.mount(std::move(e), "/", B::ALL);

    VfsNode n = c.incoming == DIR ? VfsNode::directory("a.txt", c.incoming_time)
                                  : file("a.txt", bytes_b, 2, c.incoming_time);
    if (c.incoming == DIR) n.create(file("new-child"));
    vfs.mount(std::move(n), "/", c.overwrite);

    ASSERT_EQ(vfs.root().children().size(), 1u);
    const VfsNode* got = vfs.resolve("a.txt");
    switch (c.outcome) {
      case MERGED:
        EXPECT_EQ(got->name(), "A.TXT");
        // A merge adds children only; the existing directory keeps its own name and time.
        EXPECT_EQ(got->time(), c.existing_time);
        EXPECT_NE(got->child("old-child"), nullptr);
        EXPECT_NE(got->child("new-child"), nullptr);
        break;
      case KEPT:
        EXPECT_EQ(got->name(), "A.TXT");
        if (c.existing == DIR) {
          EXPECT_NE(got->child("old-child"), nullptr);
        }
        break;
      case REPLACED:
        EXPECT_EQ(got->name(), "a.txt");
        EXPECT_EQ(got->time(), c.incoming_time);
        if (c.incoming == DIR) {
          EXPECT_NE(got->child("new-child"), nullptr);
          EXPECT_EQ(got->child("old-child"), nullptr);
        }
        break;
    }
  }
}

TEST(Vfs, MergeAppliesTheRulesDeepDown) {
  Vfs vfs;
  VfsNode tex = VfsNode::directory("Textures", 10);
  tex.create(file("keep.tga", bytes_a, 1, 10));
  tex.create(file("swap.tga", bytes_a, 1, 10));
  vfs.mount(std::move(tex), "/", VfsOverwriteBehavior::ALL);

  VfsNode incoming = VfsNode::directory("TEXTURES", 20);
  incoming.create(file("swap.tga", bytes_b, 2, 20));
  incoming.create(file("keep.tga", bytes_b, 2, 5));
  incoming.create(file("new.tga", bytes_b, 2, 20));
  // Under OLDER, swap.tga is replaced (10 is older than 20), keep.tga stays (10 is not older than
  // 5), and new.tga has no namesake and is simply added.
  vfs.mount(std::move(incoming), "/", VfsOverwriteBehavior::OLDER);

  EXPECT_EQ(vfs.resolve("textures")->name(), "Textures");
  EXPECT_EQ(vfs.resolve("textures")->time(), 10);
  EXPECT_EQ(vfs.resolve("textures/swap.tga")->open_read()->remaining(), 2u);
  EXPECT_EQ(vfs.resolve("textures/keep.tga")->open_read()->remaining(), 1u);
  EXPECT_NE(vfs.resolve("textures/new.tga"), nullptr);
}

TEST(Vfs, RemoveTakesSubtreesAndReportsAbsence) {
  Vfs vfs;
  vfs.mkdir("a/b/c");
  vfs.mount(file("f"), "a/b", VfsOverwriteBehavior::ALL);
  EXPECT_TRUE(vfs.remove("a/b"));
  EXPECT_EQ(vfs.resolve("a/b"), nullptr);
  // The file went with its directory, so find must not return it either.
  EXPECT_EQ(vfs.find("f"), nullptr);
  EXPECT_FALSE(vfs.remove("a/b"));
  // A missing parent is reported like a missing node, by false and not by an exception.
  EXPECT_FALSE(vfs.remove("x/y"));
  EXPECT_TRUE(vfs.remove("a"));
  EXPECT_TRUE(vfs.root().children().empty());
}
}  // namespace
