// `Vfs::find` answers from an index; these tests hold it to the walk it stands for, on random
// trees built by every kind of edit.
#include <skarda/errors.h>
#include <skarda/vfs.h>
#include <skarda_kit/vdf_builder.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {
using skarda::Vfs;
using skarda::VfsNode;
using skarda::VfsNodeType;
using skarda::VfsOverwriteBehavior;
using skarda_kit::VdfBuilder;
using skarda_kit::VdfItem;

/// The search as it is defined: the root's children, then each subtree in turn from the
/// greatest directory name down, to its full depth.
const VfsNode* reference_find(const VfsNode& root, std::string_view name) {
  std::vector<const VfsNode*> stack{&root};
  while (!stack.empty()) {
    const VfsNode* dir = stack.back();
    stack.pop_back();
    if (const VfsNode* hit = dir->child(name)) return hit;
    for (const auto& child : dir->children())
      if (child.type() == VfsNodeType::DIRECTORY) stack.push_back(&child);
  }
  return nullptr;
}

// Few names, so that they meet often: in one directory, across directories, as file and as
// directory. "q" never occurs.
const std::vector<std::string> names = {"a", "b", "c", "d.tga", "e.tga", "A b"};
const std::string file_bytes         = "0123456789";

class RandomTrees {
 public:
  explicit RandomTrees(std::uint32_t seed) : _m_rng(seed) {}

  int number(int below) { return std::uniform_int_distribution<int>(0, below - 1)(_m_rng); }

  std::string name() {
    std::string n = names[static_cast<std::size_t>(number(static_cast<int>(names.size())))];
    for (auto& c : n)
      if (number(2) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return n;
  }

  VfsOverwriteBehavior overwrite() { return static_cast<VfsOverwriteBehavior>(number(4)); }

  std::vector<VdfItem> items(int depth) {
    std::vector<VdfItem> out;
    const int n = number(4);
    for (int i = 0; i < n; ++i) {
      if (depth > 0 && number(2) == 0) {
        out.push_back(VdfItem::dir(name(), items(depth - 1)));
      } else {
        out.push_back(VdfItem::file(name(), file_bytes.substr(0, static_cast<std::size_t>(number(10) + 1))));
      }
    }
    return out;
  }

  VfsNode node(int depth) {
    if (depth == 0 || number(2) == 0) {
      const auto* bytes = reinterpret_cast<const std::byte*>(file_bytes.data());
      return VfsNode::file(name(), skarda::VfsFileDescriptor(bytes, 1 + static_cast<std::size_t>(number(9))),
                           number(3));
    }
    VfsNode dir = VfsNode::directory(name(), number(3));
    const int n = number(4);
    for (int i = 0; i < n; ++i) dir.create(node(depth - 1));
    return dir;
  }

  /// A path to some node of the tree, or to none.
  std::string path_in(const VfsNode& root) {
    std::string path;
    const VfsNode* at = &root;
    while (at->type() == VfsNodeType::DIRECTORY && !at->children().empty() && number(3) != 0) {
      auto it = at->children().begin();
      std::advance(it, number(static_cast<int>(at->children().size())));
      path += "/" + it->name();
      at = &*it;
    }
    if (number(5) == 0) path += "/" + name();
    return path;
  }

 private:
  std::mt19937 _m_rng;
};

/// Every name, in both cases and with trailing blanks, and one that never occurs.
void expect_walk_answers(const Vfs& vfs, const std::string& step) {
  std::vector<std::string> queries = {"q", "", " "};
  for (const auto& n : names) {
    std::string upper = n;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    queries.insert(queries.end(), {n, upper, n + " ", n + "\t "});
  }
  for (const auto& q : queries) {
    ASSERT_EQ(vfs.find(q), reference_find(vfs.root(), q)) << step << ", query '" << q << "'";
  }
}

TEST(VfsFind, IndexAnswersAsTheWalkOverRandomEdits) {
  for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    RandomTrees random(seed);
    Vfs vfs;
    std::vector<std::vector<std::byte>> images;  // the byte forms borrow them
    images.reserve(16);
    const int steps = 3 + random.number(8);
    for (int step = 0; step < steps; ++step) {
      std::string what;
      switch (random.number(8)) {
        case 0:
        case 1:
        case 2: {
          what = "archive";
          images.push_back(VdfBuilder(random.items(3)).date(2000 + random.number(3), 1, 1).build());
          try {
            vfs.mount_disk(images.back().data(), images.back().size(), random.overwrite());
          } catch (const skarda::VfsBrokenDiskError&) {
            // An empty directory can leave a catalogue the reader refuses part way: what it
            // mounted before stays and is searched all the same.
          }
          break;
        }
        case 3: {
          what                   = "node tree";
          const std::string path = random.path_in(vfs.root());
          const VfsNode* parent  = vfs.resolve(path);
          if (parent == nullptr || parent->type() != VfsNodeType::DIRECTORY) continue;
          vfs.mount(random.node(3), path, random.overwrite());
          break;
        }
        case 4:
          what = "removal";
          vfs.remove(random.path_in(vfs.root()));
          break;
        case 5:
          what = "new directories";
          try {
            vfs.mkdir(random.path_in(vfs.root()) + "/" + random.name());
          } catch (const skarda::VfsFileExistsError&) {
          }
          break;
        case 6: {
          // Behind the Vfs's back: the walk must answer until the Vfs catches up.
          what          = "direct edit";
          VfsNode* node = vfs.resolve(random.path_in(vfs.root()));
          if (node == nullptr || node->type() != VfsNodeType::DIRECTORY) continue;
          if (random.number(2) == 0) {
            node->create(random.node(2));
          } else {
            node->remove(random.name());
          }
          break;
        }
        case 7: {
          what      = "move";
          Vfs moved = std::move(vfs);
          vfs       = std::move(moved);
          break;
        }
      }
      expect_walk_answers(vfs, "step " + std::to_string(step) + " (" + what + ")");
      if (testing::Test::HasFatalFailure()) return;
    }
  }
}

