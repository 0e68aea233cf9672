/*
 * Builds a static, a skinned and a morph mesh on a real device and reads their buffers back to
 * compare them with the packed data they came from. The texture file has to be in the work folder
 * before that folder is mounted and the meshes load their materials.
 */
#include "../shell/gamegpu.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/mesh/staticmesh.h"

#include <game_kit/meshes/meshfixtures.h>
#include <vantor_kit/windowdriver.h>

#include <skarda/morph_mesh.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using game_kit::meshes::SubMeshSpec;

// The meshes on a real device (lavapipe here): the buffers are made, filled and read back.
class StaticMeshOnLavapipe : public gamegpu::GameGpu {
 protected:
  // Copies a whole storage buffer back into host memory, sized by the buffer itself.
  std::vector<uint8_t> read(const Vantor::StorageBuffer& b) {
    std::vector<uint8_t> out(b.byteSize());
    dev->readBytes(b, out.data(), out.size());
    return out;
  }
  vantor_kit::DisplayLock displayLock;
};

TEST_F(StaticMeshOnLavapipe, StaticSkinnedAndMorphMeshesReachTheDevice) {
  put("_work/Data/PLAIN.TGA", gamegpu::tga(1, 1, {1, 2, 3, 255}));
  start();
  Resources::mountWork(folder.host() / "_work");
  const std::vector<SubMeshSpec> subs = {{{0, 1, 2}, {{0, 1, 2}}, "M"}};
  auto mrm = game_kit::meshes::objectMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, subs);
  // Must match the file written above, or the material would have no texture to find.
  mrm.sub_meshes[0].mat.texture = "PLAIN.TGA";

  const PackedMesh rigid(mrm, PackedMesh::PK_Visual);
  const StaticMesh st(rigid);
  EXPECT_EQ(read(st.ibo8), rigid.indices8);
  EXPECT_NE(st.sub[0].material.tex, nullptr);

  const auto skin = game_kit::meshes::skinMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, subs,
                                               {{{1.f, {0, 0, 0}, 3}}, {{1.f, {1, 0, 0}, 3}}, {{1.f, {0, 1, 0}, 3}}});
  const PackedMesh skinned(skin);
  const AnimMesh an(skinned);
  // The highest bone id used is 3, and ids start at 0, so 4 slots are needed.
  EXPECT_EQ(an.bonesCount, 4u);
  EXPECT_EQ(read(an.ibo8), skinned.indices8);

  PackedMesh morph(mrm, PackedMesh::PK_VisualMorph);
  // The animation below is built on verticesId[0], so an empty list has to stop the test.
  ASSERT_FALSE(morph.verticesId.empty());
  skarda::MorphAnimation a;
  a.frame_count = 2;
  a.duration    = 100;
  a.vertices    = {morph.verticesId[0]};
  a.samples     = {{1, 2, 3}, {4, 5, 6}};
  const ProtoMesh proto(std::move(morph), {a}, "FACE.MMB");
  const auto index = read(proto.morphIndex);
  // Starts at a value other than the expected 0, so the 0 must come from the buffer.
  int32_t first    = -2;
  std::memcpy(&first, index.data(), sizeof(first));
  EXPECT_EQ(first, 0);
  const auto samples = read(proto.morphSamples);
  // Two frames of one vertex, at 16 bytes a sample. The second sample starts at byte 16 and holds
  // 4, 5, 6 and a zero fourth component.
  ASSERT_EQ(samples.size(), 32u);
  float second[4] = {};
  std::memcpy(second, samples.data() + 16, sizeof(second));
  EXPECT_EQ(second[0], 4.f);
  EXPECT_EQ(second[2], 6.f);
  EXPECT_EQ(second[3], 0.f);
  dev->waitIdle();
}

}  // namespace
