// The eight-wide compressed ray-tracing hierarchy: child boxes quantised to 8 bits on a per-node
// grid. Built with an explicit stack in the order of a depth-first build (a node's whole child
// block first, then each internal child's subtree in slot order), as deep worlds nest far.
#include "packedmesh.h"

#include "graphics/mesh/packedmeshbvhsplit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

Vantor::Vec3 position(const skarda::Mesh& mesh, std::uint32_t id) {
  const auto& p = mesh.vertices[id];
  return {p.x, p.y, p.z};
}

// Writing the test as !(v > 0) sends NaN to 0 together with negative values. The cast truncates,
// so callers round with floor or ceil first.
std::uint8_t quantise(float v) {
  if (!(v > 0.f)) return 0;
  if (v >= 255.f) return 255;
  return std::uint8_t(v);
}

void storeNode(std::vector<PackedMesh::UVec4>& nodes, std::size_t at, const PackedMesh::CWBVH8& node) {
  std::memcpy(static_cast<void*>(&nodes[at]), &node, sizeof(node));
}

float axisOf(const Vantor::Vec3& v, int axis) {
  return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

}  // namespace

// The box around the slots sets the grid origin and a step per axis, and child boxes become byte
// offsets on that grid. pNodes and pPrimitives leave here as counts of internal children and
// leaves; buildCW8 replaces them with element indices.
PackedMesh::CWBVH8 PackedMesh::nodeFromBlocks(Block* blocks) {
  CWBVH8 node;
  Vantor::Vec3 lo, hi;
  for (int i = 0; i < 8; ++i) {
    const bool empty        = blocks[i].size == 0;
    const Vantor::Vec3 bmin = empty ? Vantor::Vec3() : blocks[i].bbmin;
    const Vantor::Vec3 bmax = empty ? Vantor::Vec3() : blocks[i].bbmax;
    if (i == 0) {
      lo = bmin, hi = bmax;
      continue;
    }
    lo.x = std::min(lo.x, bmin.x), lo.y = std::min(lo.y, bmin.y), lo.z = std::min(lo.z, bmin.z);
    hi.x = std::max(hi.x, bmax.x), hi.y = std::max(hi.y, bmax.y), hi.z = std::max(hi.z, bmax.z);
  }
  node.p = lo;

  float inv[3];
  const float extent[3] = {hi.x - lo.x, hi.y - lo.y, hi.z - lo.z};
  for (int a = 0; a < 3; ++a) {
    // A flat axis (or a denormal extent) would give a zero or unrepresentable step: the step is
    // kept at the smallest normal float at least, so the exponent byte is 1 or more.
    float x = extent[a] * 0.003921569f;
    if (!(x >= std::numeric_limits<float>::min())) x = std::numeric_limits<float>::min();
    // Rounding up to a power of two keeps the extent within 255 steps and lets one exponent byte
    // hold the step. An extent of 100 gives x of about 0.392 and a step of 0.5: the byte is 126
    // and the far side lands at 200.
    const float step = std::exp2(std::ceil(std::log2(x)));
    node.e[a]        = std::uint8_t(std::bit_cast<std::uint32_t>(step) >> 23);
    inv[a]           = 1.f / step;
  }

  std::uint32_t internal = 0, leaves = 0;
  for (int i = 0; i < 8; ++i) {
    const Block& b = blocks[i];
    if (b.size == 0) continue;
    if (b.size == 1) {
      // The low five bits hold the leaf's triangle offset, three elements per leaf: the third leaf
      // gets 6, so 0x26. Eight leaves reach 21 at most, below the 24 to 31 of internal children.
      node.meta[i] = std::uint8_t(0x20 | ((3 * leaves) & 0x1F));
      ++leaves;
    } else {
      // Internal children are numbered by slot, not by count: slot 3 gives 27, so 0x3B, and sets
      // bit 3 of imask.
      node.meta[i] = std::uint8_t(0x20 | (24 + i));
      node.imask |= std::uint8_t(1u << i);
      ++internal;
    }
    // Lower sides round down and upper sides round up, so rounding widens the child's box and does
    // not cut into it.
    node.qmin_x[i] = quantise(std::floor((b.bbmin.x - node.p.x) * inv[0]));
    node.qmax_x[i] = quantise(std::ceil((b.bbmax.x - node.p.x) * inv[0]));
    node.qmin_y[i] = quantise(std::floor((b.bbmin.y - node.p.y) * inv[1]));
    node.qmax_y[i] = quantise(std::ceil((b.bbmax.y - node.p.y) * inv[1]));
    node.qmin_z[i] = quantise(std::floor((b.bbmin.z - node.p.z) * inv[2]));
    node.qmax_z[i] = quantise(std::ceil((b.bbmax.z - node.p.z) * inv[2]));
  }
  node.pNodes      = internal;
  node.pPrimitives = leaves;
  return node;
}

