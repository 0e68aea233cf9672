/*
 * Finds the nearest triangle a ray hits in three ways: by testing triangles directly, by walking a
 * two-wide tree and by walking an eight-wide one, so the results can be compared. The tree walks
 * decode packed nodes from raw bytes, cull child boxes against the nearest hit so far and pass
 * leaf triangles to the same intersection routine the direct test uses. A further function makes
 * repeatable random rays aimed at a mesh.
 */
#include "raytrace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

namespace game_kit::meshes {

namespace {

V3 sub(const V3& a, const V3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 add(const V3& a, const V3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 cross(const V3& a, const V3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const V3& a, const V3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Copying with memcpy works at any byte offset and avoids reading the buffer through a pointer of
// another type.
V3 readV3(const unsigned char* p) {
  V3 v;
  std::memcpy(&v.x, p, 4);
  std::memcpy(&v.y, p + 4, 4);
  std::memcpy(&v.z, p + 8, 4);
  return v;
}

std::uint32_t readU32(const unsigned char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

V3 toV3(const skarda::Vec3& v) {
  return {v.x, v.y, v.z};
}

// Slab test with a little slack, so rays through a box face are not lost to rounding.
bool hitsBox(const Ray& ray, V3 lo, V3 hi, float tMax) {
  const float slack = 1e-3f;
  // The interval starts at 0, so boxes wholly behind the origin are rejected, and ends at tMax, so
  // boxes beyond the nearest hit are skipped.
  float t0 = 0, t1 = tMax;
  const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const float d[3] = {ray.dir.x, ray.dir.y, ray.dir.z};
  const float l[3] = {lo.x - slack, lo.y - slack, lo.z - slack};
  const float h[3] = {hi.x + slack, hi.y + slack, hi.z + slack};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this pair of planes would divide by zero below. It can only pass if its
    // origin lies between them, and it then leaves the interval unchanged.
    if (d[a] == 0) {
      if (o[a] < l[a] || o[a] > h[a]) return false;
      continue;
    }
    float ta = (l[a] - o[a]) / d[a], tb = (h[a] - o[a]) / d[a];
    // With a negative direction the far plane comes first: origin 5, direction -1 and planes at 0
    // and 2 give 5 and 3, which must be swapped.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

// The comparison is strict, so of two triangles hit at the same distance the one tested first is
// kept. Trees may visit them in another order and report a different prim.
void consider(Hit& best, const Ray& ray, const V3& a, const V3& b, const V3& c, std::uint32_t prim) {
  float t;
  if (intersect(ray, a, b, c, t) && (!best.hit || t < best.t)) best = {true, t, prim};
}

}  // namespace

// The 64 bytes are four groups of 16, each a three-float vector followed by one 32-bit word. What
// the vectors mean depends on the node's kind, which is held in the reference to the node and not
// in the node itself.
DecodedBvhNode decodeBvhNode(const PackedMesh::BVHNode& node) {
  unsigned char b[64];
  std::memcpy(b, &node, 64);
  DecodedBvhNode d;
  d.lmin  = readV3(b + 0);
  d.left  = readU32(b + 12);
  d.lmax  = readV3(b + 16);
  d.right = readU32(b + 28);
  d.rmin  = readV3(b + 32);
  d.padd0 = readU32(b + 44);
  d.rmax  = readV3(b + 48);
  d.padd1 = readU32(b + 60);
  return d;
}

DecodedBvh8Node decodeBvh8Node(const std::vector<PackedMesh::UVec4>& entries, std::size_t at) {
  unsigned char b[80];
  // A node takes five entries of 16 bytes, 80 in all, so the check must come before the copy.
  if (at + 5 > entries.size()) throw std::out_of_range("eight-wide node past the end of its list");
  std::memcpy(b, entries.data() + at, 80);
  DecodedBvh8Node d;
  d.p = readV3(b);
  std::memcpy(d.e.data(), b + 12, 3);
  d.imask       = b[15];
  d.pNodes      = readU32(b + 16);
  d.pPrimitives = readU32(b + 20);
  std::memcpy(d.meta.data(), b + 24, 8);
  std::memcpy(d.qminX.data(), b + 32, 8);
  std::memcpy(d.qmaxX.data(), b + 40, 8);
  std::memcpy(d.qminY.data(), b + 48, 8);
  std::memcpy(d.qmaxY.data(), b + 56, 8);
  std::memcpy(d.qminZ.data(), b + 64, 8);
  std::memcpy(d.qmaxZ.data(), b + 72, 8);
  return d;
}

// The Möller-Trumbore test: u and v are the barycentric weights of b and c, and t is measured in
// lengths of ray.dir, which need not be normalised. The sign of det is not checked, so triangles
// are hit from both sides. Use t only when the result is true.
bool intersect(const Ray& ray, const V3& a, const V3& b, const V3& c, float& t) {
  const V3 e1 = sub(b, a), e2 = sub(c, a);
  const V3 p      = cross(ray.dir, e2);
  const float det = dot(e1, p);
  // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
  // area; dividing by it would give useless values.
  if (std::abs(det) < 1e-12f) return false;
  const float inv = 1.f / det;
  const V3 s      = sub(ray.origin, a);
  const float u   = dot(s, p) * inv;
  if (u < 0.f || u > 1.f) return false;
  const V3 q    = cross(s, e1);
  const float v = dot(ray.dir, q) * inv;
  if (v < 0.f || u + v > 1.f) return false;
  t = dot(e2, q) * inv;
  return t > 0.f;
}

Hit bruteForce(const skarda::Mesh& mesh, const Ray& ray, const std::vector<std::uint32_t>& only) {
  Hit best;
  const auto& vi = mesh.polygons.vertex_indices;
  auto test      = [&](std::uint32_t i) {
    consider(best, ray, toV3(mesh.vertices[vi[3 * i]]), toV3(mesh.vertices[vi[3 * i + 1]]),
                  toV3(mesh.vertices[vi[3 * i + 2]]), i);
  };
  // An empty list means all triangles, not none. The hit's prim is the triangle's index in the
  // mesh in both cases.
  if (only.empty())
    for (std::uint32_t i = 0; i < mesh.polygons.material_indices.size(); ++i) test(i);
  else
    for (auto i : only) test(i);
  return best;
}

Hit traverseBvh2(const std::vector<PackedMesh::BVHNode>& nodes, const Ray& ray) {
  Hit best;
  if (nodes.empty()) return best;
  const float far = std::numeric_limits<float>::max();
  std::vector<std::uint32_t> stack;
  // The root's kind is not recorded: a single node is a leaf, more make it a box.
  if (nodes.size() == 1) {
    const auto d = decodeBvhNode(nodes[0]);
    // In a leaf, rmax is the offset of the fourth corner, so all zeros there mark a leaf with one
    // triangle.
    stack.push_back(d.rmax.x == 0 && d.rmax.y == 0 && d.rmax.z == 0 ? PackedMesh::BVH_Tri1Node
                                                                    : PackedMesh::BVH_Tri2Node);
  } else {
    stack.push_back(PackedMesh::BVH_BoxNode);
  }
  while (!stack.empty()) {
    const std::uint32_t ref = stack.back();
    stack.pop_back();
    // The top four bits of a reference give the node's kind, the lower 28 its index.
    const std::uint32_t kind = ref & 0xF0000000, index = ref & 0x0FFFFFFF;
    if (kind == PackedMesh::BVH_NullNode || index >= nodes.size()) continue;
    const auto d = decodeBvhNode(nodes[index]);
    if (kind == PackedMesh::BVH_BoxNode) {
      // Both children are pushed when hit, without sorting by distance. That can cost extra visits
      // but does not change the nearest distance, since the walk goes on until the stack is empty.
      if (hitsBox(ray, d.lmin, d.lmax, best.hit ? best.t : far)) stack.push_back(d.left);
      if (hitsBox(ray, d.rmin, d.rmax, best.hit ? best.t : far)) stack.push_back(d.right);
      continue;
    }
    // A leaf stores its first corner in lmin and the others as offsets from it. Two-triangle
    // leaves share the edge from e0 to e1, and both triangles report the same prim.
    const V3 e0 = d.lmin, o0 = add(e0, d.lmax), e1 = add(e0, d.rmin);
    consider(best, ray, e0, o0, e1, d.padd1);
    if (kind == PackedMesh::BVH_Tri2Node) consider(best, ray, e0, e1, add(e0, d.rmax), d.padd1);
  }
  return best;
}

// The root is taken to be at entry 0, so an empty list throws in decodeBvh8Node, whereas
// traverseBvh2 returns no hit.
Hit traverseBvh8(const std::vector<PackedMesh::UVec4>& entries, const Ray& ray) {
  Hit best;
  const float far = std::numeric_limits<float>::max();
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    const std::size_t at = stack.back();
    stack.pop_back();
    const auto n = decodeBvh8Node(entries, at);
    float step[3];
    // The byte is placed in the exponent bits of a float, which gives a power of two: 127 becomes
    // 1, 128 becomes 2 and 126 becomes 0.5.
    for (int a = 0; a < 3; ++a) step[a] = std::bit_cast<float>(std::uint32_t(n.e[a]) << 23);
    for (int i = 0; i < 8; ++i) {
      if (n.meta[i] == 0) continue;
      // Box corners are stored as byte counts of steps from p. With a step of 0.5, a stored 10
      // lies 5 units from p on that axis.
      const V3 lo{n.p.x + n.qminX[i] * step[0], n.p.y + n.qminY[i] * step[1], n.p.z + n.qminZ[i] * step[2]};
      const V3 hi{n.p.x + n.qmaxX[i] * step[0], n.p.y + n.qmaxY[i] * step[1], n.p.z + n.qmaxZ[i] * step[2]};
      if (!hitsBox(ray, lo, hi, best.hit ? best.t : far)) continue;
      const std::uint32_t low = n.meta[i] & 0x1F;
      if (n.imask & (1u << i)) {
        const int slot  = int(low) - 24;
        // Child nodes lie packed without gaps, so the child's number is the count of imask bits
        // below its slot. With bits 0, 1 and 3 set, slot 3 has two below it and its node starts at
        // pNodes + 10.
        const int child = std::popcount(std::uint32_t(n.imask & ((1u << slot) - 1)));
        stack.push_back(n.pNodes + 5 * std::size_t(child));
        continue;
      }
      // Here the low bits are an offset in entries, not in triangles. Three entries hold the
      // corners as float bits, and the first one's w holds the prim; at() throws if they run past
      // the list.
      const std::size_t r = n.pPrimitives + low;
      const auto& w0      = entries.at(r);
      const auto& w1      = entries.at(r + 1);
      const auto& w2      = entries.at(r + 2);
      auto pt             = [](const PackedMesh::UVec4& w) {
        return V3{std::bit_cast<float>(w.x), std::bit_cast<float>(w.y), std::bit_cast<float>(w.z)};
      };
      consider(best, ray, pt(w0), pt(w1), pt(w2), w0.w);
    }
  }
  return best;
}

std::vector<Ray> randomRays(const skarda::Mesh& mesh, std::uint32_t count, std::uint32_t seed) {
  // The bounds start inverted so that the first vertex sets them. The mesh needs at least one
  // vertex, or the ranges below would have their lower end above the upper.
  V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  for (const auto& v : mesh.vertices) {
    lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
    hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
  }
  std::mt19937 rng(seed);
  // Origins spread beyond the bounds by the largest extent, and by at least 1 for a tiny mesh. A
  // flat 10 by 10 grid gets origins up to 10 units above and below its plane.
  const float pad = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1.f});
  std::uniform_real_distribution<float> ux(lo.x - pad, hi.x + pad), uy(lo.y - pad, hi.y + pad),
      uz(lo.z - pad, hi.z + pad);
  std::uniform_real_distribution<float> tx(lo.x, hi.x), ty(lo.y, hi.y), tz(lo.z, hi.z);
  std::vector<Ray> rays;
  for (std::uint32_t i = 0; i < count; ++i) {
    Ray r;
    r.origin = {ux(rng), uy(rng), uz(rng)};
    // The ray aims at a random point within the bounds and is not normalised, so t = 1 lies at
    // that point. The braces fix the order of the draws as x, y, z, which keeps a seed's rays
    // repeatable.
    r.dir    = sub(V3{tx(rng), ty(rng), tz(rng)}, r.origin);
    rays.push_back(r);
  }
  return rays;
}

}  // namespace game_kit::meshes
