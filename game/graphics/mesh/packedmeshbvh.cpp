// The two-wide ray-tracing hierarchy over the quad fragments of a world, and the block splitting
// that the eight-wide one shares. Both hierarchies are built with an explicit stack in the order of
// a depth-first build (parents first, a whole left subtree before the right).
//
// The surface-area split alone can take one fragment off a range per level: every split of
// coincident or zero-area fragments costs the same, and a range where each fragment dwarfs the
// ones before it always sheds its largest. Such a range falls back to halving along its centroids'
// longest axis, and so does every range that would otherwise reach deeper than the tracer's
// traversal stack, so a build stays n log n per level on any input and no deeper than that stack.
#include "packedmesh.h"

#include "graphics/mesh/packedmeshbvhsplit.h"
#include "graphics/mesh/packedmeshinput.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float MaxCost = std::numeric_limits<float>::max();
// A split must beat leaving the range whole by more than the rounding of its cost sum to count.
constexpr float LeastGain = 0.99999f;

Vantor::Vec3 position(const skarda::Mesh& mesh, std::uint32_t id) {
  const auto& p = mesh.vertices[id];
  return {p.x, p.y, p.z};
}

float area(const Vantor::Vec3& lo, const Vantor::Vec3& hi) {
  const auto d = hi - lo;
  return 2.f * (d.x * d.y + d.y * d.z + d.z * d.x);
}

void grow(Vantor::Vec3& lo, Vantor::Vec3& hi, const Vantor::Vec3& bmin, const Vantor::Vec3& bmax) {
  lo.x = std::min(lo.x, bmin.x), lo.y = std::min(lo.y, bmin.y), lo.z = std::min(lo.z, bmin.z);
  hi.x = std::max(hi.x, bmax.x), hi.y = std::max(hi.y, bmax.y), hi.z = std::max(hi.z, bmax.z);
}

// Ascending with NaN after every number, so the order stays strict for std::sort.
bool lessNanLast(float a, float b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return !na && nb;
  return a < b;
}

float axisOf(const Vantor::Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void sortByAxis(PackedMesh::Fragment* frag, std::size_t size, int axis) {
  std::sort(frag, frag + size, [axis](const PackedMesh::Fragment& a, const PackedMesh::Fragment& b) {
    return lessNanLast(axisOf(a.centroid, axis), axisOf(b.centroid, axis));
  });
}

// The axis along which the centroids spread the most; z when they do not spread at all.
int longestCentroidAxis(const PackedMesh::Fragment* frag, std::size_t size) {
  Vantor::Vec3 lo = frag[0].centroid, hi = frag[0].centroid;
  for (std::size_t i = 1; i < size; ++i) grow(lo, hi, frag[i].centroid, frag[i].centroid);
  const auto d = hi - lo;
  if (d.x > d.y && d.x > d.z) return 0;
  return d.y > d.z ? 1 : 2;
}

bool centroidsCoincide(const PackedMesh::Fragment* frag, std::size_t size) {
  for (std::size_t i = 1; i < size; ++i)
    if (!(frag[i].centroid == frag[0].centroid)) return false;
  return true;
}

}  // namespace

void PackedMesh::computeBbox(Vantor::Vec3& bbmin, Vantor::Vec3& bbmax, const Fragment* frag,
                             std::size_t size) {
  if (size == 0) return;
  bbmin = frag[0].bbmin;
  bbmax = frag[0].bbmax;
  for (std::size_t i = 1; i < size; ++i) grow(bbmin, bbmax, frag[i].bbmin, frag[i].bbmax);
}

std::pair<std::uint32_t, float> PackedMesh::findNodeSplit(const Fragment* frag, std::size_t n, bool useSah) {
  if (!useSah) return {std::uint32_t(n / 2), 0.f};
  if (n < 2) return {0, MaxCost};

  std::vector<float> right(n - 1);
  Vantor::Vec3 lo = frag[n - 1].bbmin, hi = frag[n - 1].bbmax;
  for (std::size_t i = n - 1; i-- > 0;) {
    right[i] = area(lo, hi);
    grow(lo, hi, frag[i].bbmin, frag[i].bbmax);
  }

  float best          = MaxCost;
  std::uint32_t split = std::uint32_t(n / 2);
  lo = frag[0].bbmin, hi = frag[0].bbmax;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (i > 0) grow(lo, hi, frag[i].bbmin, frag[i].bbmax);
    const float cost = area(lo, hi) * float(i + 1) + right[i] * float(n - i - 1);
    if (cost < best) {
      best  = cost;
      split = std::uint32_t(i + 1);
    }
  }
  return {split, best};
}

std::size_t PackedMeshBvhSplit::medianLevels(std::size_t size) {
  std::size_t levels = 0;
  while (levels < 64 && (std::size_t(1) << levels) < size) ++levels;
  return levels;
}

PackedMeshBvhSplit::Rule PackedMeshBvhSplit::ruleAt(std::size_t levels, std::size_t size) {
  return levels + medianLevels(size) >= MaxTreeDepth ? median : PackedMesh::findNodeSplitSah;
}

std::pair<std::uint32_t, bool> PackedMeshBvhSplit::median(PackedMesh::Fragment* frag, std::size_t size) {
  using Fragment = PackedMesh::Fragment;
  if (size < 2) return {0, true};
  const int axis   = longestCentroidAxis(frag, size);
  const auto split = std::uint32_t(size / 2);
  std::nth_element(frag, frag + split, frag + size, [axis](const Fragment& a, const Fragment& b) {
    return lessNanLast(axisOf(a.centroid, axis), axisOf(b.centroid, axis));
  });
  return {split, true};
}

