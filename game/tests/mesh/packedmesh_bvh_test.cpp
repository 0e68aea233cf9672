#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/raytrace.h>
#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

using game_kit::meshes::Tri;
using namespace game_kit::meshes;

constexpr std::uint32_t KindMask = 0xF0000000;

bool sameV3(const V3& a, const Vantor::Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// Closest hits of the hierarchy against the brute-force test over the same triangles.
void expectOracle(const skarda::Mesh& mesh, bool eightWide, std::uint32_t rays) {
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  std::vector<std::uint32_t> leafTriangles;
  if (eightWide) {
    pkg.packCWBVH8(mesh);
    for (const auto& f : PackedMesh::packQuads(mesh)) leafTriangles.push_back(f.prim0);
  } else {
    pkg.packBVH2(mesh);
  }
  std::size_t hits = 0;
  for (const auto& ray : randomRays(mesh, rays, 11)) {
    const Hit want = bruteForce(mesh, ray, leafTriangles);
    const Hit got  = eightWide ? traverseBvh8(pkg.bvh8Nodes, ray) : traverseBvh2(pkg.bvhNodes, ray);
    ASSERT_EQ(got.hit, want.hit);
    if (!want.hit) continue;
    ++hits;
    EXPECT_NEAR(got.t, want.t, 1e-4f * std::max(1.f, want.t));
  }
  EXPECT_GT(hits, rays / 10) << "the rays must meet the mesh to test anything";
}

TEST(PackedMeshBvh2, SmallWorlds) {
  PackedMesh empty(game_kit::meshes::worldMesh({}, {}), PackedMesh::PK_VisualLnd, true);
  EXPECT_TRUE(empty.bvhNodes.empty());

  const auto one = game_kit::meshes::worldMesh({{1, 2, 3}, {4, 2, 3}, {1, 6, 3}}, {{0, 1, 2}});
  PackedMesh pkg(one, PackedMesh::PK_VisualLnd, true);
  ASSERT_EQ(pkg.bvhNodes.size(), 1u);
  const auto leaf = decodeBvhNode(pkg.bvhNodes[0]);
  EXPECT_TRUE(sameV3(leaf.lmin, {1, 2, 3}));
  EXPECT_TRUE(sameV3(leaf.lmax, {3, 0, 0}));
  EXPECT_TRUE(sameV3(leaf.rmin, {0, 4, 0}));
  EXPECT_TRUE(sameV3(leaf.rmax, {0, 0, 0}));
  EXPECT_EQ(leaf.left, 0u);
  EXPECT_EQ(leaf.right, 0u);
  EXPECT_EQ(leaf.padd0, 0u);
  EXPECT_EQ(leaf.padd1, 0u);

  // A small quad and a large one side by side: the cheaper goes left.
  const auto quads = game_kit::meshes::worldMesh(
      {{10, 0, 0}, {14, 0, 0}, {14, 0, 4}, {10, 0, 4}, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
      {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}});
  pkg.packBVH2(quads);
  ASSERT_EQ(pkg.bvhNodes.size(), 3u);
  const auto root = decodeBvhNode(pkg.bvhNodes[0]);
  EXPECT_EQ(root.left, PackedMesh::BVH_Tri2Node | 1);
  EXPECT_EQ(root.right, PackedMesh::BVH_Tri2Node | 2);
  EXPECT_TRUE(sameV3(root.lmin, {0, 0, 0}));
  EXPECT_TRUE(sameV3(root.lmax, {1, 0, 1}));
  EXPECT_TRUE(sameV3(root.rmin, {10, 0, 0}));
  EXPECT_TRUE(sameV3(root.rmax, {14, 0, 4}));
  EXPECT_EQ(root.padd0, 0u);
  EXPECT_EQ(root.padd1, 0u);
  const auto small = decodeBvhNode(pkg.bvhNodes[1]);
  EXPECT_EQ(small.padd1, 3u) << "the quad's first triangle";
  EXPECT_FALSE(sameV3(small.rmax, {0, 0, 0})) << "a quad leaf has its fourth corner";
}

// Walks the tree from the root: every box node's left child follows it directly, all of its
// subtree lies behind it, and every fragment's triangles are reached once.
void expectTreeShape(const std::vector<PackedMesh::BVHNode>& nodes, std::size_t triangles) {
  std::multiset<std::uint32_t> prims;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{PackedMesh::BVH_BoxNode, 0}};
  std::size_t visited = 0;
  while (!stack.empty()) {
    const auto [ref, parent] = stack.back();
    stack.pop_back();
    const std::uint32_t index = ref & ~KindMask;
    ASSERT_LT(index, nodes.size());
    ++visited;
    const auto n = decodeBvhNode(nodes[index]);
    if ((ref & KindMask) == PackedMesh::BVH_BoxNode) {
      ASSERT_NE(n.left, 0u);
      EXPECT_EQ(n.left & ~KindMask, index + 1) << "left child follows its parent";
      EXPECT_GT(n.right & ~KindMask, index);
      stack.push_back({n.right, index});
      stack.push_back({n.left, index});
    } else {
      prims.insert(n.padd1);
    }
  }
  EXPECT_EQ(visited, nodes.size()) << "every node is reached once";
  EXPECT_EQ(std::set<std::uint32_t>(prims.begin(), prims.end()).size(), prims.size());
  EXPECT_LE(prims.size(), triangles);
}

