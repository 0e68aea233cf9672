#include "graphics/mesh/pfxemittermesh.h"

#include "game/compatibility/cindrel/packedskeletalmesh.h"
#include "graphics/mesh/packedmesh.h"

#include <skarda/model_mesh.h>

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
