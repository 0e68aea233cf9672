// The meshlet record: inserting triangles, bounds, merging and writing out the fixed-stride layout.
#include "packedmesh.h"

#include <algorithm>
#include <cmath>

namespace {

Vantor::Vec3 toVec(const skarda::Vec3& v) {
  return {v.x, v.y, v.z};
}

float quadDist(const Vantor::Vec3& a, const Vantor::Vec3& b) {
  return (a - b).quadLength();
}

}  // namespace

// Adds a triangle, reusing corners already held. Nothing is written until both limits have been
// checked, so a false return leaves the meshlet as it was. With 10 vertices, a found at 3 and b
// and c new, the triangle becomes 3, 10, 11 and vertSz 12.
bool PackedMesh::Meshlet::insert(const Vert& a, const Vert& b, const Vert& c) {
  if (indSz + 3 > int(MaxInd)) return false;

  int ia = -1, ib = -1, ic = -1;
  for (int i = 0; i < vertSz; ++i) {
    if (vert[i] == a) ia = i;
    if (vert[i] == b) ib = i;
    if (vert[i] == c) ic = i;
  }

  int count = vertSz;
  if (ia < 0) ia = count++;
  if (ib < 0) ib = count++;
  if (ic < 0) ic = count++;
  if (count > int(MaxVert)) return false;

  // Only a triangle that brought no new vertex can be a repeat. A repeat in the same corner order
  // counts as inserted but is not stored twice; a rotated one is stored.
  if (count == vertSz) {
    for (int i = 0; i + 2 < indSz; i += 3)
      if (indexes[i] == ia && indexes[i + 1] == ib && indexes[i + 2] == ic) return true;
  }

  indexes[indSz + 0] = std::uint8_t(ia);
  indexes[indSz + 1] = std::uint8_t(ib);
  indexes[indSz + 2] = std::uint8_t(ic);
  vert[ia]           = a;
  vert[ib]           = b;
  vert[ic]           = c;
  vertSz             = std::uint8_t(count);
  indSz              = std::uint8_t(indSz + 3);
  return true;
}

// Old vertices and indices stay in the arrays; the two sizes alone decide what counts.
void PackedMesh::Meshlet::clear() {
  vertSz = 0;
  indSz  = 0;
}

// Centres the sphere midway between the two vertices farthest apart, then widens it to the
// farthest vertex. For (0,0,0), (4,0,0) and (2,3,0) the centre is (2,0,0) and the radius 3, not 2.
// Vertices naming a missing position are passed over.
void PackedMesh::Meshlet::updateBounds(const std::vector<skarda::Vec3>& positions) {
  bounds.r = 0;
  if (vertSz == 0) return;

  auto at = [&](int i, Vantor::Vec3& out) {
    if (vert[i].first >= positions.size()) return false;
    out = toVec(positions[vert[i].first]);
    return true;
  };

  float best = 0;
  for (int i = 0; i < vertSz; ++i) {
    Vantor::Vec3 pi;
    if (!at(i, pi)) continue;
    for (int j = i + 1; j < vertSz; ++j) {
      Vantor::Vec3 pj;
      if (!at(j, pj)) continue;
      const float d = quadDist(pi, pj);
      if (d > best) {
        best       = d;
        bounds.pos = (pi + pj) * 0.5f;
      }
    }
  }

  // Distances stay squared through the loop, so one square root at the end is enough.
  float r = 0;
  for (int i = 0; i < vertSz; ++i) {
    Vantor::Vec3 p;
    if (at(i, p)) r = std::max(r, quadDist(p, bounds.pos));
  }
  bounds.r = std::sqrt(r);
}

void PackedMesh::Meshlet::updateBounds(const skarda::Mesh& mesh) {
  updateBounds(mesh.vertices);
}

void PackedMesh::Meshlet::updateBounds(const skarda::MultiResolutionMesh& mesh) {
  updateBounds(mesh.positions);
}

// Counts vertices as if none were shared, which matches merge, where shared ones are not joined.
bool PackedMesh::Meshlet::canMerge(const Meshlet& other) const {
  return vertSz + other.vertSz <= int(MaxVert) && indSz + other.indSz <= int(MaxInd);
}

// Compares squares to avoid a square root. Spheres that just touch do not intersect: radii 2 and 3
// at distance 5 compare 25 with 25.
bool PackedMesh::Meshlet::hasIntersection(const Meshlet& other) const {
  const float r = bounds.r + other.bounds.r;
  return r * r > quadDist(bounds.pos, other.bounds.pos);
}

float PackedMesh::Meshlet::qDistance(const Meshlet& other) const {
  return quadDist(bounds.pos, other.bounds.pos);
}

// Appends the other meshlet behind this one's vertices: with vertSz 20, its index 5 becomes 25.
// The sizes change last because the loop offsets by the old ones. The bounds are not updated, and
// a meshlet that does not fit is ignored.
void PackedMesh::Meshlet::merge(const Meshlet& other) {
  if (!canMerge(other)) return;
  for (int i = 0; i < other.indSz; ++i) {
    const int e        = other.indexes[i];
    const int slot     = vertSz + e;
    indexes[indSz + i] = std::uint8_t(slot);
    vert[slot]         = other.vert[e];
  }
  indSz  = std::uint8_t(indSz + other.indSz);
  vertSz = std::uint8_t(vertSz + other.vertSz);
}

