/*
 * Scales mesh vertices to metres and exposes ranges of triangles to Bullet as indexed meshes that
 * it reads in place. Each range has its triangles checked and their winding flipped; addSegment
 * then appends a Segment and a btIndexedMesh together, so one number addresses both lists. The
 * records get their addresses only in rebind, which must therefore follow every change to the
 * index list.
 */
#include "physicvbo.h"

#include "graphics/mesh/packedmesh.h"

#include <Vantor/utility/log.h>

#include <cmath>

namespace {

btVector3 toPhysics(const Resources::Vertex& v) {
  // The render mesh counts in hundredths of a metre: a coordinate of 250 becomes 2.5.
  return btVector3(v.pos[0] * 0.01f, v.pos[1] * 0.01f, v.pos[2] * 0.01f);
}

std::vector<btVector3> toPhysics(const std::vector<Resources::Vertex>& v) {
  std::vector<btVector3> ret(v.size());
  for (size_t i = 0; i < v.size(); ++i) ret[i] = toPhysics(v[i]);
  return ret;
}

bool isFinite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

}  // namespace

// vert refers to this object's own vStorage, which is declared first and so is filled before the
// reference is bound. A member copy would still point into the source object.
PhysicVbo::PhysicVbo(const std::vector<Resources::Vertex>& v) : vStorage(toPhysics(v)), vert(vStorage) {}

// vStorage stays empty here. If the caller's vector grows and moves, the meshes keep the old
// address until an addIndex call gets as far as rebind.
PhysicVbo::PhysicVbo(const std::vector<btVector3>* v) : vert(*v) {}

PhysicVbo::PhysicVbo(PackedMesh&& packed) : vStorage(toPhysics(packed.vertices)), vert(vStorage) {
  // The packed index list becomes ours as a whole; the ranges of the sub-meshes without collision
  // stay in it unused, so every segment keeps the offset the packer gave it.
  const std::vector<uint32_t> src = std::move(packed.indices);
  // Sized once and zero-filled, so writes below land at the packer's offsets. Slots of skipped
  // ranges and refused triangles belong to no segment.
  id.resize(src.size());
  for (const auto& sub : packed.subMeshes) {
    if (sub.material.disable_collision || sub.iboLength == 0) continue;
    // Subtracting after the offset test avoids a sum that could wrap. A range that runs past the
    // list is dropped whole.
    if (sub.iboOffset > src.size() || src.size() - sub.iboOffset < sub.iboLength) continue;
    size_t kept = 0;
    // One or two leftover indices are cut off: offset 30 with length 8 ends at 36, which is two
    // triangles.
    const size_t end = sub.iboOffset + sub.iboLength - sub.iboLength % 3;
    for (size_t i = sub.iboOffset; i < end; i += 3) {
      const uint32_t a = src[i], b = src[i + 1], c = src[i + 2];
      if (!validTriangle(a, b, c)) continue;
      // Accepted triangles close up towards the start of the range. If the second of three is
      // refused, the third is written at iboOffset + 3 and the segment covers 6 indices.
      const size_t at = sub.iboOffset + kept * 3;
      id[at + 0] = a;
      id[at + 1] = c;
      id[at + 2] = b;
      ++kept;
    }
    // A range with nothing kept adds no segment, so a mesh refused entirely reports isEmpty and
    // gets no tree.
    if (kept > 0) addSegment(sub.iboOffset, kept * 3, sub.material.group, nullptr);
  }
  rebind();
}

bool PhysicVbo::validTriangle(uint32_t a, uint32_t b, uint32_t c) {
  const size_t n = vert.size();
  // The range test comes first because the finite test reads the vertices.
  if (a >= n || b >= n || c >= n) {
    reportBadTriangle("a physics triangle names a vertex outside its mesh; triangles like it are left out");
    return false;
  }
  if (!isFinite(vert[a]) || !isFinite(vert[b]) || !isFinite(vert[c])) {
    reportBadTriangle("a physics triangle has a vertex that is not a finite number; triangles like it are left out");
    return false;
  }
  return true;
}