TEST(PackedMeshBvh2, TreeShapeAndClosestHits) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
  };
  const std::vector<Case> cases = {
      {"3 x 3 grid", game_kit::meshes::gridMesh(3)},
      {"24 x 24 grid", game_kit::meshes::gridMesh(24)},
      {"random soup", game_kit::meshes::randomSoup(2000, 5)},
      {"coincident triangles", game_kit::meshes::coincidentMesh(300)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackedMesh pkg(c.mesh, PackedMesh::PK_VisualMorph);
    pkg.packBVH2(c.mesh);
    expectTreeShape(pkg.bvhNodes, c.mesh.polygons.material_indices.size());
    expectOracle(c.mesh, false, 400);
  }
}

// Levels from the root to the deepest leaf of a two-wide tree (a lone leaf is level 0).
std::size_t treeDepth(const std::vector<PackedMesh::BVHNode>& nodes) {
  std::size_t deepest = 0;
  std::vector<std::pair<std::uint32_t, std::size_t>> stack{{PackedMesh::BVH_BoxNode, 0}};
  if (nodes.size() == 1) return 0;
  while (!stack.empty()) {
    const auto [ref, level] = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, level);
    if ((ref & KindMask) != PackedMesh::BVH_BoxNode) continue;
    const auto n = decodeBvhNode(nodes[ref & ~KindMask]);
    stack.push_back({n.left, level + 1});
    stack.push_back({n.right, level + 1});
  }
  return deepest;
}

// Zero-area boxes: every triangle is a point, the points lie along x.
skarda::Mesh pointsOnALine(std::uint32_t triangles) {
  std::vector<skarda::Vec3> pos;
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) {
    for (int k = 0; k < 3; ++k) pos.push_back({float(i), 0, 0});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return worldMesh(pos, tris);
}

// The same triangle moved by a few units in the last place, so no two boxes are quite equal.
skarda::Mesh jitteredCoincidentMesh(std::uint32_t triangles) {
  std::vector<skarda::Vec3> pos;
  std::vector<Tri> tris;
  for (std::uint32_t i = 0; i < triangles; ++i) {
    const float d = float(i % 7) * 1e-7f;
    pos.push_back({d, 0, 0});
    pos.push_back({1 + d, 0, d});
    pos.push_back({0, d, 1});
    tris.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  return worldMesh(pos, tris);
}

// Inputs on which every surface-area split costs the same, or all but the same, so that the plain
// build peels one triangle off per level (quadratic time, a chain as deep as the world): the tree
// stays valid and no deeper than the tracer's 64-entry traversal stack, and sets without any
// spatial order halve down to their leaves.
TEST(PackedMeshBvh2, DegenerateWorldsStayShallow) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
    std::size_t maxDepth;
  };
  const std::vector<Case> cases = {
      {"coincident triangles", coincidentMesh(1500), 11},
      {"points on a line", pointsOnALine(1500), 11},
      {"nearly coincident triangles", jitteredCoincidentMesh(1500), 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.mesh.polygons.material_indices.size();
    PackedMesh pkg(c.mesh, PackedMesh::PK_VisualMorph);
    pkg.packBVH2(c.mesh);
    ASSERT_EQ(pkg.bvhNodes.size(), 2 * n - 1) << "one leaf per triangle";
    expectTreeShape(pkg.bvhNodes, n);
    EXPECT_LE(treeDepth(pkg.bvhNodes), c.maxDepth);
  }
}

