#include "graphics/mesh/pfxemittermesh.h"

#include "game/compatibility/cindrel/packedskeletalmesh.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pose.h"

#include <skarda/model_mesh.h>

#include <algorithm>
#include <cmath>

PfxEmitterMesh::PfxEmitterMesh(const PackedMesh& m) {
  vertices.reserve(m.vertices.size());
  for (const auto& v : m.vertices) vertices.push_back({v.pos[0], v.pos[1], v.pos[2]});
  triangle.resize(m.indices.size() / 3);
  for (size_t i = 0; i < triangle.size(); ++i)
    for (size_t k = 0; k < 3; ++k) triangle[i].id[k] = m.indices[i * 3 + k];
  mkIndex();
}

PfxEmitterMesh::PfxEmitterMesh(const skarda::ModelMesh& m) {
  for (const auto& skin : m.meshes) {
    const auto packed = cindrel_compat::pack_softskin_mesh(skin);
    const auto base   = uint32_t(vertAnim.size());
    for (const auto& sv : packed.vertices) {
      AnimData d;
      for (size_t k = 0; k < 4; ++k) {
        d.v[k]       = {sv.LocalPositions[k].x, sv.LocalPositions[k].y, sv.LocalPositions[k].z};
        d.id[k]      = sv.BoneIndices[k];
        d.weights[k] = sv.Weights[k];
      }
      vertAnim.push_back(d);
    }
    for (size_t i = 0; i + 2 < packed.indices.size(); i += 3) {
      Triangle t;
      for (size_t k = 0; k < 3; ++k) t.id[k] = packed.indices[i + k] + base;
      triangle.push_back(t);
    }
  }
  mkIndex();
}

void PfxEmitterMesh::mkIndex() {
  // The packers only give indices of their own vertices; one outside would read past the list,
  // so it weighs nothing.
  const bool rigid = !vertices.empty();
  const size_t cnt = rigid ? vertices.size() : vertAnim.size();
  auto at   = [&](uint32_t id) -> const Vantor::Vec3& { return rigid ? vertices[id] : vertAnim[id].v[0]; };
  float sum = 0;
  for (auto& t : triangle) {
    t.prefix = sum;
    t.sz     = 0;
    if (t.id[0] < cnt && t.id[1] < cnt && t.id[2] < cnt) {
      const auto& a = at(t.id[0]);
      const auto& b = at(t.id[1]);
      const auto& c = at(t.id[2]);
      t.sz          = area(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    }
    sum += t.sz;
  }
}

float PfxEmitterMesh::area(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                           float z2) {
  const float ax = x0 - x2, ay = y0 - y2, az = z0 - z2;
  const float bx = x1 - x2, by = y1 - y2, bz = z1 - z2;
  const float cx = ay * bz - az * by;
  const float cy = az * bx - ax * bz;
  const float cz = ax * by - ay * bx;
  return std::sqrt(cx * cx + cy * cy + cz * cz);
}

Vantor::Vec3 PfxEmitterMesh::randCoord(float rnd, const Pose* pose) const {
  if (triangle.empty()) return {};
  // The caller's random number may come from a script formula: keep it inside 0..1 (NaN is 0).
  if (!(rnd > 0)) rnd = 0;
  if (rnd > 1) rnd = 1;
  const float total = triangle.back().prefix + triangle.back().sz;
  const float r     = rnd * total;
  auto it = std::lower_bound(triangle.begin(), triangle.end(), r,
                             [](const Triangle& t, float v) { return t.prefix < v; });
  size_t id = 0;
  if (it == triangle.end())
    id = triangle.size() - 1;
  else if (it != triangle.begin())
    id = size_t(it - triangle.begin()) - 1;
  // Only r = 0 can land on a weightless triangle (a filler at the front): take the first one that
  // weighs, so that fillers are never chosen while the mesh has any area.
  if (triangle[id].sz == 0 && total > 0)
    while (id + 1 < triangle.size() && triangle[id].sz == 0) ++id;
  return randCoord(triangle[id], r, pose);
}

Vantor::Vec3 PfxEmitterMesh::randCoord(const Triangle& t, float r, const Pose* pose) const {
  float f = t.sz > 0 ? (r - t.prefix) / t.sz : 0.f;
  if (!(f > 0)) f = 0;
  if (f > 1) f = 1;
  // One random number gives both variates of uniform triangle sampling: its 16 upper and 16
  // lower bits below the unit.
  const uint64_t bits = uint64_t(double(f) * 4294967296.0);
  const uint32_t h    = uint32_t(bits >> 16) & 0xFFFF;
  const uint32_t l    = uint32_t(bits) & 0xFFFF;
  const float a       = std::sqrt(float(h) / 65535.f);
  const float b       = float(l) / 65535.f;

  Vantor::Vec3 c[3];
  for (size_t k = 0; k < 3; ++k) {
    const uint32_t id = t.id[k];
    if (!vertices.empty())
      c[k] = id < vertices.size() ? vertices[id] : Vantor::Vec3{};
    else if (id >= vertAnim.size())
      c[k] = {};
    else
      // Without a pose there are no bone matrices: the bind position the weights were made of.
      c[k] = pose != nullptr ? animCoord(*pose, id) : vertAnim[id].v[0];
  }
  const float wa = 1.f - a, wb = a * (1.f - b), wc = a * b;
  return {c[0].x * wa + c[1].x * wb + c[2].x * wc, c[0].y * wa + c[1].y * wb + c[2].y * wc,
          c[0].z * wa + c[1].z * wb + c[2].z * wc};
}

Vantor::Vec3 PfxEmitterMesh::animCoord(const Pose& pose, uint32_t id) const {
  const AnimData& d = vertAnim[id];
  Vantor::Vec3 ret;
  for (size_t k = 0; k < 4; ++k) {
    // A bone the pose does not have (another skeleton than the mesh was made for) adds nothing.
    if (d.id[k] >= pose.boneCount()) continue;
    Vantor::Vec3 p = d.v[k];
    pose.bone(d.id[k]).project(p);
    ret.x += p.x * d.weights[k];
    ret.y += p.y * d.weights[k];
    ret.z += p.z * d.weights[k];
  }
  return ret;
}
