/*
 * Builds a PackedMesh from bare positions and index lists, bypassing the packer's own choices by
 * filling its public arrays directly.
 */
#include "packedmeshes.h"

#include <skarda/mesh.h>

namespace game_kit::physics {

PackedMesh packedMesh(const std::vector<std::array<float, 3>>& positions, const std::vector<SubMeshSpec>& subs) {
  // Starts from an empty mesh; the clears below guarantee that only the caller's data remains.
  PackedMesh pm(skarda::Mesh(), PackedMesh::PK_Physic, false);
  pm.vertices.clear();
  pm.indices.clear();
  pm.subMeshes.clear();
  for (const auto& p : positions) {
    Resources::Vertex v{};
    v.pos[0] = p[0];
    v.pos[1] = p[1];
    v.pos[2] = p[2];
    pm.vertices.push_back(v);
  }
  for (const auto& s : subs) {
    PackedMesh::SubMesh sub;
    sub.material.group             = s.group;
    sub.material.disable_collision = s.noCollision;
    // Must be read before the insert: after a first sub-mesh of 6 indices, the second starts at 6.
    sub.iboOffset                  = pm.indices.size();
    sub.iboLength                  = s.indices.size();
    pm.indices.insert(pm.indices.end(), s.indices.begin(), s.indices.end());
    pm.subMeshes.push_back(sub);
  }
  return pm;
}

}  // namespace game_kit::physics