// A range on which no split gains anything (coincident or zero-area fragments) is halved.
std::pair<std::uint32_t, bool> PackedMesh::findNodeSplitSah(Fragment* frag, std::size_t size) {
  if (size > 2 && centroidsCoincide(frag, size)) return PackedMeshBvhSplit::median(frag, size);
  std::pair<std::uint32_t, float> axis[3];
  for (int a = 0; a < 3; ++a) {
    sortByAxis(frag, size, a);
    axis[a] = findNodeSplit(frag, size, true);
  }
  int chosen = 2;
  if (axis[1].second < axis[chosen].second) chosen = 1;
  if (axis[0].second < axis[chosen].second) chosen = 0;
  Vantor::Vec3 lo, hi;
  computeBbox(lo, hi, frag, size);
  const float whole = area(lo, hi) * float(size);
  if (!(axis[chosen].second < whole * LeastGain)) return PackedMeshBvhSplit::median(frag, size);
  if (chosen != 2) sortByAxis(frag, size, chosen);
  return {axis[chosen].first, true};
}

void PackedMesh::packBlocks(Block* out, std::uint32_t& outSz, std::uint8_t destSz, Fragment* frag,
                            std::size_t size) {
  PackedMeshBvhSplit::packBlocks(out, outSz, destSz, frag, size, findNodeSplitSah);
}

void PackedMeshBvhSplit::packBlocks(PackedMesh::Block* out, std::uint32_t& outSz, std::uint8_t destSz,
                                    PackedMesh::Fragment* frag, std::size_t size, Rule rule) {
  using Block     = PackedMesh::Block;
  out[outSz]      = Block();
  out[outSz].frag = frag;
  out[outSz].size = size;
  ++outSz;

  while (outSz < destSz) {
    std::uint32_t largest = 0;
    for (std::uint32_t i = 1; i < outSz; ++i)
      if (out[i].size > out[largest].size) largest = i;
    Block& b = out[largest];
    if (b.size < 2) break;
    const std::uint32_t split = rule(b.frag, b.size).first;
    out[outSz]                = Block();
    out[outSz].frag           = b.frag + split;
    out[outSz].size           = b.size - split;
    b.size                    = split;
    ++outSz;
  }

  for (std::uint32_t i = 0; i < outSz; ++i)
    PackedMesh::computeBbox(out[i].bbmin, out[i].bbmax, out[i].frag, out[i].size);
  std::sort(out, out + outSz, [](const Block& a, const Block& b) {
    return lessNanLast(area(a.bbmin, a.bbmax) * float(a.size), area(b.bbmin, b.bbmax) * float(b.size));
  });
}

void PackedMesh::packBVH2(const skarda::Mesh& mesh) {
  packBVH2(mesh, PackedMeshInput::validTriangles(mesh));
}

void PackedMesh::packBVH2(const skarda::Mesh& mesh, const std::vector<std::uint32_t>& triangles) {
  auto frags = packQuads(mesh, triangles);
  std::vector<BVHNode> nodes;
  if (!frags.empty()) packBVH2(mesh, nodes, frags.data(), frags.size(), 0);
  bvhNodes = std::move(nodes);
}

std::uint32_t PackedMesh::packBVH2(const skarda::Mesh& mesh, std::vector<BVHNode>& nodes, Fragment* frag,
                                   std::size_t size, std::size_t) {
  if (size == 0) return BVH_NullNode;

  enum Side { Root, Left, Right };
  struct Task {
    Fragment* frag;
    std::size_t size;
    std::size_t parent;
    Side side;
    std::size_t depth;
  };
  std::uint32_t rootRef = BVH_NullNode;
  std::vector<Task> stack;
  stack.push_back({frag, size, 0, Root, 0});

  while (!stack.empty()) {
    const Task t = stack.back();
    stack.pop_back();

    const auto index = std::uint32_t(nodes.size());
    std::uint32_t ref;
    if (t.size == 1) {
      const Fragment& f = *t.frag;
      BVHNode leaf;
      const auto p0   = position(mesh, f.ibo[0]);
      leaf.lmin       = p0;
      leaf.lmax       = position(mesh, f.ibo[1]) - p0;
      leaf.rmin       = position(mesh, f.ibo[2]) - p0;
      const bool quad = f.prim1 != 0xFFFFFFFF;
      if (quad) leaf.rmax = position(mesh, f.ibo[3]) - p0;
      leaf.padd1 = f.prim0;
      nodes.push_back(leaf);
      ref = (quad ? BVH_Tri2Node : BVH_Tri1Node) | index;
    } else {
      Block blocks[2];
      std::uint32_t count = 0;
      PackedMeshBvhSplit::packBlocks(blocks, count, 2, t.frag, t.size,
                                     PackedMeshBvhSplit::ruleAt(t.depth, t.size));
      BVHNode box;
      box.lmin = blocks[0].bbmin;
      box.lmax = blocks[0].bbmax;
      box.rmin = blocks[1].bbmin;
      box.rmax = blocks[1].bbmax;
      nodes.push_back(box);
      ref = BVH_BoxNode | index;
      // The left subtree is taken first, so it is emitted whole before the right one.
      if (blocks[1].size != 0) stack.push_back({blocks[1].frag, blocks[1].size, index, Right, t.depth + 1});
      if (blocks[0].size != 0) stack.push_back({blocks[0].frag, blocks[0].size, index, Left, t.depth + 1});
    }

    if (t.side == Root)
      rootRef = ref;
    else if (t.side == Left)
      nodes[t.parent].left = ref;
    else
      nodes[t.parent].right = ref;
  }
  return rootRef;
}
