/*
 * Checks what StaticMesh and AnimMesh build from a PackedMesh, using a faked graphics API that
 * logs the calls it gets. Tests call start() first, build a mesh, then compare its ranges,
 * materials and buffer contents with the input, or read the log for buffers and acceleration
 * structures made. Helpers supply a small packed mesh or an emptied one, so a test can set just
 * the lists it looks at.
 */
#include "meshdevicefake.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/staticmesh.h"

#include <game_kit/meshes/meshfixtures.h>
#include <Vantor/exceptions/errors.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <system_error>

namespace {

using game_kit::meshes::SubMeshSpec;

// A packed object mesh of one triangle per sub-mesh, each drawn with its own texture.
PackedMesh packed(const std::vector<std::string>& textures) {
  // All sub-meshes draw the same triangle, so they differ only in material name and texture. The
  // textures are written into the object mesh before packing, because the packer takes the
  // materials from there.
  std::vector<SubMeshSpec> subs;
  for (size_t i = 0; i < textures.size(); ++i) subs.push_back({{0, 1, 2}, {{0, 1, 2}}, "M" + std::to_string(i)});
  auto mrm = game_kit::meshes::objectMesh({{0, 0, 0}, {1, 0, 0}, {0, 2, 3}}, subs);
  for (size_t i = 0; i < textures.size(); ++i) mrm.sub_meshes[i].mat.texture = textures[i];
  return PackedMesh(mrm, PackedMesh::PK_Visual);
}

// The same mesh with its lists emptied, so that a test fills in just what it looks at.
PackedMesh bare() {
  PackedMesh p = packed({});
  p.vertices.clear();
  p.verticesA.clear();
  p.indices.clear();
  p.indices8.clear();
  p.subMeshes.clear();
  return p;
}

// The text expected in the log for one buffer creation, which must match the fake's wording
// exactly. The heap is cast to a number so that it prints as digits.
std::string made(size_t size, uint16_t usage) {
  return "size=" + std::to_string(size) + " usage=" + std::to_string(usage) +
         " heap=" + std::to_string(uint8_t(Vantor::BufferHeap::Device)) + " data";
}

// The usage mask expected for the buffer of indices8. It is compared in decimal, so the log shows
// it as 319.
constexpr uint16_t kBlockUsage = 0x13f;

using StaticMeshOnDevice = MeshDeviceFake;

TEST_F(StaticMeshOnDevice, BuffersRangesAndMaterialsFromThePackedMesh) {
  start();
  // The first and third textures are equal with another between them, and the assertion below
  // makes sure that packing still gave three sub-meshes before they are indexed.
  const PackedMesh p = packed({"PLAIN.TGA", "OPAQUE.TGA", "PLAIN.TGA"});
  ASSERT_EQ(p.subMeshes.size(), 3u);
  const StaticMesh m(p);

  const auto buffers = buffersMade();
  ASSERT_EQ(buffers.size(), 3u);
  // Vertices and indices are also read by the GPU programs as storage; all three live on the device.
  using U = Vantor::MemUsage;
  // The order of creation is part of the check: vertices, then indices, then the indices8 block.
  // Sizes are in bytes, at 36 for a vertex and 4 for an index.
  EXPECT_EQ(buffers[0], made(p.vertices.size() * 36, uint16_t(U::Transfer | U::VertexBuffer | U::StorageBuffer)));
  EXPECT_EQ(buffers[1], made(p.indices.size() * 4, uint16_t(U::Transfer | U::IndexBuffer | U::StorageBuffer)));
  EXPECT_EQ(buffers[2], made(p.indices8.size(), kBlockUsage));
  EXPECT_EQ(m.vbo.size(), p.vertices.size());
  EXPECT_EQ(m.ibo.size(), p.indices.size());
  EXPECT_EQ(bytes(m.ibo8), p.indices8);

  ASSERT_EQ(m.sub.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(m.sub[i].texName, p.subMeshes[i].material.texture) << i;
    EXPECT_EQ(m.sub[i].iboOffset, p.subMeshes[i].iboOffset) << i;
    EXPECT_EQ(m.sub[i].iboLength, p.subMeshes[i].iboLength) << i;
    EXPECT_TRUE(m.sub[i].material == Resources::loadMaterial(p.subMeshes[i].material, p.isUsingAlphaTest)) << i;
    EXPECT_TRUE(m.sub[i].blas.isEmpty()) << i;
  }
  EXPECT_NE(m.sub[0].material.tex, m.sub[1].material.tex);
  const auto box = p.bbox();
  EXPECT_EQ(m.bbox.bbox[0], box.first);
  EXPECT_EQ(m.bbox.bbox[1], box.second);
  EXPECT_EQ(m.morph.anim, nullptr);

  // Empty lists make no buffer at all.
  api.log.clear();
  // The log was cleared just before, so any buffer found now would belong to this mesh.
  const StaticMesh empty(bare());
  EXPECT_TRUE(buffersMade().empty());
  EXPECT_TRUE(empty.sub.empty());
}

TEST_F(StaticMeshOnDevice, OneStructurePerRangeOnlyWithRayQueriesInUse) {
  for (const bool rayQuery : {true, false}) {
    SCOPED_TRACE(rayQuery);
    // Runs the fixture's own teardown and setup inside the loop, so the second pass starts on a
    // new device with the other ray query setting and the log count covers one mesh.
    TearDown();
    SetUp();
    start(rayQuery);
    PackedMesh p = packed({"PLAIN.TGA", "PLAIN.TGA", "PLAIN.TGA"});
    // Three ranges of one mesh, as the packer gives them over separate meshlets.
    p.subMeshes[0].iboOffset = 0, p.subMeshes[0].iboLength = 192;
    // A range is 192 indices, which is 64 triangles of 3, so the three start at 0, 192 and 384.
    p.subMeshes[1].iboOffset = 192, p.subMeshes[1].iboLength = 192;
    p.subMeshes[2].iboOffset = 384, p.subMeshes[2].iboLength = 192;
    const StaticMesh m(p);
    EXPECT_EQ(api.log.count("createBlas"), rayQuery ? 3u : 0u);
    if (rayQuery) {
      // The fake keeps the geometry of the latest build, which is the third range; hence the
      // offset of 384 checked below.
      ASSERT_EQ(api.lastGeometry.size(), 1u);
      const auto& g = api.lastGeometry[0];
      EXPECT_EQ(g.stride, 36u);
      EXPECT_EQ(g.icls, Vantor::Detail::IndexClass::i32);
      EXPECT_EQ(g.ioffset, 384u);
      EXPECT_EQ(g.iboSz, 192u);
      // The lookup goes by offset and length and gives the structure of the matching sub-mesh.
      EXPECT_EQ(m.blas(192, 192), &m.sub[1].blas);
      EXPECT_EQ(m.blas(0, 192), &m.sub[0].blas);
    } else {
      EXPECT_EQ(m.blas(192, 192), nullptr);
    }
    // Both values have to match exactly. A length short by one or an offset off by one finds
    // nothing, with or without ray queries.
    EXPECT_EQ(m.blas(192, 191), nullptr);
    EXPECT_EQ(m.blas(1, 192), nullptr);
  }
}

// Eight vertices at distinct places, two triangles over them.
std::vector<Resources::Vertex> quadVertices(size_t n) {
  // x runs from 1 upwards and y and z are never 0, so no vertex lies at the origin. That lets a
  // test tell real vertices from zero padding.
  std::vector<Resources::Vertex> v(n);
  for (size_t i = 0; i < n; ++i) v[i].pos[0] = 1.f + float(i), v[i].pos[1] = 2.f, v[i].pos[2] = 3.f;
  return v;
}

TEST_F(StaticMeshOnDevice, DecalFormIsOneMeshlet) {
  start(true);
  Material mat;
  mat.alpha = Material::Transparent;
  // Two triangles; the second names the last three of the eight vertices in reverse, so a mix-up
  // of order would show in the block.
  const std::vector<uint32_t> ibo = {0, 1, 2, 7, 6, 5};
  const StaticMesh m(mat, quadVertices(8), ibo);
  EXPECT_EQ(m.vbo.size(), 64u);
  EXPECT_EQ(m.ibo.size(), 6u);
  const auto block = bytes(m.ibo8);
  ASSERT_EQ(block.size(), 256u);
  // Each triangle takes 4 bytes, its three indices and a zero, so the two fill bytes 0 to 7.
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 8), (std::vector<uint8_t>{0, 1, 2, 0, 7, 6, 5, 0}));
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 8, block.begin() + 252), std::vector<uint8_t>(244, 0));
  // The last 4 bytes carry the counts: 2 triangles and 8 vertices. Between them and the triangles
  // lie 252 - 8 = 244 zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 252, block.end()), (std::vector<uint8_t>{0, 0, 2, 8}));
  ASSERT_EQ(m.sub.size(), 1u);
  EXPECT_TRUE(m.sub[0].texName.empty());
  EXPECT_EQ(m.sub[0].iboOffset, 0u);
  // The drawn range is a full meshlet of 64 * 3 = 192 indices, although the index buffer holds
  // just the 6 that were passed in.
  EXPECT_EQ(m.sub[0].iboLength, 192u);
  EXPECT_TRUE(m.sub[0].material == mat);
  // The structure covers what was passed in, not the whole meshlet.
  ASSERT_EQ(api.lastGeometry.size(), 1u);
  EXPECT_EQ(api.lastGeometry[0].ioffset, 0u);
  EXPECT_EQ(api.lastGeometry[0].iboSz, 6u);
  EXPECT_EQ(m.blas(0, 192), &m.sub[0].blas);
  // The zero padding counts in the box.
  EXPECT_EQ(m.bbox.bbox[0].x, 0.f);
  // Vertex 7 has x = 1 + 7 = 8, the largest. The minimum of 0 comes from the padding, as the
  // smallest x passed in is 1.
  EXPECT_EQ(m.bbox.bbox[1].x, 8.f);

  // More than 64 vertices are cut; 63 triangles fit, 64 do not (the last slot holds the counts).
  const StaticMesh cut(mat, quadVertices(70), {0, 1, 2});
  EXPECT_EQ(cut.vbo.size(), 64u);
  // Byte 255 is the vertex count, which has to be the cut value 64 and not 70.
  EXPECT_EQ(bytes(cut.ibo8)[255], 64u);
  EXPECT_NO_THROW(StaticMesh(mat, quadVertices(8), std::vector<uint32_t>(63 * 3, 1)));
  EXPECT_THROW(StaticMesh(mat, quadVertices(8), std::vector<uint32_t>(64 * 3, 1)), std::invalid_argument);
}

