/*
 * Mesh instances and landscape blocks are built over a real device and checked for the draw nodes
 * they produce. The fixture supplies what they need: textures in the game folder, a pipeline
 * source that answers every request, then a scene, a store and a factory that build on one
 * another. Each test fills in a StaticMesh, ProtoMesh or packed world by hand, creates the
 * instance through the factory or store, and reads back its nodes, slices, bounds and bone block.
 * No frame is drawn; the results are read from the objects themselves.
 */
#include "visualobjects_fixture.h"

#include "graphics/mesh/animmesh.h"
#include "graphics/mesh/landscape/landscape.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/meshobjects.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// A store and a mesh factory over the device, with textures in the game folder and one stand-in
// pipeline for every material.
class MeshObjectsGpu : public SceneDrawingGpu {
 protected:
  // These are the only textures that can be found by name. A variant such as HUM_HEAD_V5_C0.TGA is
  // left out, and the fallback case depends on that.
  void prepareFolder() override {
    for (const char* n : {"HUM_TEETH_V2.TGA", "HUM_HEAD_V3_C1.TGA", "ARMOR_C1.TGA", "DEFAULT.TGA", "GROUND.TGA", "GLOW.TGA"})
      put(std::string("_work/Data/") + n, gamegpu::tga(1, 1, {10, 20, 30, 255}));
  }
  void SetUp() override {
    SceneDrawingGpu::SetUp();
    const Vantor::Shader vs = dev->shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len);
    const Vantor::Shader fs = dev->shader(MorrakShader::copy_frag_sprv.data, MorrakShader::copy_frag_sprv.len);
    draw = std::make_unique<Vantor::RenderPipeline>(
        dev->pipeline(Vantor::Topology::Triangles, Vantor::RenderState(), vs, fs));
    // The lambda hands out a raw pointer and captures the fixture, so it must not be called after
    // draw is gone. TearDown replaces it with an empty source before the next fixture starts.
    DrawCommandsAccess::setSource([this](const Material&, DrawCommands::Type, uint8_t, bool) { return draw.get(); });
    scene   = std::make_unique<SceneGlobals>();
    store   = std::make_unique<VisualObjects>(*scene, std::make_pair(Vec3(), Vec3()));
    factory = std::make_unique<MeshObjects>(*store);
    def     = Resources::loadTexture("DEFAULT.TGA", false);
    ASSERT_NE(def, nullptr);
  }
  // The device must be idle before anything it may still use is destroyed. The rest goes in
  // reverse order of creation, because the factory was built on the store and the store on the
  // scene. The base class comes last, as the device belongs to its part of the fixture.
  void TearDown() override {
    dev->waitIdle();
    factory.reset();
    store.reset();
    scene.reset();
    draw.reset();
    DrawCommandsAccess::setSource({});
    SceneDrawingGpu::TearDown();
  }

  // The argument at is a position in slots of 192 indices, the size of one meshlet, so slot 1
  // covers indices 192 to 383.
  StaticMesh::SubMesh submesh(std::string name, const Vantor::Texture2d* tex, size_t at) const {
    StaticMesh::SubMesh s;
    s.material.alpha = Material::Solid;
    s.material.tex   = tex;
    s.texName        = std::move(name);
    s.iboOffset      = at * 192;
    s.iboLength      = 192;
    return s;
  }
  static const Vantor::Texture2d* tex(const char* name) { return Resources::loadTexture(name, false); }

  std::unique_ptr<Vantor::RenderPipeline> draw;
  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<VisualObjects> store;
  std::unique_ptr<MeshObjects> factory;
  const Vantor::Texture2d* def = nullptr;
};

// Function statics keep the packed mesh alive until the program ends, so an AnimMesh made from it
// cannot outlive its source.
const PackedMesh& emptySkin() {
  static const skarda::SoftSkinMesh none;
  static const PackedMesh packed(none);
  return packed;
}

}  // namespace

