/*
 * Turns packed geometry, or a small decal, into GPU buffers and a list of sub-meshes, each with a
 * material and a range of the shared index buffer. Where ray queries are switched on and
 * supported, each range also gets an acceleration structure, which callers look up by that range.
 * Without a resource instance the buffers stay empty, but sub-meshes and bounds are still filled
 * in.
 */
#include "graphics/mesh/staticmesh.h"

#include "graphics/mesh/packedmesh.h"
#include "morrak.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/rtgeometry.h>

#include <algorithm>
#include <stdexcept>

StaticMesh::StaticMesh(const PackedMesh& data) {
  if (Resources::instance() != nullptr) {
    Vantor::Device& device = Resources::device();
    if (!data.vertices.empty()) vbo = device.vbo(data.vertices);
    if (!data.indices.empty()) ibo = device.ibo(data.indices);
    if (!data.indices8.empty()) ibo8 = device.ssbo(data.indices8.data(), data.indices8.size());
  }
  // The texture name is kept beside the loaded material so that a missing texture can still be
  // reported by name.
  sub.resize(data.subMeshes.size());
  for (size_t i = 0; i < data.subMeshes.size(); ++i) {
    const auto& src  = data.subMeshes[i];
    sub[i].texName   = src.material.texture;
    sub[i].material  = Resources::loadMaterial(src.material, data.isUsingAlphaTest);
    sub[i].iboOffset = src.iboOffset;
    sub[i].iboLength = src.iboLength;
  }
  bbox.assign(data.bbox());
  // Comes last because it reads both the buffers and the sub-mesh ranges.
  makeStructures();
}

StaticMesh::StaticMesh(const Material& mat, std::vector<Resources::Vertex> vertices,
                       std::vector<uint32_t> indices) {
  // The real count is taken before the padding to MaxVert, which would otherwise hide it.
  const size_t vertCount = std::min<size_t>(vertices.size(), PackedMesh::MaxVert);
  vertices.resize(PackedMesh::MaxVert, Resources::Vertex{});
  uint8_t block[256] = {};
  // The block's last slot carries the counts, so one meshlet holds at most 63 triangles.
  const size_t tris = indices.size() / 3;
  if (tris > PackedMesh::MaxPrim - 1) throw std::invalid_argument("decal mesh: more than 63 triangles");
  // Each triangle takes four bytes, of which three hold 8-bit vertex numbers. A quad with 6
  // indices and 4 vertices fills two slots and ends with the counts 2 and 4.
  for (size_t t = 0; t < tris; ++t) {
    block[4 * t + 0] = uint8_t(indices[3 * t + 0]);
    block[4 * t + 1] = uint8_t(indices[3 * t + 1]);
    block[4 * t + 2] = uint8_t(indices[3 * t + 2]);
  }
  block[252] = 0;
  block[253] = 0;
  block[254] = uint8_t(tris);
  block[255] = uint8_t(vertCount);

  if (Resources::instance() != nullptr) {
    Vantor::Device& device = Resources::device();
    vbo  = device.vbo(vertices);
    if (!indices.empty()) ibo = device.ibo(indices);
    ibo8 = device.ssbo(block, sizeof(block));
  }
  // The quad is one meshlet, so it is drawn as one whole meshlet's index range.
  sub.resize(1);
  sub[0].material  = mat;
  sub[0].iboOffset = 0;
  sub[0].iboLength = PackedMesh::MaxInd;
  bbox.assign(vertices);

  // The geometry spans the indices really present, not the MaxInd of the draw range, because the
  // index buffer holds no more than those.
  if (Morrak::options().doRayQuery && Resources::instance() != nullptr &&
      Resources::device().properties().raytracing.rayQuery && !ibo.isEmpty()) {
    const Vantor::RtGeometry g{&vbo, sizeof(Vertex), &ibo, Vantor::Detail::IndexClass::i32, 0, indices.size()};
    sub[0].blas = Resources::device().blas({g});
  }
}

// All structures share one vertex and one index buffer and differ only in their index range.
// Without ray queries or buffers they stay empty, which blas reports as null.
void StaticMesh::makeStructures() {
  if (sub.empty() || !Morrak::options().doRayQuery || Resources::instance() == nullptr) return;
  Vantor::Device& device = Resources::device();
  if (!device.properties().raytracing.rayQuery || vbo.isEmpty() || ibo.isEmpty()) return;
  for (SubMesh& s : sub) {
    const Vantor::RtGeometry g{&vbo, sizeof(Vertex), &ibo, Vantor::Detail::IndexClass::i32, s.iboOffset,
                               s.iboLength};
    s.blas = device.blas({g});
  }
}

// Both offset and length must match a sub-mesh exactly; a part of a range finds nothing. The
// result points into sub and is valid only while that list is unchanged.
const Vantor::AccelerationStructure* StaticMesh::blas(size_t iboOffset, size_t iboLength) const {
  for (const SubMesh& s : sub)
    if (s.iboOffset == iboOffset && s.iboLength == iboLength && !s.blas.isEmpty()) return &s.blas;
  return nullptr;
}