TEST_F(StaticMeshOnDevice, BufferErrorsPassThrough) {
  start();
  // A single vertex takes 36 bytes, so even the smallest mesh needs a buffer over this limit.
  api.props.ssbo.maxRange = 16;
  // The device keeps the limits it read when it was made.
  device.reset();
  res.reset();
  device = std::make_unique<Vantor::Device>(api);
  res = std::make_unique<Resources>(*device);
  Resources::mountWork(folder.host() / "_work");
  const PackedMesh p = packed({"PLAIN.TGA"});
  // Caught by hand because the error code is checked too, not just the type of the exception.
  try {
    StaticMesh m(p);
    FAIL() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(Vantor::GraphicsErrc::TooLargeBuffer));
  }
  EXPECT_THROW(AnimMesh{p}, std::system_error);
}

using AnimMeshOnDevice = MeshDeviceFake;

// The number of bone slots is the highest id plus one, over all four ids of every vertex. Ids {3,
// 27, 0, 1} and {5, 5, 5, 5} give 27 + 1 = 28, and a mesh without vertices gives 0.
TEST_F(AnimMeshOnDevice, BoneSlotsFromTheHighestId) {
  start();
  struct Case {
    std::vector<std::array<uint8_t, 4>> ids;
    size_t bones;
  };
  const Case cases[] = {
      {{}, 0},
      {{{0, 0, 0, 0}}, 1},
      {{{3, 27, 0, 1}, {5, 5, 5, 5}}, 28},
      {{{0, 0, 0, 95}}, 96},
  };
  for (const Case& c : cases) {
    PackedMesh p = bare();
    for (const auto& ids : c.ids) {
      // Everything but the ids stays zero, so an id counts whatever else the vertex holds.
      Resources::VertexA v{};
      std::copy(ids.begin(), ids.end(), v.boneId);
      p.verticesA.push_back(v);
    }
    const AnimMesh m(p);
    EXPECT_EQ(m.bonesCount, c.bones) << c.ids.size();
    EXPECT_EQ(m.vbo.size(), c.ids.size());
  }
}

