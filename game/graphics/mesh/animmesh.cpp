#include "graphics/mesh/animmesh.h"

#include "graphics/mesh/packedmesh.h"
#include "resources.h"

AnimMesh::AnimMesh(const PackedMesh& data) {
  sub.resize(data.subMeshes.size());
  for (size_t i = 0; i < data.subMeshes.size(); ++i) {
    const auto& src  = data.subMeshes[i];
    sub[i].texName   = src.material.texture;
    sub[i].material  = Resources::loadMaterial(src.material, true);
    sub[i].iboOffset = src.iboOffset;
    sub[i].iboSize   = src.iboLength;
  }
  // Neighbouring ranges that draw alike become one draw.
  size_t kept = 1;
  for (size_t i = 1; i < sub.size(); ++i) {
    SubMesh& last = sub[kept - 1];
    if (last.iboOffset + last.iboSize == sub[i].iboOffset && last.texName == sub[i].texName &&
        last.material == sub[i].material) {
      last.iboSize += sub[i].iboSize;
      continue;
    }
    if (kept != i) sub[kept] = std::move(sub[i]);
    ++kept;
  }
  // An empty mesh still has one (empty) draw range.
  sub.resize(kept);
}
