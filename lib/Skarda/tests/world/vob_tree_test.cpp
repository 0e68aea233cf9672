/*
 * Checks `parse_vob_tree`, which rebuilds nested objects from a flat run of entries: an object,
 * its child count, then the children in the same form. `read_roots` writes such trees into one
 * holder object, calls the parser once per root and reads a marker behind them to prove that the
 * stream stopped at the right place. `shape` turns the result into a short string to compare. The
 * cases cover skipped subtrees, references, negative counts and very deep chains.
 */
#include "world_support.h"

#include <skarda/world/vob_tree.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace skarda;
using namespace skarda_kit;
using world_test::open;

ArchiveObjectNode named(std::uint32_t index, const std::string& name, std::string cls = "zCVob") {
  VobRecord r;
  r.vob_name = name;
  return vob_object(r, index, std::move(cls));
}

// Leaves the count override empty, so the count written matches `children`. Tests of bad counts
// fill in the third member themselves.
VobTreeNode tree(ArchiveObjectNode obj, std::vector<VobTreeNode> children = {}) {
  return {std::move(obj), std::move(children), std::nullopt};
}

/// Reads the roots of a document body built from trees, then one marker object behind them.
std::vector<std::shared_ptr<VirtualObject>> read_roots(ArchiveEncoding encoding,
                                                       const std::vector<VobTreeNode>& roots,
                                                       std::string* after = nullptr) {
  // The holder has to be opened by hand, because `parse_vob_tree` reads from inside an object that
  // is already begun. The marker gets index 999 to stay clear of the indices used in the trees.
  auto holder = archive_object("%", 0, "holder");
  for (const auto& r : roots) add_vob_tree(holder, r);
  holder.add(named(999, "behind"));
  auto o = open(encoding, {holder});
  ArchiveObject head;
  EXPECT_TRUE(o->read_object_begin(head));
  std::vector<std::shared_ptr<VirtualObject>> out;
  for (std::size_t i = 0; i < roots.size(); ++i) out.push_back(parse_vob_tree(*o, GameVersion::MORRAK_2));
  const auto marker = std::dynamic_pointer_cast<VirtualObject>(o->read_object(GameVersion::MORRAK_2));
  if (after != nullptr) *after = marker ? marker->vob_name : "";
  return out;
}

// Writes children in brackets behind the name: `a` with children `b` and `d`, where `b` holds `c`,
// gives `a(b(c) d)`. A null object gives `-`. It recurses, so it suits small trees only.
std::string shape(const std::shared_ptr<VirtualObject>& vob) {
  if (vob == nullptr) return "-";
  std::string s = vob->vob_name;
  if (vob->children.empty()) return s;
  s += "(";
  for (std::size_t i = 0; i < vob->children.size(); ++i) s += (i ? " " : "") + shape(vob->children[i]);
  return s + ")";
}

TEST(VobTree, ShapesAndSkippedSubtrees) {
  struct Case {
    const char* label;
    std::vector<VobTreeNode> roots;
    std::vector<std::string> shapes;
  };
  // An object that yields nothing takes its whole subtree with it: `xc` disappears together with
  // `x`, yet `b` and `c` keep their order. A skipped root comes back as null, and the next root
  // must still be read correctly.
  const Case cases[] = {
      {"single object", {tree(named(1, "a"))}, {"a"}},
      {"file order",
       {tree(named(1, "a"), {tree(named(2, "b"), {tree(named(3, "c"))}), tree(named(4, "d"))})},
       {"a(b(c) d)"}},
      {"unknown middle sibling",
       {tree(named(1, "a"), {tree(named(2, "b")), tree(named(3, "x", "zCNoSuchVob"), {tree(named(4, "xc"))}),
                             tree(named(5, "c"))}),
        tree(named(6, "next"))},
       {"a(b c)", "next"}},
      {"waypoint in a tree position",
       {tree(way_point(1, "wp"), {tree(named(2, "under"))}), tree(named(3, "next"))},
       {"-", "next"}},
      {"null root",
       {tree(archive_null(), {tree(named(2, "under"), {tree(named(3, "deeper"))})}), tree(named(4, "n"))},
       {"-", "n"}},
  };
  for (const auto encoding : all_encodings) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(encoding_name(encoding)) + " " + c.label);
      std::string after;
      const auto roots = read_roots(encoding, c.roots, &after);
      std::vector<std::string> shapes;
      for (const auto& r : roots) shapes.push_back(shape(r));
      EXPECT_EQ(shapes, c.shapes);
      EXPECT_EQ(after, "behind");
    }
  }
}