// Cases where the first node of a name changes place: a later archive brings an earlier one, a
// removal hands the name to the next in line, an override swaps a file for a directory.
TEST(VfsFind, FirstNodeFollowsOverridesAndRemovals) {
  auto image = [](std::vector<VdfItem> items, int year) {
    return VdfBuilder(std::move(items)).date(year, 1, 1).build();
  };
  const auto base  = image({VdfItem::dir("A", {VdfItem::file("X", "in a")}),
                            VdfItem::dir("B", {VdfItem::dir("C", {VdfItem::file("X", "in b/c")})})},
                           2000);
  const auto top   = image({VdfItem::file("X", "at the root")}, 2001);
  const auto swap  = image({VdfItem::dir("B", {VdfItem::file("X", "newer in b")})}, 2002);
  const auto clash = image({VdfItem::dir("X", {VdfItem::file("Y", "y")})}, 2003);

  auto text = [](const VfsNode* n) {
    if (n == nullptr) return std::string("(none)");
    if (n->type() == VfsNodeType::DIRECTORY) return "dir " + n->name();
    auto r = n->open_read();
    std::string s(r->remaining(), '\0');
    r->read(s.data(), s.size());
    return s;
  };

  Vfs vfs;
  vfs.mount_disk(base.data(), base.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(text(vfs.find("x")), "in b/c");  // B is searched before A
  vfs.mount_disk(swap.data(), swap.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(text(vfs.find("x")), "newer in b");  // B's own child comes before B/C's
  vfs.mount_disk(top.data(), top.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(text(vfs.find("x")), "at the root");
  vfs.mount_disk(clash.data(), clash.size(), VfsOverwriteBehavior::OLDER);
  EXPECT_EQ(text(vfs.find("x")), "dir X");
  EXPECT_EQ(text(vfs.find("y")), "y");
  EXPECT_TRUE(vfs.remove("X"));
  EXPECT_EQ(text(vfs.find("y")), "(none)");
  EXPECT_EQ(text(vfs.find("x")), "newer in b");
  EXPECT_TRUE(vfs.remove("b/X"));
  EXPECT_EQ(text(vfs.find("x")), "in b/c");
  EXPECT_TRUE(vfs.remove("B"));
  EXPECT_EQ(text(vfs.find("x")), "in a");
  EXPECT_TRUE(vfs.remove("A/X"));
  EXPECT_EQ(vfs.find("x"), nullptr);
}
}  // namespace