void PackedMesh::packCWBVH8(const skarda::Mesh& mesh) {
  auto frags = packQuads(mesh);
  // Five elements are held for the root, which is known only once buildCW8 returns; what lies
  // below it is appended from element 5 on. A mesh without fragments stores a default node there.
  std::vector<UVec4> nodes(5);
  CWBVH8 root;
  if (!frags.empty()) root = packCWBVH8(mesh, nodes, frags.data(), frags.size());
  storeNode(nodes, 0, root);
  bvh8Nodes = std::move(nodes);
}

PackedMesh::CWBVH8 PackedMesh::packCWBVH8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes, Fragment* frag,
                                          std::size_t size) {
  return buildCW8(mesh, nodes, nullptr, frag, size);
}

PackedMesh::CWBVH8 PackedMesh::packCWBVH8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes,
                                          const std::vector<std::uint32_t>& ibo, Fragment* frag,
                                          std::size_t size) {
  return buildCW8(mesh, nodes, &ibo, frag, size);
}

// Returns the root without storing it. Other nodes get their elements reserved by the parent and
// are filled when their own range is popped. Places are kept as indices because resizing nodes can
// move its storage. Fragments are reordered in place, within the range being split.
PackedMesh::CWBVH8 PackedMesh::buildCW8(const skarda::Mesh& mesh, std::vector<UVec4>& nodes,
                                        const std::vector<std::uint32_t>* ibo, Fragment* frag,
                                        std::size_t size) {
  if (size == 0) return CWBVH8();

  // A leaf corner: the fragment's own, or read through the caller's index list, where an entry
  // past the list or naming a missing vertex gives a zero corner.
  auto corner = [&](const Fragment& f, int k) -> Vantor::Vec3 {
    if (ibo == nullptr) return position(mesh, f.ibo[k]);
    // With an index list, prim0 is the place of the first corner in that list: a prim0 of 6 reads
    // entries 6, 7 and 8.
    const std::size_t at = std::size_t(f.prim0) + std::size_t(k);
    if (at >= ibo->size() || (*ibo)[at] >= mesh.vertices.size()) return Vantor::Vec3();
    return position(mesh, (*ibo)[at]);
  };

  constexpr std::size_t NoSlot = std::size_t(-1);
  struct Task {
    Fragment* frag;
    std::size_t size;
    std::size_t at;
    std::size_t depth;
  };
  CWBVH8 root;
  std::vector<Task> stack;
  stack.push_back({frag, size, NoSlot, 0});

  while (!stack.empty()) {
    const Task t = stack.back();
    stack.pop_back();

    Block blocks[8];
    std::uint32_t count = 0;
    // An eight-wide level spends three binary ones of the depth the tracer can walk.
    if (ibo == nullptr)
      PackedMeshBvhSplit::packBlocks(blocks, count, 8, t.frag, t.size,
                                     PackedMeshBvhSplit::ruleAt(3 * t.depth, t.size));
    else
      packCW8Blocks(blocks, count, mesh, nodes, t.frag, t.size, 0);
    CWBVH8 node               = nodeFromBlocks(blocks);
    const std::uint32_t inner = node.pNodes, leaves = node.pPrimitives;
    // If nodes holds 5 elements and this node has two internal children and one leaf, a is 5: the
    // children go to 5 and 10, the triangle to 15 up to 17, and the first child's own block starts
    // at 18.
    const auto a     = std::uint32_t(nodes.size());
    node.pNodes      = inner != 0 ? a : 0;
    node.pPrimitives = leaves != 0 ? a + 5 * inner : 0;
    nodes.resize(std::size_t(a) + 5 * inner + 3 * leaves);

    Task children[8];
    std::uint32_t ni = 0, li = 0;
    for (int i = 0; i < 8; ++i) {
      const Block& b = blocks[i];
      if (b.size == 0) continue;
      if (node.imask & (1u << i)) {
        children[ni] = {b.frag, b.size, std::size_t(a) + 5 * ni, t.depth + 1};
        ++ni;
        continue;
      }
      const Fragment& f   = *b.frag;
      const std::size_t r = std::size_t(node.pPrimitives) + 3 * li;
      for (int k = 0; k < 3; ++k) {
        const auto p = corner(f, k);
        nodes[r + k] = UVec4(std::bit_cast<std::uint32_t>(p.x), std::bit_cast<std::uint32_t>(p.y),
                             std::bit_cast<std::uint32_t>(p.z), k == 0 ? f.prim0 : 0);
      }
      ++li;
    }
    // Children in slot order, each with its whole subtree before the next.
    for (std::uint32_t i = ni; i-- > 0;) stack.push_back(children[i]);

    if (t.at == NoSlot)
      root = node;
    else
      storeNode(nodes, t.at, node);
  }
  return root;
}

