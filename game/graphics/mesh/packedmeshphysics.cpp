// The collision package of a world and the quad fragments that the ray-tracing hierarchies are built on.
#include "packedmesh.h"

#include "graphics/mesh/packedmeshinput.h"

#include <algorithm>
#include <cmath>

namespace {

// Marks both a fragment without a second triangle and, in packPhysics, a vertex not yet copied.
constexpr std::uint32_t NoPrim = 0xFFFFFFFF;

// Materials named with ':' get keys of their own above every surface group (0..255).
constexpr std::uint32_t NamedKeyBase = 256;

Vantor::Vec3 position(const skarda::Mesh& mesh, std::uint32_t id) {
  const auto& p = mesh.vertices[id];
  return {p.x, p.y, p.z};
}

}  // namespace

// Sorts colliding triangles by key and turns each run of equal keys into one sub-mesh. Triangles
// must already have been checked, as their indices are used directly. Only positions are filled in
// the vertices.
void PackedMesh::packPhysics(const skarda::Mesh& mesh, PkgType, const std::vector<std::uint32_t>& triangles) {
  const auto& poly = mesh.polygons;
  vertices.reserve(mesh.vertices.size());
  indices.reserve(poly.vertex_indices.size());

  std::vector<Prim> prims;
  prims.reserve(triangles.size());
  for (auto i : triangles) {
    const std::uint32_t mi = poly.material_indices[i];
    const auto& m          = mesh.materials[mi];
    if (m.disable_collision) continue;
    const bool named = m.name.find(':') != std::string::npos;
    // Unnamed materials of one group share a key and so a sub-mesh, while a material 3 with ':' in
    // its name gets 259 to itself.
    prims.push_back({3 * i, named ? NamedKeyBase + mi : std::uint32_t(m.group)});
  }
  // Ordering by primId within a key keeps the result repeatable, since std::sort does not preserve
  // the order of equal elements.
  std::sort(prims.begin(), prims.end(), [](const Prim& a, const Prim& b) {
    return a.mat != b.mat ? a.mat < b.mat : a.primId < b.primId;
  });

  // Kept across runs, so a vertex used by several sub-meshes is still copied once.
  std::vector<std::uint32_t> map(mesh.vertices.size(), NoPrim);
  for (std::size_t run = 0; run < prims.size();) {
    const std::uint32_t key = prims[run].mat;
    SubMesh sub;
    if (key >= NamedKeyBase) {
      const auto& m      = mesh.materials[key - NamedKeyBase];
      sub.material.name  = m.name;
      sub.material.group = m.group;
    } else {
      sub.material.group = skarda::MaterialGroup(key);
    }
    sub.iboOffset = indices.size();
    for (; run < prims.size() && prims[run].mat == key; ++run) {
      for (std::uint32_t k = 0; k < 3; ++k) {
        const std::uint32_t v = poly.vertex_indices[prims[run].primId + k];
        if (map[v] == NoPrim) {
          map[v] = std::uint32_t(vertices.size());
          Resources::Vertex out{};
          out.pos[0] = mesh.vertices[v].x;
          out.pos[1] = mesh.vertices[v].y;
          out.pos[2] = mesh.vertices[v].z;
          vertices.push_back(out);
        }
        indices.push_back(map[v]);
      }
    }
    sub.iboLength = indices.size() - sub.iboOffset;
    if (sub.iboLength != 0) subMeshes.push_back(std::move(sub));
  }
}

std::vector<PackedMesh::Fragment> PackedMesh::packQuads(const skarda::Mesh& mesh) {
  return packQuads(mesh, PackedMeshInput::validTriangles(mesh));
}