// 64-bit FNV-1a over the bytes of a node list.
template <class Node>
std::uint64_t digest(const std::vector<Node>& nodes) {
  std::uint64_t h = 14695981039346656037ull;
  const auto* b   = reinterpret_cast<const unsigned char*>(nodes.data());
  for (std::size_t i = 0; i < nodes.size() * sizeof(Node); ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// Ordinary worlds keep the hierarchies of the plain surface-area build, byte for byte (the
// digests are those of the trees built before degenerate splits were bounded).
TEST(PackedMeshBvh2, OrdinaryWorldsKeepTheirTrees) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
    std::uint64_t bvh2, bvh8;
  };
  const std::vector<Case> cases = {
      {"24 x 24 grid", gridMesh(24), 12411767978364656935ull, 12055404098258177339ull},
      {"random soup", randomSoup(2000, 5), 2324883930074430283ull, 4570573270886862919ull},
      {"strip", stripMesh(500), 4800712057166378087ull, 18082153754538331213ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PackedMesh pkg(c.mesh, PackedMesh::PK_VisualMorph);
    pkg.packBVH2(c.mesh);
    pkg.packCWBVH8(c.mesh);
    EXPECT_EQ(digest(pkg.bvhNodes), c.bvh2);
    EXPECT_EQ(digest(pkg.bvh8Nodes), c.bvh8);
  }
}

TEST(PackedMeshBvh2, SahSplitChoosesTheCheaperAxis) {
  // Four fragments in a row along z, spread far on z: the z split in the middle wins.
  std::vector<PackedMesh::Fragment> f(4);
  for (int i = 0; i < 4; ++i) {
    f[i].bbmin    = {0, 0, float(10 * (3 - i))};
    f[i].bbmax    = {1, 1, float(10 * (3 - i) + 1)};
    f[i].centroid = (f[i].bbmin + f[i].bbmax) * 0.5f;
    f[i].prim0    = std::uint32_t(i);
  }
  const auto [split, ok] = PackedMesh::findNodeSplitSah(f.data(), f.size());
  EXPECT_TRUE(ok);
  EXPECT_EQ(split, 2u) << "the middle split is the cheapest";
  EXPECT_EQ(f[0].prim0, 3u) << "left sorted by z";
  EXPECT_EQ(PackedMesh::findNodeSplit(f.data(), 1, true).second, 3.4028235e38f);
  EXPECT_EQ(PackedMesh::findNodeSplit(f.data(), 4, false).first, 2u);
}

TEST(PackedMeshBvh8, SmallWorlds) {
  PackedMesh pkg(game_kit::meshes::worldMesh({}, {}), PackedMesh::PK_VisualMorph);
  pkg.packCWBVH8(game_kit::meshes::worldMesh({}, {}));
  ASSERT_EQ(pkg.bvh8Nodes.size(), 5u);
  for (const auto& e : pkg.bvh8Nodes) EXPECT_EQ(e, PackedMesh::UVec4());

  // One triangle in the plane y = 0: a flat axis must still give a defined grid.
  const auto one = game_kit::meshes::worldMesh({{2, 0, 1}, {6, 0, 1}, {2, 0, 9}}, {{0, 1, 2}});
  pkg.packCWBVH8(one);
  ASSERT_EQ(pkg.bvh8Nodes.size(), 8u);
  const auto root = decodeBvh8Node(pkg.bvh8Nodes, 0);
  EXPECT_EQ(root.meta[0], 0x20);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(root.meta[i], 0);
  EXPECT_EQ(root.pPrimitives, 5u);
  EXPECT_EQ(root.pNodes, 0u);
  EXPECT_EQ(root.imask, 0);
  EXPECT_TRUE(root.p.x == 0 && root.p.y == 0 && root.p.z == 0) << "the grid spans the origin";
  EXPECT_EQ(root.e[1], 1) << "a flat axis takes the smallest normal step";
  EXPECT_EQ(root.qminY[0], 0);
  EXPECT_EQ(root.qmaxY[0], 0);
  // x spans 0..6: step 2^ceil(log2(6/255)) = 2^-5, so the triangle's 2..6 is 64..192.
  EXPECT_EQ(root.e[0], 127 - 5);
  EXPECT_EQ(root.qminX[0], 64);
  EXPECT_EQ(root.qmaxX[0], 192);
  EXPECT_EQ(pkg.bvh8Nodes[5],
            PackedMesh::UVec4(std::bit_cast<std::uint32_t>(2.f), 0, std::bit_cast<std::uint32_t>(1.f), 0));
  EXPECT_EQ(pkg.bvh8Nodes[6].x, std::bit_cast<std::uint32_t>(6.f));
  EXPECT_EQ(pkg.bvh8Nodes[7].z, std::bit_cast<std::uint32_t>(9.f));

  // A sliver whose y extent is a denormal: the step stays expressible.
  const auto sliver = game_kit::meshes::worldMesh({{0, 0, 0}, {5, 1e-39f, 0}, {0, 0, 5}}, {{0, 1, 2}});
  pkg.packCWBVH8(sliver);
  const auto s = decodeBvh8Node(pkg.bvh8Nodes, 0);
  EXPECT_GE(s.e[1], 1);
  EXPECT_LE(s.qmaxY[0], 255);
  expectOracle(one, true, 200);
  expectOracle(sliver, true, 200);
}

TEST(PackedMeshBvh8, ChildrenFollowTheirParentsBlock) {
  // Nine separate triangles: eight slots, one of them internal.
  const auto mesh = game_kit::meshes::randomSoup(9, 2);
  PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
  pkg.packCWBVH8(mesh);
  const auto root = decodeBvh8Node(pkg.bvh8Nodes, 0);
  ASSERT_EQ(std::popcount(unsigned(root.imask)), 1);
  EXPECT_EQ(root.pNodes, 5u);
  EXPECT_EQ(root.pPrimitives, 10u) << "leaf records right after the internal child";
  int leaves = 0;
  for (int i = 0; i < 8; ++i) {
    if (root.imask & (1 << i)) {
      EXPECT_EQ(root.meta[i], 0x20 | (24 + i));
    } else {
      EXPECT_EQ(root.meta[i], 0x20 | ((3 * leaves) & 0x1F));
      ++leaves;
    }
  }
  EXPECT_EQ(leaves, 7);
  const auto child = decodeBvh8Node(pkg.bvh8Nodes, root.pNodes);
  EXPECT_EQ(child.pPrimitives, 10u + 3 * 7) << "after all of the root's children";
  EXPECT_EQ(pkg.bvh8Nodes.size(), 5u + 5 + 3 * 7 + 3 * 2);
}

TEST(PackedMeshBvh8, ClosestHitsOverTheLeafTriangles) {
  struct Case {
    const char* name;
    skarda::Mesh mesh;
  };
  const std::vector<Case> cases = {
      {"3 x 3 grid", game_kit::meshes::gridMesh(3)},
      {"40 x 40 grid", game_kit::meshes::gridMesh(40)},
      {"random soup", game_kit::meshes::randomSoup(3000, 9)},
      {"coincident triangles", game_kit::meshes::coincidentMesh(200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectOracle(c.mesh, true, 400);
  }
}

}  // namespace

namespace {

// Leaf triangle numbers of an eight-wide tree, walked from the root at entry 0.
std::multiset<std::uint32_t> leafPrims(const std::vector<PackedMesh::UVec4>& entries) {
  std::multiset<std::uint32_t> prims;
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const auto n = decodeBvh8Node(entries, stack.back());
    stack.pop_back();
    int inner = 0;
    for (int i = 0; i < 8; ++i) {
      if (n.meta[i] == 0) continue;
      if (n.imask & (1 << i))
        stack.push_back(n.pNodes + 5 * std::size_t(inner++));
      else
        prims.insert(entries.at(n.pPrimitives + (n.meta[i] & 0x1F)).w);
    }
  }
  return prims;
}

TEST(PackedMeshBvh8Median, OctantOrderAndIndexListReads) {
  PackedMesh::Block blocks[8];
  blocks[0].bbmin = {1, 1, 1}, blocks[0].bbmax = {3, 3, 3}, blocks[0].size = 1;
  blocks[1].bbmin = {-3, -3, -3}, blocks[1].bbmax = {-1, -1, -1}, blocks[1].size = 2;
  PackedMesh::orderBlocks(blocks, 2, {-3, -3, -3}, {3, 3, 3});
  EXPECT_EQ(blocks[0].size, 2u) << "slot 0 takes the strictly smallest cost first";
  EXPECT_EQ(blocks[7].size, 1u);
  for (int s = 1; s < 7; ++s) EXPECT_EQ(blocks[s].size, 0u);

  // One triangle: its corners come through the caller's list, zero past it.
  const auto one = game_kit::meshes::worldMesh({{2, 0, 1}, {6, 0, 1}, {2, 0, 9}}, {{0, 1, 2}});
  auto frags     = PackedMesh::packQuads(one);
  PackedMesh pkg(one, PackedMesh::PK_VisualMorph);
  std::vector<PackedMesh::UVec4> nodes(5);
  const std::vector<std::uint32_t> list{2, 1};
  const auto root = pkg.packCWBVH8(one, nodes, list, frags.data(), frags.size());
  ASSERT_EQ(nodes.size(), 8u);
  EXPECT_EQ(root.pPrimitives, 5u);
  EXPECT_EQ(nodes[5].x, std::bit_cast<std::uint32_t>(2.f)) << "list entry 0 names vertex 2";
  EXPECT_EQ(nodes[5].z, std::bit_cast<std::uint32_t>(9.f));
  EXPECT_EQ(nodes[6].x, std::bit_cast<std::uint32_t>(6.f));
  EXPECT_EQ(nodes[7], PackedMesh::UVec4()) << "past the list: a zero corner";

  const std::vector<std::uint32_t> wild{7, 1000, 0};
  nodes.assign(5, {});
  pkg.packCWBVH8(one, nodes, wild, frags.data(), frags.size());
  EXPECT_EQ(nodes[5], PackedMesh::UVec4()) << "a missing vertex: a zero corner";
}

TEST(PackedMeshBvh8Median, EveryFragmentInOneLeaf) {
  for (std::uint32_t n : {1u, 2u, 8u, 9u, 100u, 1000u}) {
    SCOPED_TRACE(n);
    const auto mesh = game_kit::meshes::randomSoup(n, n);
    auto frags      = PackedMesh::packQuads(mesh);
    PackedMesh pkg(mesh, PackedMesh::PK_VisualMorph);
    std::vector<PackedMesh::UVec4> nodes(5);
    const auto root = pkg.packCWBVH8(mesh, nodes, mesh.polygons.vertex_indices, frags.data(), frags.size());
    std::memcpy(static_cast<void*>(nodes.data()), &root, sizeof(root));
    const auto prims = leafPrims(nodes);
    EXPECT_EQ(prims.size(), n);
    EXPECT_EQ(std::set<std::uint32_t>(prims.begin(), prims.end()).size(), n);
  }
  // Coincident fragments halve like any others.
  const auto same = game_kit::meshes::coincidentMesh(64);
  auto frags      = PackedMesh::packQuads(same);
  PackedMesh pkg(same, PackedMesh::PK_VisualMorph);
  std::vector<PackedMesh::UVec4> nodes(5);
  const auto root = pkg.packCWBVH8(same, nodes, same.polygons.vertex_indices, frags.data(), frags.size());
  std::memcpy(static_cast<void*>(nodes.data()), &root, sizeof(root));
  EXPECT_EQ(leafPrims(nodes).size(), 64u);
}

}  // namespace