TEST_F(AnimMeshOnDevice, TouchingRangesThatDrawAlikeMerge) {
  // Ray queries are switched on so that the later check for no acceleration structures means
  // something.
  start(true);
  // One input sub-mesh. Alpha goes into the material's colour, which makes it possible to give two
  // ranges the same texture but different materials.
  struct Range {
    std::string tex;
    size_t offset, size;
    uint8_t alpha = 255;
  };
  struct Case {
    const char* label;
    std::vector<Range> in;
    std::vector<std::pair<size_t, size_t>> out;
  };
  // A range joins the one before it when it starts where that one ends and has the same material.
  // In the gap case 0 + 192 meets 192, giving 384, but the third range starts at 576 and stays
  // alone. An empty input still gives one range of size zero.
  const Case cases[] = {
      {"touching and alike", {{"PLAIN.TGA", 0, 192}, {"PLAIN.TGA", 192, 384}}, {{0, 576}}},
      {"other names", {{"PLAIN.TGA", 0, 192}, {"OPAQUE.TGA", 192, 192}}, {{0, 192}, {192, 192}}},
      {"a gap", {{"PLAIN.TGA", 0, 192}, {"PLAIN.TGA", 192, 192}, {"PLAIN.TGA", 576, 192}}, {{0, 384}, {576, 192}}},
      // Same texture name, but one is see-through and so not solid: another material.
      {"other materials", {{"OPAQUE.TGA", 0, 192, 255}, {"OPAQUE.TGA", 192, 192, 254}}, {{0, 192}, {192, 192}}},
      {"folding goes on after a break",
       {{"OPAQUE.TGA", 0, 192}, {"PLAIN.TGA", 192, 192}, {"PLAIN.TGA", 384, 192}, {"PLAIN.TGA", 576, 192}},
       {{0, 192}, {192, 576}}},
      {"nothing", {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    PackedMesh p = bare();
    for (const Range& r : c.in) {
      PackedMesh::SubMesh s;
      s.material.texture = r.tex;
      s.material.color   = {1, 2, 3, r.alpha};
      s.iboOffset        = r.offset;
      s.iboLength        = r.size;
      p.subMeshes.push_back(s);
    }
    const AnimMesh m(p);
    ASSERT_EQ(m.sub.size(), c.out.size()) << c.label;
    for (size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(m.sub[i].iboOffset, c.out[i].first) << c.label << " " << i;
      EXPECT_EQ(m.sub[i].iboSize, c.out[i].second) << c.label << " " << i;
    }
    if (c.in.empty()) {
      // The single range made for an empty mesh carries a default material.
      EXPECT_TRUE(m.sub[0].material == Material()) << c.label;
    }
  }
  // Skinned meshes never get acceleration structures, and always ask for alpha testing.
  EXPECT_EQ(api.log.count("createBlas"), 0u);
  PackedMesh p = bare();
  p.subMeshes.push_back({});
  p.subMeshes[0].material.texture = "PLAIN.TGA";
  p.isUsingAlphaTest              = false;
  EXPECT_EQ(int(AnimMesh(p).sub[0].material.alpha), int(Material::AlphaTest));
}

}  // namespace