TEST_F(MeshObjectsGpu, TextureVariantsFollowTheNamesAndNumbers) {
  StaticMesh head;
  head.sub.push_back(submesh("HUM_TEETH_V0.TGA", def, 0));
  head.sub.push_back(submesh("HUM_HEAD_V0_C0.TGA", def, 1));
  head.sub.push_back(submesh("ROCK.TGA", def, 2));
  struct Case {
    int32_t texVar, teeth, colour;
    const char* want[3];
  };
  // In the first case the head name takes both numbers, V0 to V3 and C0 to C1, whereas the teeth
  // name takes its V from the teeth argument, V0 to V2. ROCK.TGA has no variant part and keeps its
  // texture. A null entry means the texture already loaded in the submesh.
  const Case cases[] = {
      {3, 2, 1, {"HUM_TEETH_V2.TGA", "HUM_HEAD_V3_C1.TGA", nullptr}},
      {0, 0, 0, {nullptr, nullptr, nullptr}},
      // Variants that do not exist fall back to the loaded texture.
      {5, 0, 0, {nullptr, nullptr, nullptr}},
  };
  for (const Case& c : cases) {
    MeshObjects::Mesh m(*factory, head, c.texVar, c.teeth, c.colour);
    ASSERT_EQ(m.nodesCount(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      // Textures are compared by address, so this relies on loading a name twice giving the same
      // object.
      const Vantor::Texture2d* want = c.want[i] != nullptr ? tex(c.want[i]) : def;
      EXPECT_EQ(m.node(i).material().tex, want) << c.texVar << " " << i;
    }
  }
}

TEST_F(MeshObjectsGpu, MissingTexturesAndAttachmentVersions) {
  game_kit::LogCapture log;
  StaticMesh mesh;
  // A submesh with a null texture gets no node and is reported in the log by name, leaving two of
  // the three.
  mesh.sub.push_back(submesh("GONE.TGA", nullptr, 0));
  mesh.sub.push_back(submesh("ARMOR_C0.TGA", def, 1));
  mesh.sub.push_back(submesh("BELT.TGA", def, 2));
  {
    MeshObjects::Mesh all(*factory, mesh, 0, false);
    EXPECT_EQ(all.nodesCount(), 2u);
    EXPECT_TRUE(log.has(Vantor::Log::Error, "texture not found: \"GONE.TGA\""));
  }
  // A version keeps only the variant submeshes, with the version as their colour.
  MeshObjects::Mesh v1(*factory, mesh, 1, true);
  // With version 1 only ARMOR_C0.TGA has a part to vary, so BELT.TGA drops out along with the
  // missing texture. The surviving node keeps its original index range, starting at 192, and is
  // not moved to the front.
  ASSERT_EQ(v1.nodesCount(), 1u);
  EXPECT_EQ(v1.node(0).material().tex, tex("ARMOR_C1.TGA"));
  EXPECT_EQ(v1.node(0).meshSlice(), std::make_pair(192u, 192u));

  MeshObjects::Mesh none;
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(none.bounds().rConservative, 0.f);
  EXPECT_EQ(none.bounds().bbox[1], Vec3());
}

TEST_F(MeshObjectsGpu, ModelInstancesHaveAttachmentsFirstAndABoneBlockOnlyWhenSkinned) {
  Material mat;
  mat.alpha = Material::Solid;
  mat.tex   = def;
  ProtoMesh rigid(mat, std::vector<Resources::Vertex>(4), std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
  rigid.attach[0].bbox.assign(std::make_pair(Vec3(-1, 0, 0), Vec3(1, 2, 0)));
  {
    MeshObjects::Mesh m(*factory, rigid, 0, 0, 0, true);
    EXPECT_EQ(m.nodesCount(), 1u);
    EXPECT_TRUE(m.bones().isEmpty());
    EXPECT_EQ(m.protoMesh(), &rigid);
    Matrix4x4 at = Matrix4x4::mkIdentity();
    at.translate(5, 0, 0);
    m.setObjMatrix(at);
    EXPECT_EQ(m.node(0).position(), at);
    // The farthest corner of the box is (1, 2, 0), at sqrt(1 + 4) from the mesh's own origin. The
    // move by 5 does not enter into the radius.
    EXPECT_FLOAT_EQ(m.bounds().rConservative, std::sqrt(5.f));
  }

  ProtoMesh skinned(mat, std::vector<Resources::Vertex>(4), std::vector<uint32_t>{0, 1, 2});
  skinned.skined.push_back(AnimMesh(emptySkin()));
  // The reference points into the vector, so nothing may be pushed to skined while body is in use.
  AnimMesh& body               = skinned.skined.back();
  body.bonesCount              = 3;
  body.sub[0].material.alpha   = Material::Solid;
  body.sub[0].material.tex     = def;
  body.sub[0].iboSize          = 192;
  body.bbox.assign(std::make_pair(Vec3(0, 0, -4), Vec3(0, 3, 0)));
  MeshObjects::Mesh m(*factory, skinned, 0, 0, 0, false);
  ASSERT_EQ(m.nodesCount(), 2u);
  EXPECT_NE(m.node(0).mesh(), nullptr);  // the attachment
  EXPECT_EQ(m.node(1).mesh(), nullptr);  // the skinned submesh
  // One 4x4 float matrix, 64 bytes, for each of the three bones.
  EXPECT_EQ(m.bones().asize(), 3u * 64);
  // The union of both boxes.
  const Bounds b = m.bounds();
  EXPECT_EQ(b.bbox[0], Vec3(0, 0, -4));
  EXPECT_EQ(b.bbox[1], Vec3(0, 3, 0));
}

TEST_F(MeshObjectsGpu, LandscapeSkipsAdditiveAndEmptySubmeshes) {
  // Four rows in four material stripes; stripe 1 additive.
  skarda::Mesh world = game_kit::meshes::gridMesh(4, 4, 100.f);
  ASSERT_EQ(world.materials.size(), 4u);
  for (auto& m : world.materials) m.texture = "GROUND.TGA";
  world.materials[1].alpha_func = skarda::AlphaFunction::ADD;
  world.materials[1].texture    = "GLOW.TGA";
  const PackedMesh packed(world, PackedMesh::PK_VisualLnd);
  Landscape land(*store, packed);
  size_t drawn = 0, meshlets = 0;
  // Repeats the rule under test on the packed data: empty and additive submeshes are not drawn. A
  // block of 192 indices is one meshlet, so the lengths give the cluster count as well.
  for (const auto& sm : packed.subMeshes) {
    if (sm.iboLength == 0 || sm.material.alpha_func == skarda::AlphaFunction::ADD) continue;
    ++drawn;
    meshlets += sm.iboLength / 192;
  }
  // These two checks keep the test from passing on nothing: some submeshes must be drawn and at
  // least one skipped.
  ASSERT_GT(drawn, 0u);
  EXPECT_LT(drawn, packed.subMeshes.size());
  ASSERT_EQ(land.blocks.size(), drawn);
  // One cluster per meshlet, in world space, at identity.
  EXPECT_EQ(store->clusterTable().size(), meshlets);
  for (size_t i = 0; i < store->clusterTable().size(); ++i)
    EXPECT_EQ(store->clusterTable()[i].instanceId, DrawClusters::noInstance);
  for (const auto& b : land.blocks) EXPECT_EQ(b.mesh.position(), Matrix4x4::mkIdentity());
  // The buffer is sized by the packed mesh's whole list of bounds, 16 bytes each, not by the
  // blocks that are drawn.
  EXPECT_EQ(land.meshletDesc.byteSize(), packed.meshletBounds.size() * 16);
}
