#pragma once

#include <graphics/mesh/packedmesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

// Checks every visual package must pass, whatever order the builder visits equal keys in.
namespace packagechecks {

using Corner   = std::array<float, 3>;
using Triangle = std::array<Corner, 3>;

inline Corner at(const float* p) {
  return {p[0], p[1], p[2]};
}

// The triangle count of meshlet k, from its 32-bit padding.
inline std::size_t triangleCount(const PackedMesh& pkg, std::size_t k) {
  const std::size_t base = 64 * k;
  for (std::size_t t = 0; t < 64; ++t) {
    bool padded = true;
    for (std::size_t i = 3 * t; i < 192 && padded; ++i) padded = pkg.indices[192 * k + i] == base + t;
    if (padded) return t;
  }
  return 64;
}

// The meshlet rules: whole blocks, indices inside the meshlet's own slots, the 8-bit block and its
// trailer agreeing with the 32-bit indices, sub-mesh ranges over whole meshlets; returns the
// triangles as corner positions, meshlet after meshlet.
inline std::vector<Triangle> checkedTriangles(const PackedMesh& pkg, bool skinned = false) {
  std::vector<Triangle> out;
  const std::size_t vertexCount = skinned ? pkg.verticesA.size() : pkg.vertices.size();
  EXPECT_EQ(vertexCount % 64, 0u);
  EXPECT_EQ(pkg.indices.size() % 192, 0u);
  const std::size_t meshlets = pkg.indices.size() / 192;
  EXPECT_EQ(vertexCount, 64 * meshlets);
  EXPECT_EQ(pkg.indices8.size(), 256 * meshlets);

  std::size_t next = 0;
  for (const auto& sm : pkg.subMeshes) {
    EXPECT_EQ(sm.iboOffset, next) << "sub-meshes follow each other";
    EXPECT_EQ(sm.iboOffset % 192, 0u);
    EXPECT_EQ(sm.iboLength % 192, 0u);
    next = sm.iboOffset + sm.iboLength;
  }
  EXPECT_EQ(next, pkg.indices.size());

  for (std::size_t k = 0; k < meshlets; ++k) {
    SCOPED_TRACE("meshlet " + std::to_string(k));
    const std::size_t t    = triangleCount(pkg, k);
    const std::size_t base = 64 * k;
    const std::uint8_t* b  = pkg.indices8.data() + 256 * k;
    EXPECT_GT(t, 0u) << "no empty meshlet";
    std::size_t used = 0;
    for (std::size_t i = 0; i < 3 * t; ++i) {
      const auto idx = pkg.indices[192 * k + i];
      EXPECT_GE(idx, base);
      EXPECT_LT(idx, base + 64);
      EXPECT_EQ(b[4 * (i / 3) + i % 3], idx - base);
      used = std::max<std::size_t>(used, idx - base + 1);
    }
    for (std::size_t s = t; s < 63; ++s)
      for (int j = 0; j < 4; ++j) EXPECT_EQ(b[4 * s + j], 0) << "unused slot " << s;
    if (t < 64) {
      EXPECT_EQ(b[252], b[0]);
      EXPECT_EQ(b[253], b[0]);
      EXPECT_EQ(b[254], t);
      EXPECT_GE(b[255], used);
      used = b[255];
    }
    for (std::size_t i = used; i < 64; ++i) {
      if (skinned) {
        const Resources::VertexA zero{};
        EXPECT_EQ(std::memcmp(&pkg.verticesA[base + i], &zero, sizeof(zero)), 0) << "filler " << i;
      } else {
        const Resources::Vertex zero{};
        EXPECT_EQ(std::memcmp(&pkg.vertices[base + i], &zero, sizeof(zero)), 0) << "filler " << i;
      }
    }
    for (std::size_t i = 0; i < t; ++i) {
      Triangle tri;
      for (int c = 0; c < 3; ++c) {
        const auto idx = pkg.indices[192 * k + 3 * i + c];
        tri[c]         = skinned ? at(pkg.verticesA[idx].pos[0]) : at(pkg.vertices[idx].pos);
      }
      out.push_back(tri);
    }
  }
  return out;
}

// The triangles of a world mesh as corner positions, in the same form.
inline std::vector<Triangle> sourceTriangles(const skarda::Mesh& mesh) {
  std::vector<Triangle> out;
  const auto& vi = mesh.polygons.vertex_indices;
  for (std::size_t i = 0; i < mesh.polygons.material_indices.size(); ++i) {
    Triangle tri;
    for (int c = 0; c < 3; ++c) {
      const auto& p = mesh.vertices[vi[3 * i + c]];
      tri[c]        = {p.x, p.y, p.z};
    }
    out.push_back(tri);
  }
  return out;
}

// Each source triangle in exactly one place, corners in their own order.
inline void expectSameTriangles(std::vector<Triangle> packed, std::vector<Triangle> source) {
  std::sort(packed.begin(), packed.end());
  std::sort(source.begin(), source.end());
  EXPECT_EQ(packed.size(), source.size());
  EXPECT_TRUE(packed == source) << "every triangle in exactly one meshlet";
}

}  // namespace packagechecks