// Halves the range three times and adds eight blocks, some of size 0 when fragments are few: five
// fragments give sizes 0, 1, 0, 1, 0, 1, 1, 1 before ordering. Later sorts stay inside their half,
// so blocks already added keep their fragments. The outer call needs outSz at 0.
void PackedMesh::packCW8Blocks(Block* out, std::uint32_t& outSz, const skarda::Mesh& mesh,
                               std::vector<UVec4>& nodes, Fragment* frag, std::size_t size,
                               std::uint8_t depth) {
  Vantor::Vec3 lo, hi;
  computeBbox(lo, hi, frag, size);
  if (depth > 2) {
    out[outSz]       = Block();
    out[outSz].bbmin = lo;
    out[outSz].bbmax = hi;
    out[outSz].frag  = frag;
    out[outSz].size  = size;
    ++outSz;
    return;
  }

  const auto ext = hi - lo;
  const int axis = (ext.x > ext.y && ext.x > ext.z) ? 0 : (ext.y > ext.x && ext.y > ext.z) ? 1 : 2;
  std::sort(frag, frag + size, [axis](const Fragment& a, const Fragment& b) {
    const float ca = axisOf(a.centroid, axis), cb = axisOf(b.centroid, axis);
    // std::sort needs a strict weak order, which NaN breaks under a plain less-than. NaN centroids
    // go last and count as equal to one another.
    const bool na = std::isnan(ca), nb = std::isnan(cb);
    if (na || nb) return !na && nb;
    return ca < cb;
  });
  const std::size_t h = size / 2;
  packCW8Blocks(out, outSz, mesh, nodes, frag, h, std::uint8_t(depth + 1));
  packCW8Blocks(out, outSz, mesh, nodes, frag + h, size - h, std::uint8_t(depth + 1));
  if (depth == 0) orderBlocks(out, outSz, lo, hi);
}

// Places blocks by direction. Bits 4, 2 and 1 of a slot number flip x, y and z, so slot 5 stands
// for (-1, 1, -1); the lowest dot product wins, which draws a block lying towards +x, -y, +z. The
// array must have eight entries, as they are all rewritten.
void PackedMesh::orderBlocks(Block* blocks, std::uint32_t numBlocks, Vantor::Vec3 bbmin, Vantor::Vec3 bbmax) {
  constexpr float Far       = std::numeric_limits<float>::max();
  const Vantor::Vec3 centre = (bbmin + bbmax) * 0.5f;
  numBlocks                 = std::min<std::uint32_t>(numBlocks, 8);

  float cost[8][8];
  for (int s = 0; s < 8; ++s) {
    const Vantor::Vec3 d(s & 4 ? -1.f : 1.f, s & 2 ? -1.f : 1.f, s & 1 ? -1.f : 1.f);
    for (std::uint32_t c = 0; c < 8; ++c) {
      cost[s][c] = Far;
      if (c < numBlocks)
        cost[s][c] = Vantor::Vec3::dotProduct((blocks[c].bbmin + blocks[c].bbmax) * 0.5f - centre, d);
    }
  }

  int slotOf[8], blockIn[8];
  std::fill(slotOf, slotOf + 8, -1);
  std::fill(blockIn, blockIn + 8, -1);
  // Greedy matching: a round takes the cheapest pair of free slot and unplaced block, ties going
  // to the lower slot and then the lower block. A NaN cost never beats best, so that block stays
  // unplaced here.
  while (true) {
    float best = Far;
    int bs = -1, bc = -1;
    for (int s = 0; s < 8; ++s) {
      if (blockIn[s] >= 0) continue;
      for (std::uint32_t c = 0; c < numBlocks; ++c) {
        if (slotOf[c] >= 0) continue;
        if (cost[s][c] < best) {
          best = cost[s][c];
          bs = s, bc = int(c);
        }
      }
    }
    if (bs < 0) break;
    slotOf[bc]  = bs;
    blockIn[bs] = bc;
  }
  // Blocks without a usable cost take the first free slot, so none is lost; with at most eight
  // blocks there is one left.
  for (std::uint32_t c = 0; c < numBlocks; ++c) {
    if (slotOf[c] >= 0) continue;
    for (int s = 0; s < 8; ++s)
      if (blockIn[s] < 0) {
        slotOf[c]  = s;
        blockIn[s] = int(c);
        break;
      }
  }

  Block ordered[8];
  for (int s = 0; s < 8; ++s)
    if (blockIn[s] >= 0) ordered[s] = blocks[blockIn[s]];
  std::copy(ordered, ordered + 8, blocks);
}