// Joins triangles in pairs across a common edge, trying edges with the largest boxes first, then
// emits the rest alone. A listed triangle ends up in one fragment, as prim0 or prim1.
std::vector<PackedMesh::Fragment> PackedMesh::packQuads(const skarda::Mesh& mesh,
                                                        const std::vector<std::uint32_t>& triangles) {
  const auto& vi = mesh.polygons.vertex_indices;

  std::vector<HalfEdge> edges;
  edges.reserve(3 * triangles.size());
  for (auto i : triangles) {
    const std::uint32_t c[3] = {vi[3 * i], vi[3 * i + 1], vi[3 * i + 2]};
    // A triangle with a repeated corner offers no edges and is emitted alone further down.
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) continue;
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = c[k], b = c[(k + 1) % 3];
      const auto d   = position(mesh, a) - position(mesh, b);
      const float dx = std::abs(d.x), dy = std::abs(d.y), dz = std::abs(d.z);
      HalfEdge e;
      // Surface area of the box spanned by the edge: differences of 3, 4 and 0 give 24, while an
      // edge parallel to an axis gives 0 and sorts late.
      e.sah  = 2.f * (dx * dy + dy * dz + dz * dx);
      // Neighbours usually run along a common edge in opposite directions; ordering its ends makes
      // both records equal.
      e.iMin = std::min(a, b);
      e.iMax = std::max(a, b);
      e.prim = i;
      edges.push_back(e);
    }
  }

  // Larger boxes first; a NaN area sorts after every number, so the order stays strict.
  std::sort(edges.begin(), edges.end(), [](const HalfEdge& a, const HalfEdge& b) {
    const bool na = std::isnan(a.sah), nb = std::isnan(b.sah);
    if (na != nb) return nb;
    if (!na && a.sah != b.sah) return a.sah > b.sah;
    // The ends are compared before the triangle number so that records of one edge lie side by
    // side, as the pairing loop looks only at neighbours.
    if (a.iMin != b.iMin) return a.iMin > b.iMin;
    if (a.iMax != b.iMax) return a.iMax > b.iMax;
    return a.prim > b.prim;
  });

  // Sized for the whole mesh because it is indexed by triangle number, not by place in the list.
  const std::size_t triCount = mesh.polygons.material_indices.size();
  std::vector<bool> used(triCount, false);
  std::vector<Fragment> frags;
  frags.reserve(triangles.size());
  // If triangles 9, 7 and 2 share an edge, 9 and 7 pair up and 2 stays free for another edge or a
  // fragment of its own. When one of the two is taken, the step is a single record, so the second
  // can still meet the third.
  for (std::size_t m = 0; m + 1 < edges.size();) {
    const auto& p = edges[m];
    const auto& q = edges[m + 1];
    if (used[p.prim] || used[q.prim] || p.iMin != q.iMin || p.iMax != q.iMax) {
      ++m;
      continue;
    }
    used[p.prim] = used[q.prim] = true;
    Fragment f;
    quadAddPrim(f, mesh, p.prim, q.prim, p.iMin, p.iMax);
    frags.push_back(f);
    m += 2;
  }
  for (auto i : triangles) {
    if (used[i]) continue;
    Fragment f;
    f.ibo[0] = vi[3 * i];
    f.ibo[1] = vi[3 * i + 1];
    f.ibo[2] = vi[3 * i + 2];
    // Repeating the third corner lets the box loop below read four corners from single triangles
    // too.
    f.ibo[3] = vi[3 * i + 2];
    f.prim0  = i;
    f.prim1  = NoPrim;
    frags.push_back(f);
  }

  for (auto& f : frags) {
    Vantor::Vec3 lo = position(mesh, f.ibo[0]), hi = lo;
    for (int k = 1; k < 4; ++k) {
      const auto p = position(mesh, f.ibo[k]);
      lo.x = std::min(lo.x, p.x), lo.y = std::min(lo.y, p.y), lo.z = std::min(lo.z, p.z);
      hi.x = std::max(hi.x, p.x), hi.y = std::max(hi.y, p.y), hi.z = std::max(hi.z, p.z);
    }
    f.bbmin    = lo;
    f.bbmax    = hi;
    f.centroid = (lo + hi) * 0.5f;
  }
  return frags;
}

// Puts the quad's corners in order around its rim, with the shared edge between corners 0 and 2.
// For edge 1-2, triangle (1,2,3) turns to (2,3,1) and (2,1,4) to (1,4,2), giving 2, 3, 1, 4.
void PackedMesh::quadAddPrim(Fragment& f, const skarda::Mesh& mesh, std::uint32_t prim0, std::uint32_t prim1,
                             std::uint32_t iMin, std::uint32_t iMax) {
  const auto& vi = mesh.polygons.vertex_indices;
  // Turns the triangle until its middle corner is off the shared edge; three turns bring it back
  // to the start, so a triangle without the edge stops there.
  auto corners = [&](std::uint32_t prim, std::uint32_t out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = vi.at(3 * std::size_t(prim) + k);
    for (int turn = 0; turn < 3 && (out[1] == iMin || out[1] == iMax); ++turn) {
      const std::uint32_t x0 = out[0];
      out[0]                 = out[1];
      out[1]                 = out[2];
      out[2]                 = x0;
    }
  };

  std::uint32_t a[3];
  corners(prim0, a);
  f.ibo[0] = a[0];
  f.ibo[1] = a[1];
  f.ibo[2] = a[2];
  f.ibo[3] = a[2];
  f.prim0  = prim0;
  f.prim1  = prim1;
  if (prim1 != NoPrim) {
    std::uint32_t b[3];
    corners(prim1, b);
    f.ibo[3] = b[1];
  }
}