// One flag serves both kinds of fault, so after the first message the other kind is not logged
// either.
void PhysicVbo::reportBadTriangle(const char* what) {
  if (badReported) return;
  badReported = true;
  Vantor::Log::e(what);
}

void PhysicVbo::addIndex(const std::vector<uint32_t>& index, size_t iboOff, size_t iboLen,
                         skarda::MaterialGroup mat) {
  addIndex(index, iboOff, iboLen, mat, nullptr);
}

void PhysicVbo::addIndex(const std::vector<uint32_t>& index, size_t iboOff, size_t iboLen,
                         skarda::MaterialGroup mat, const char* sector) {
  if (iboLen == 0) return;
  if (iboOff > index.size() || index.size() - iboOff < iboLen) return;
  const size_t off  = id.size();
  const size_t tris = iboLen / 3;
  id.reserve(off + tris * 3);
  for (size_t k = 0; k < tris; ++k) {
    const uint32_t a = index[iboOff + k * 3], b = index[iboOff + k * 3 + 1], c = index[iboOff + k * 3 + 2];
    if (!validTriangle(a, b, c)) continue;
    id.push_back(a);
    id.push_back(c);
    id.push_back(b);
  }
  // Reserving may have moved the list even when every triangle was refused: rebind either way.
  if (id.size() != off) addSegment(off, id.size() - off, mat, sector);
  rebind();
}

// iboLen counts indices, not triangles. The sector pointer is stored as given, so its string must
// outlive this object.
void PhysicVbo::addSegment(size_t off, size_t iboLen, skarda::MaterialGroup mat, const char* sector) {
  Segment s;
  s.off    = off;
  s.size   = int32_t(iboLen / 3);
  s.mat    = mat;
  s.sector = sector;
  segments.push_back(s);

  btIndexedMesh m;
  m.m_numTriangles        = s.size;
  m.m_triangleIndexStride = 3 * sizeof(uint32_t);
  m.m_indexType           = PHY_INTEGER;
  m.m_numVertices         = int(vert.size());
  m.m_vertexStride        = sizeof(btVector3);
  m.m_vertexType          = PHY_FLOAT;
  addIndexedMesh(m, PHY_INTEGER);
}

void PhysicVbo::rebind() {
  // Growing the index list may move it: every segment's base is set again.
  auto& meshes = getIndexedMeshArray();
  for (size_t i = 0; i < segments.size(); ++i) {
    auto& m                 = meshes[int(i)];
    m.m_triangleIndexBase   = reinterpret_cast<const unsigned char*>(id.data() + segments[i].off);
    m.m_numTriangles        = segments[i].size;
    m.m_vertexBase          = reinterpret_cast<const unsigned char*>(vert.data());
    m.m_numVertices         = int(vert.size());
  }
}

skarda::MaterialGroup PhysicVbo::materialId(size_t segment) const {
  if (segment < segments.size()) return segments[segment].mat;
  return skarda::MaterialGroup::UNDEFINED;
}

const char* PhysicVbo::sectorName(size_t segment) const {
  if (segment < segments.size()) return segments[segment].sector;
  return nullptr;
}

// The view returned points at the segment's stored string, not at the argument, so it stays valid
// after the caller's name is gone. An unknown name gives an empty view.
std::string_view PhysicVbo::validateSectorName(std::string_view name) const {
  if (name.empty()) return {};
  for (const auto& s : segments) {
    if (s.sector != nullptr && std::string_view(s.sector) == name) return std::string_view(s.sector);
  }
  return {};
}

// Both limits must hold, since sub-part and triangle number share 31 bits. With 10 bits for the
// sub-part, for example, a segment may have up to 2097152 triangles.
bool PhysicVbo::useQuantization() const {
  if (segments.size() > maxQuantizedSegments) return false;
  for (const auto& s : segments) {
    if (uint64_t(s.size) > maxQuantizedTriangles) return false;
  }
  return true;
}