TEST(VobTree, ReferenceToAFinishedObjectGathersMoreChildren) {
  const auto roots = read_roots(
      ArchiveEncoding::BINSAFE,
      {tree(named(1, "a"), {tree(named(2, "b"))}), tree(archive_reference(1), {tree(named(3, "c"))})});
  ASSERT_EQ(roots.size(), 2u);
  // The reference yields the same object, so both roots are one pointer and `c` joins `b` as its
  // child.
  EXPECT_EQ(roots[0], roots[1]);
  EXPECT_EQ(shape(roots[0]), "a(b c)");
}

TEST(VobTree, ReferenceToAnAncestorIsDropped) {
  LogCapture log;
  const auto roots = read_roots(
      ArchiveEncoding::ASCII,
      {tree(named(1, "a"), {tree(named(2, "b"), {tree(archive_reference(1), {tree(named(3, "lost"))})}),
                            tree(named(4, "c"))})});
  // Keeping the reference would make `a` its own descendant, a cycle that shared pointers never
  // free. It is dropped along with `lost`, with one warning, and reading goes on at `c`.
  EXPECT_EQ(shape(roots[0]), "a(b c)");
  EXPECT_EQ(log.texts(LogLevel::WARNING, "VobTree").size(), 1u);
}

TEST(VobTree, NegativeCountsFailKeptAndSkippedSubtreesAlike) {
  const std::vector<VobTreeNode> cases[] = {
      {{named(1, "a"), {}, -1}},
      {tree(named(1, "a"), {{named(2, "b"), {}, -3}})},
      {tree(archive_null(), {{named(2, "b"), {}, -1}})},
  };
  for (const auto& roots : cases) {
    try {
      read_roots(ArchiveEncoding::BINARY, roots);
      ADD_FAILURE() << "no length error";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "vector::reserve");
    }
  }
}

// The file is flat however deep the tree is, so a chain of nested children costs a file no more
// than a list; the walk must not follow it on the native stack.
TEST(VobTree, DeepChainsDoNotRecurse) {
  constexpr int depth = 30000;
  for (const bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "skipped");
    ArchiveDocument doc;
    doc.encoding = ArchiveEncoding::BINARY;
    doc.add(kept ? named(1, "root") : archive_null());
    doc.add(ArchiveEntry::integer("childs0", 1));
    // Object and count pairs are added directly, which needs no nested `VobTreeNode` of this
    // depth. Each count is 1 except the last, which is 0.
    for (int i = 0; i < depth; ++i) {
      doc.add(vob_object(VobRecord{}, static_cast<std::uint32_t>(i + 2)));
      doc.add(ArchiveEntry::integer("childs", i + 1 < depth ? 1 : 0));
    }
    auto o    = world_test::open(doc.write());
    auto root = parse_vob_tree(*o, GameVersion::MORRAK_2);
    EXPECT_TRUE(o->get_stream()->eof());
    if (!kept) {
      EXPECT_EQ(root, nullptr);
      continue;
    }
    int n = 0;
    for (auto at = root; !at->children.empty(); at = at->children[0]) ++n;
    EXPECT_EQ(n, depth);
    // Released link by link, so that the chain's destruction does not recurse either.
    while (root != nullptr) {
      // `next` must be taken before the children are cleared, as that clears the link to the rest
      // of the chain.
      auto next = root->children.empty() ? nullptr : root->children[0];
      root->children.clear();
      root = std::move(next);
    }
  }
}
}  // namespace
