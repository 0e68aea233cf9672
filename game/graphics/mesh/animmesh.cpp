#include "graphics/mesh/animmesh.h"

#include "graphics/mesh/packedmesh.h"
#include "resources.h"

#include <Vantor/graphics/device.h>

#include <algorithm>
#include <cassert>

AnimMesh::AnimMesh(const PackedMesh& data) {
  for (const auto& v : data.verticesA)
    for (uint8_t id : v.boneId) bonesCount = std::max(bonesCount, size_t(id) + 1);
  // The packer drops influences of bones 96 and above; the skinning programs hold no more.
  assert(bonesCount <= 96);
  if (Resources::instance() != nullptr) {
    Vantor::Device& device = Resources::device();
    if (!data.verticesA.empty()) vbo = device.vbo(data.verticesA);
    if (!data.indices.empty()) ibo = device.ibo(data.indices);
    if (!data.indices8.empty()) ibo8 = device.ssbo(data.indices8.data(), data.indices8.size());
  }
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
  bbox.assign(data.bbox());
}
