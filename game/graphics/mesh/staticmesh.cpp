#include "graphics/mesh/staticmesh.h"

#include "graphics/mesh/packedmesh.h"

StaticMesh::StaticMesh(const PackedMesh& data) {
  sub.resize(data.subMeshes.size());
  for (size_t i = 0; i < data.subMeshes.size(); ++i) {
    const auto& src  = data.subMeshes[i];
    sub[i].texName   = src.material.texture;
    sub[i].material  = Resources::loadMaterial(src.material, data.isUsingAlphaTest);
    sub[i].iboOffset = src.iboOffset;
    sub[i].iboLength = src.iboLength;
  }
}

StaticMesh::StaticMesh(const Material& mat, std::vector<Resources::Vertex> /*vbo*/,
                       std::vector<uint32_t> /*ibo*/) {
  // The quad is one meshlet, so it is drawn as one whole meshlet's index range.
  sub.resize(1);
  sub[0].material  = mat;
  sub[0].iboOffset = 0;
  sub[0].iboLength = PackedMesh::MaxInd;
}