void PackedMesh::Meshlet::flushIndices(std::vector<std::uint32_t>& indices,
                                       std::vector<std::uint8_t>& indices8, std::size_t base) const {
  const std::size_t i0 = indices.size();
  indices.resize(i0 + MaxInd);
  // Padding entries share one value, so the filler triangles have three equal corners and cover no
  // area. Ten triangles at base 640 pad with 650, which also carries the count.
  const auto pad = std::uint32_t(base + indSz / 3);
  for (std::size_t i = 0; i < MaxInd; ++i)
    indices[i0 + i] = i < indSz ? std::uint32_t(base + indexes[i]) : pad;

  const std::size_t b0 = indices8.size();
  indices8.resize(b0 + MaxPrim * 4, 0);
  std::uint8_t* block = indices8.data() + b0;
  // Four bytes per triangle: three meshlet-local indices and a zero.
  for (std::size_t t = 0; 3 * t < indSz; ++t) {
    block[4 * t + 0] = indexes[3 * t + 0];
    block[4 * t + 1] = indexes[3 * t + 1];
    block[4 * t + 2] = indexes[3 * t + 2];
    block[4 * t + 3] = 0;
  }
  if (indSz < MaxInd) {
    // A partly filled meshlet tells the GPU program its counts in the last, unused, slot.
    block[252] = indexes[0];
    // Equal first and second corners make the slot a triangle without area, so the counts in its
    // other two bytes are never drawn as a shape.
    block[253] = indexes[0];
    block[254] = std::uint8_t(indSz / 3);
    block[255] = vertSz;
  }
}

// Takes a full MaxVert vertices and MaxInd indices however few are used, so one bounds entry
// matches one index block. The bounds are copied as they stand, so updateBounds has to run first.
// Vertex and feature numbers are not checked here.
void PackedMesh::Meshlet::flush(std::vector<Resources::Vertex>& vertices, std::vector<std::uint32_t>& indices,
                                std::vector<std::uint8_t>& indices8, std::vector<Cluster>& meshletBounds,
                                const skarda::Mesh& mesh) const {
  if (indSz == 0) return;
  meshletBounds.push_back(bounds);

  const std::size_t base = vertices.size();
  vertices.resize(base + MaxVert);
  for (std::size_t i = 0; i < vertSz; ++i) {
    auto& v        = vertices[base + i];
    const auto& p  = mesh.vertices[vert[i].first];
    const auto& ft = mesh.features[vert[i].second];
    v.pos[0]       = p.x;
    v.pos[1]       = p.y;
    v.pos[2]       = p.z;
    v.norm[0]      = ft.normal.x;
    v.norm[1]      = ft.normal.y;
    v.norm[2]      = ft.normal.z;
    v.uv[0]        = ft.texture.x;
    v.uv[1]        = ft.texture.y;
    v.color        = 0xFFFFFFFF;
  }
  flushIndices(indices, indices8, base);
}

// In both branches the first half of a vertex pair picks the position and the second the wedge.
// Skinned data goes to verticesA, with position and weights per bone influence, so skeletal must
// be indexed like positions. No bounds are written.
void PackedMesh::Meshlet::flush(std::vector<Resources::Vertex>& vertices,
                                std::vector<Resources::VertexA>& verticesA,
                                std::vector<std::uint32_t>& indices, std::vector<std::uint8_t>& indices8,
                                std::vector<std::uint32_t>* verticesId,
                                const std::vector<skarda::Vec3>& positions,
                                const std::vector<skarda::MeshWedge>& wedges,
                                const std::vector<SkeletalData>* skeletal) const {
  if (indSz == 0) return;

  if (skeletal != nullptr) {
    const std::size_t base = verticesA.size();
    verticesA.resize(base + MaxVert);
    if (verticesId != nullptr) verticesId->resize(verticesId->size() + MaxVert, 0);
    for (std::size_t i = 0; i < vertSz; ++i) {
      auto& v       = verticesA[base + i];
      const auto& w = wedges[vert[i].second];
      const auto& s = (*skeletal)[vert[i].first];
      v.norm[0]     = w.normal.x;
      v.norm[1]     = w.normal.y;
      v.norm[2]     = w.normal.z;
      v.uv[0]       = w.texture.x;
      v.uv[1]       = w.texture.y;
      v.color       = 0xFFFFFFFF;
      for (int j = 0; j < 4; ++j) {
        v.pos[j][0]  = s.localPositions[j].x;
        v.pos[j][1]  = s.localPositions[j].y;
        v.pos[j][2]  = s.localPositions[j].z;
        v.boneId[j]  = s.boneIndices[j];
        v.weights[j] = s.weights[j];
      }
    }
    flushIndices(indices, indices8, base);
    return;
  }

  const std::size_t base = vertices.size();
  vertices.resize(base + MaxVert);
  const std::size_t idBase = verticesId != nullptr ? verticesId->size() : 0;
  // Slots beyond vertSz keep 0xFFFFFFFF, which tells them from slots that carry a source position
  // number.
  if (verticesId != nullptr) verticesId->resize(idBase + MaxVert, 0xFFFFFFFF);
  for (std::size_t i = 0; i < vertSz; ++i) {
    auto& v       = vertices[base + i];
    const auto& p = positions[vert[i].first];
    const auto& w = wedges[vert[i].second];
    v.pos[0]      = p.x;
    v.pos[1]      = p.y;
    v.pos[2]      = p.z;
    v.norm[0]     = w.normal.x;
    v.norm[1]     = w.normal.y;
    v.norm[2]     = w.normal.z;
    v.uv[0]       = w.texture.x;
    v.uv[1]       = w.texture.y;
    v.color       = 0xFFFFFFFF;
    if (verticesId != nullptr) (*verticesId)[idBase + i] = vert[i].first;
  }
  flushIndices(indices, indices8, base);
}
