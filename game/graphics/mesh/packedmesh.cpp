// Construction by kind and the greedy meshlet builder shared by every visual package.
#include "packedmesh.h"

#include "graphics/mesh/packedmeshinput.h"
#include "morrak.h"

#include <algorithm>

namespace {

constexpr std::size_t NoTriangle = std::size_t(-1);

// Both indices must match for two corners to count as one vertex. Position 2 with second index 7
// gives 0x200000007, so sorting groups by position first.
std::uint64_t keyOf(const PackedMesh::Vert& v) {
  return (std::uint64_t(v.first) << 32) | v.second;
}

}  // namespace

void PackedMesh::PrimitiveHeap::sort() {
  std::sort(data.begin(), data.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

// Needs sort() after the last push_back, or the binary search can miss entries; an absent key
// gives an empty range.
std::pair<PackedMesh::PrimitiveHeap::iterator, PackedMesh::PrimitiveHeap::iterator>
PackedMesh::PrimitiveHeap::equal_range(std::uint64_t key) {
  struct Less {
    bool operator()(const Entry& e, std::uint64_t k) const { return e.key < k; }
    bool operator()(std::uint64_t k, const Entry& e) const { return k < e.key; }
  };
  return std::equal_range(data.begin(), data.end(), key, Less{});
}

PackedMesh::PackedMesh(const skarda::Mesh& mesh, PkgType type)
    : PackedMesh(mesh, type, softwareRayTracing()) {}

PackedMesh::PackedMesh(const skarda::Mesh& mesh, PkgType type, bool softwareRT) {
  switch (type) {
    case PK_Visual:
    case PK_VisualLnd: {
      const auto triangles = PackedMeshInput::validTriangles(mesh);
      if (type == PK_VisualLnd && softwareRT) packBVH2(mesh, triangles);
      packMeshletsLnd(mesh, triangles);
      computeBbox();
      break;
    }
    // This type builds nothing from a skarda::Mesh, so the package's vectors stay empty.
    case PK_VisualMorph:
      break;
    case PK_Physic:
      packPhysics(mesh, type, PackedMeshInput::validTriangles(mesh));
      break;
  }
}

PackedMesh::PackedMesh(const skarda::MultiResolutionMesh& mesh, PkgType type) {
  subMeshes.resize(mesh.sub_meshes.size());
  mBbox[0] = {mesh.bbox.min.x, mesh.bbox.min.y, mesh.bbox.min.z};
  mBbox[1] = {mesh.bbox.max.x, mesh.bbox.max.y, mesh.bbox.max.z};
  packMeshletsObj(mesh, type, nullptr);
}

bool PackedMesh::softwareRayTracing() {
  return Morrak::options().doSoftwareRT;
}

// Reads the mesh when given, else proto, which must then not be null. Mesh triangle 5 takes
// corners 15 to 17; false means the triangle was not added.
bool PackedMesh::addTriangle(Meshlet& dest, const skarda::Mesh* mesh, const skarda::SubMesh* proto,
                             std::size_t id) {
  Vert v[3];
  if (mesh != nullptr) {
    const auto& poly = mesh->polygons;
    for (std::size_t k = 0; k < 3; ++k)
      v[k] = {poly.vertex_indices[3 * id + k], poly.feature_indices[3 * id + k]};
  } else {
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t w = proto->triangles[id].wedges[k];
      v[k]                  = {proto->wedges[w].index, w};
    }
  }
  return dest.insert(v[0], v[1], v[2]);
}

// Grows each meshlet through shared vertices from a starting triangle. Heap values are corner
// numbers, so value 17 means triangle 5; used needs a flag for each such triangle.
std::vector<PackedMesh::Meshlet> PackedMesh::buildMeshlets(const skarda::Mesh* mesh,
                                                           const skarda::SubMesh* proto, PrimitiveHeap& heap,
                                                           std::vector<bool>& used) {
  heap.sort();
  // Only the flags of the triangles in the heap are ever read, so only those are cleared: a world
  // packs many material runs against one flag vector of the whole mesh.
  for (const auto& e : heap) used[e.value / 3] = false;

  std::vector<Meshlet> result;
  Meshlet active;
  active.clear();
  std::size_t cursor = 0;
  std::size_t seed   = 0;

  while (true) {
    std::size_t pending = NoTriangle;
    // Triangles added in this loop bring new vertices, so vertSz grows during the walk and those
    // vertices get their turn too.
    for (; cursor < active.vertSz; ++cursor) {
      auto [b, e] = heap.equal_range(keyOf(active.vert[cursor]));
      for (auto it = b; it != e; ++it) {
        const std::size_t t = it->value / 3;
        if (used[t]) continue;
        if (!addTriangle(active, mesh, proto, t)) {
          pending = t;
          // Leaves only this vertex's range; the remaining vertices are still tried, as their
          // triangles may need fewer new slots.
          break;
        }
        used[t] = true;
      }
    }

    while (true) {
      if (pending == NoTriangle) {
        auto it = heap.begin() + std::ptrdiff_t(seed);
        while (it != heap.end() && used[it->value / 3]) ++it;
        if (it == heap.end()) {
          // An empty heap ends here at once, and the check keeps it from yielding an empty
          // meshlet.
          if (active.indSz != 0) result.push_back(active);
          return result;
        }
        pending = it->value / 3;
        seed    = std::size_t(it - heap.begin()) + 1;
      }
      if (addTriangle(active, mesh, proto, pending)) {
        used[pending] = true;
        // The cursor still equals the old vertex count, so the walk resumes at the vertices just
        // added.
        break;
      }
      result.push_back(active);
      active.clear();
      // Slots fill from 0 again, so a cursor left where it was would skip the neighbours of the
      // next first triangle.
      cursor  = 0;
      pending = NoTriangle;
    }
  }
}
