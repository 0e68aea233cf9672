/*
 * Checks how RtScene turns added pieces into descriptors, instances and acceleration structures,
 * on a fake device that records them. Pieces are collected by addInstance, and buildTlas then
 * makes the merged landscape structures, the top level and the tables in one go, so the tests add
 * first, build, and then read the descriptor buffer and the recorded instances. An instance's id
 * and the order of the descriptors have to agree, as a ray hit finds its record through them. The
 * last test goes through the object store instead, which decides when a rebuild is needed.
 */
#include "visualobjects_fixture.h"

#include "graphics/rtscene.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Lets the tests see the merged structures and the list of instances waiting for the next build.
// It stands outside the unnamed namespace, where it would be a type private to this file.
struct RtSceneAccess {
  static bool hasMergedOpaque(const RtScene& s) { return !s.blasStaticOpaque.isEmpty(); }
  static bool hasMergedAt(const RtScene& s) { return !s.blasStaticAt.isEmpty(); }
  static size_t pendingInstances(const RtScene& s) { return s.build.inst.size(); }
};

namespace {

using Vantor::Matrix4x4;
using Flags = Vantor::RtInstanceFlags;
using Desc  = RtScene::RtObjectDesc;

// Combines flags for the expected values in the tables; the cast assumes that all flags fit in
// eight bits.
Flags operator|(Flags a, Flags b) {
  return Flags(uint8_t(a) | uint8_t(b));
}

// A scene of pieces over the fake device that reports ray queries (it records the structures
// built): each mesh is a decal-sized block with its own vertex and index buffers.
class RtSceneFake : public VisualObjectsFake {
 protected:
  // Ray queries are switched on for the whole suite before its first fixture exists, and off again
  // afterwards so that other suites in the same process get the plain device.
  static void SetUpTestSuite() { rayQuery = true; }
  static void TearDownTestSuite() { rayQuery = false; }

  // Clears the log after the meshes are made, so that their structures and buffers do not count as
  // work of the scene.
  void SetUp() override {
    VisualObjectsFake::SetUp();
    meshA = makeMesh();
    meshB = makeMesh();
    api.log.clear();
  }
  // The scene goes first because it was handed the meshes and their structures; the base fixture,
  // which the meshes were built on, comes last.
  void TearDown() override {
    rt.reset();
    meshA.reset();
    meshB.reset();
    VisualObjectsFake::TearDown();
  }

  std::unique_ptr<StaticMesh> makeMesh() {
    Material m = material(Material::Solid, &texA);
    std::vector<Resources::Vertex> v(3);
    auto mesh  = std::make_unique<StaticMesh>(m, v, std::vector<uint32_t>{0, 1, 2});
    // The structure a ray-query device would hold for the mesh's one range.
    const Vantor::RtGeometry g{&mesh->vbo, sizeof(Resources::Vertex), &mesh->ibo, Vantor::Detail::IndexClass::i32,
                               0, mesh->sub[0].iboLength};
    // Set by hand over the mesh's one index range, so that pieces have a structure for addInstance
    // to refer to.
    mesh->sub[0].blas = fake.blas({g});
    return mesh;
  }

  // Adds a piece of 192 indices, or 64 triangles. firstIndex counts indices, while the descriptor
  // stores triangles, so the tests expect a third of it.
  void add(const Material& m, const StaticMesh& mesh, RtScene::Category cat, size_t firstIndex = 0,
           const Matrix4x4& pos = Matrix4x4::mkIdentity()) {
    rt->addInstance(pos, mesh.sub[0].blas, m, mesh, firstIndex, 192, cat);
  }

  // Reads the descriptors back from the buffer itself, with the count taken from its size. It
  // reflects the last buildTlas, and an empty buffer is not read at all.
  std::vector<Desc> descriptors() {
    std::vector<Desc> out(rt->rtDesc.byteSize() / sizeof(Desc));
    if (!out.empty()) fake.readBytes(rt->rtDesc, out.data(), out.size() * sizeof(Desc));
    return out;
  }
  // The instances the top-level build got (the backend drops those over empty structures).
  const std::vector<Vantor::RtInstance>& instances() const { return api.lastInstances; }

  std::unique_ptr<RtScene> rt = std::make_unique<RtScene>();
  std::unique_ptr<StaticMesh> meshA, meshB;
};

TEST_F(RtSceneFake, EachKindOfPieceGetsItsDescriptorMaskAndFlags) {
  struct Row {
    const char* what;
    RtScene::Category cat;
    Material::AlphaFunc alpha;
    bool taken;
    bool ownInstance;
    uint8_t mask;
    Flags flags;
    uint32_t bits;
  };
  // The rule behind the rows: solid and alpha-tested landscape is merged and gets the full mask,
  // while static pieces and water of either category keep an instance of their own with the mask
  // of their kind. The bits are 1 for solid, 2 for water and 0 for alpha-tested. For rows that are
  // not taken, the remaining columns are placeholders the test does not compare.
  const Row rows[] = {
      {"static solid", RtScene::Static, Material::Solid, true, true, RtScene::CM_Opaque, Flags::CullFlip, 1},
      {"static alpha-tested", RtScene::Static, Material::AlphaTest, true, true, RtScene::CM_Transparent,
       Flags::NonOpaque | Flags::CullFlip, 0},
      {"static water", RtScene::Static, Material::Water, true, true, RtScene::CM_Water, Flags::CullFlip, 2},
      {"landscape water", RtScene::Landscape, Material::Water, true, true, RtScene::CM_Water, Flags::CullFlip, 2},
      {"landscape solid", RtScene::Landscape, Material::Solid, true, false, 0xFF, Flags::Opaque | Flags::CullFlip, 1},
      {"landscape alpha-tested", RtScene::Landscape, Material::AlphaTest, true, false, 0xFF,
       Flags::NonOpaque | Flags::CullFlip, 0},
      {"moving object", RtScene::Movable, Material::Solid, false, false, 0, Flags::Opaque, 0},
      {"no category", RtScene::None, Material::Solid, false, false, 0, Flags::Opaque, 0},
      {"static transparent", RtScene::Static, Material::Transparent, false, false, 0, Flags::Opaque, 0},
      {"landscape ghost", RtScene::Landscape, Material::Ghost, false, false, 0, Flags::Opaque, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A new scene for each row, and the recorded instances are cleared too, so that a row
    // expecting none cannot pass or fail on what the row before left behind.
    rt = std::make_unique<RtScene>();
    api.lastInstances.clear();
    const Matrix4x4 pos = [] {
      Matrix4x4 m = Matrix4x4::mkIdentity();
      m.translate(10, 20, 30);
      return m;
    }();
    // Index 96 is the start of triangle 96 / 3 = 32, the firstPrimitive expected below. The
    // translation is there to tell an instance with its own matrix from a merged one.
    add(material(r.alpha, &texA), *meshA, r.cat, 96, pos);
    rt->buildTlas();
    // Building settles the request that a new scene starts with, also when no piece was taken.
    EXPECT_FALSE(rt->isUpdateRequired());

    const std::vector<Desc> d = descriptors();
    if (!r.taken) {
      EXPECT_TRUE(d.empty());
      EXPECT_TRUE(instances().empty());
      continue;
    }
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].instanceId, 0u);
    EXPECT_EQ(d[0].firstPrimitive, 32u);
    EXPECT_EQ(d[0].bits, r.bits);
    ASSERT_EQ(instances().size(), 1u);
    const Vantor::RtInstance& ix = instances()[0];
    EXPECT_EQ(ix.id, 0u);
    EXPECT_EQ(ix.mask, r.mask);
    EXPECT_EQ(ix.flags, r.flags);
    // Landscape is in world space: its merged instance has no matrix of its own.
    const Matrix4x4 expect = r.ownInstance ? pos : Matrix4x4::mkIdentity();
    EXPECT_EQ(std::memcmp(ix.mat.data(), expect.data(), sizeof(float) * 16), 0);
    // A merged structure exists just for the kind of landscape that was added; water never lands
    // in one, even as landscape.
    EXPECT_EQ(RtSceneAccess::hasMergedOpaque(*rt), r.cat == RtScene::Landscape && r.alpha == Material::Solid);
    EXPECT_EQ(RtSceneAccess::hasMergedAt(*rt), r.cat == RtScene::Landscape && r.alpha == Material::AlphaTest);
  }
}

TEST_F(RtSceneFake, MergedLandscapeDescriptorsFollowTheOwnInstancesInOrder) {
  const Material solid = material(Material::Solid, &texA);
  const Material at    = material(Material::AlphaTest, &texB);
  // The kinds are mixed on purpose, so that the order of the descriptors cannot simply be the
  // order of the calls.
  add(solid, *meshA, RtScene::Landscape, 0);
  add(solid, *meshA, RtScene::Static, 3);
  add(at, *meshB, RtScene::Landscape, 192);
  add(solid, *meshB, RtScene::Landscape, 384);
  add(at, *meshA, RtScene::Static, 6);
  // From here on the log holds the work of the build alone.
  api.log.clear();
  rt->buildTlas();

  // Two merged structures: the solid pieces, then the alpha-tested one, each with 36-byte vertices.
  const auto blasLines = api.log.with("createBlas");
  ASSERT_EQ(blasLines.size(), 2u);
  // The last word of the log line is the number of geometries: two solid landscape pieces, then
  // one alpha-tested.
  EXPECT_EQ(blasLines[0].substr(blasLines[0].rfind(' ') + 1), "2");
  EXPECT_EQ(blasLines[1].substr(blasLines[1].rfind(' ') + 1), "1");
  // The backend keeps the geometry of the latest structure, here the alpha-tested one, so offset
  // and length are those of the piece added with first index 192.
  ASSERT_EQ(api.lastGeometry.size(), 1u);
  EXPECT_EQ(api.lastGeometry[0].stride, 36u);
  EXPECT_EQ(api.lastGeometry[0].ioffset, 192u);
  EXPECT_EQ(api.lastGeometry[0].iboSz, 192u);
  EXPECT_EQ(api.lastGeometry[0].icls, Vantor::Detail::IndexClass::i32);

  const std::vector<Desc> d = descriptors();
  ASSERT_EQ(d.size(), 5u);
  // Own instances first, in the order added; then the solid landscape pieces, then the
  // alpha-tested one, so a hit's custom index plus its geometry index finds its record.
  const uint32_t prim[] = {1, 2, 0, 128, 64};
  // By origin: the static pieces at index 3 and 6 give triangles 1 and 2, the solid landscape at 0
  // and 384 gives 0 and 128, and the alpha-tested landscape at 192 gives 64. The bits follow the
  // same order, with 1 for solid.
  const uint32_t bits[] = {1, 0, 1, 1, 0};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(d[i].firstPrimitive, prim[i]) << i;
    EXPECT_EQ(d[i].bits, bits[i]) << i;
  }
  ASSERT_EQ(instances().size(), 4u);
  // Each id is the index of the instance's first descriptor. The merged solid instance has id 2
  // and two geometries, so a hit on its second one finds descriptor 2 + 1 = 3, triangle 128. The
  // alpha-tested instance has to start after both, at 4.
  const uint32_t ids[] = {0, 1, 2, 4};
  const uint8_t masks[] = {RtScene::CM_Opaque, RtScene::CM_Transparent, 0xFF, 0xFF};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(instances()[i].id, ids[i]) << i;
    EXPECT_EQ(instances()[i].mask, masks[i]) << i;
  }
  EXPECT_EQ(RtSceneAccess::pendingInstances(*rt), 0u) << "the build lists are cleared";
}

TEST_F(RtSceneFake, AWorldWithoutLandscapeStillMakesBothMergedInstances) {
  add(material(Material::Solid, &texA), *meshA, RtScene::Static);
  rt->buildTlas();
  // Both merged instances are listed after the object's, over empty structures; the device's top
  // level build leaves those out.
  ASSERT_EQ(instances().size(), 1u);
  EXPECT_EQ(instances()[0].mask, RtScene::CM_Opaque);
  EXPECT_TRUE(!RtSceneAccess::hasMergedOpaque(*rt) && !RtSceneAccess::hasMergedAt(*rt));
  // A merged instance without pieces adds no descriptor, so the table holds the one static object.
  EXPECT_EQ(descriptors().size(), 1u);
  EXPECT_FALSE(rt->tlas.isEmpty());
}

// A bucket stands for one texture together with one mesh's buffers, and instanceId is its index in
// the tables. Pieces that agree in both share a bucket, also when others were added in between.
TEST_F(RtSceneFake, BucketsAreSharedOnlyForTheSameTextureAndBuffers) {
  const Material a = material(Material::Solid, &texA);
  const Material b = material(Material::Solid, &texB);
  add(a, *meshA, RtScene::Static);
  add(b, *meshA, RtScene::Static);
  add(a, *meshA, RtScene::Static);
  add(a, *meshB, RtScene::Static);
  add(b, *meshA, RtScene::Static);
  rt->buildTlas();
  const std::vector<Desc> d = descriptors();
  ASSERT_EQ(d.size(), 5u);
  // Buckets are numbered as they first appear: texA with meshA is 0, texB with meshA is 1, and
  // texA with meshB is 2. The third and fifth pieces find buckets 0 and 1 again.
  const uint32_t expect[] = {0, 1, 0, 2, 1};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(d[i].instanceId, expect[i]) << i;
  // One array entry per bucket.
  const auto arrays = api.log.with("createDescriptors");
  // One table of textures and two of buffers, all three indexed by the bucket number and therefore
  // of equal length.
  ASSERT_EQ(arrays.size(), 3u);
  EXPECT_NE(arrays[0].find("textures=3"), std::string::npos) << arrays[0];
  EXPECT_NE(arrays[1].find("buffers=3"), std::string::npos) << arrays[1];
  EXPECT_NE(arrays[2].find("buffers=3"), std::string::npos) << arrays[2];
}

TEST_F(RtSceneFake, FirstTriangleBeyond24BitsIsSkippedWithOneErrorLine) {
  const Material a = material(Material::Solid, &texA);
  // The capture has to exist before the pieces are added, or their error lines would be missed.
  game_kit::LogCapture log;
  // The largest triangle number that fits 24 bits, 16777215. The piece starting there is kept, the
  // next static one starts at 16777216 and is skipped, and the landscape piece starts one triangle
  // further and is skipped too.
  const size_t last = (size_t(1) << 24) - 1;
  add(a, *meshA, RtScene::Static, last * 3);
  add(a, *meshA, RtScene::Static, (last + 1) * 3);
  add(a, *meshA, RtScene::Landscape, (last + 1) * 3 + 3);
  rt->buildTlas();
  const std::vector<Desc> d = descriptors();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].firstPrimitive, last);
  // The landscape piece was refused before it reached the merge list, so there is nothing to
  // merge.
  EXPECT_FALSE(RtSceneAccess::hasMergedOpaque(*rt));
  size_t errors = 0;
  for (const auto& l : log.lines())
    if (l.mode == Vantor::Log::Error) ++errors;
  EXPECT_EQ(errors, 2u) << "one line per skipped piece";
}

TEST_F(RtSceneFake, OnlySolidAndAlphaTestedWorldPiecesRequestARebuild) {
  struct Row {
    RtScene::Category cat;
    Material::AlphaFunc alpha;
    bool requests;
  };
  // Asking for a rebuild is narrower than being taken into one: water gets an instance when a
  // build happens, yet its arrival does not cause a build.
  const Row rows[] = {
      {RtScene::Landscape, Material::Solid, true},      {RtScene::Landscape, Material::AlphaTest, true},
      {RtScene::Static, Material::Solid, true},         {RtScene::Static, Material::AlphaTest, true},
      {RtScene::Landscape, Material::Water, false},     {RtScene::Static, Material::Water, false},
      {RtScene::Static, Material::Transparent, false},  {RtScene::Movable, Material::Solid, false},
      {RtScene::None, Material::AlphaTest, false},
  };
  EXPECT_TRUE(RtScene().isUpdateRequired()) << "a new scene is built once";
  for (const Row& r : rows) {
    // Building the empty scene clears the request, so each row starts from a settled state and
    // sees the effect of its own notification alone.
    rt->buildTlas();
    ASSERT_FALSE(rt->isUpdateRequired());
    rt->notifyTlas(material(r.alpha, &texA), r.cat);
    EXPECT_EQ(rt->isUpdateRequired(), r.requests) << int(r.cat) << " " << int(r.alpha);
  }
}

TEST_F(RtSceneFake, ARebuildRetiresTheOldStructuresThroughTheDelayedQueue) {
  add(material(Material::Solid, &texA), *meshA, RtScene::Landscape);
  rt->buildTlas();
  // What is counted from here on belongs to the second build and to the release of what the first
  // one made.
  api.log.clear();
  add(material(Material::Solid, &texA), *meshA, RtScene::Landscape);
  rt->buildTlas();
  // The merged structure, the top level and the tables of the last build stay alive for the frames
  // still in flight.
  EXPECT_EQ(api.log.count("~structure"), 0u);
  EXPECT_EQ(api.log.count("~descriptors"), 0u);
  EXPECT_EQ(api.log.count("createTlas"), 1u);
  // Empties the two recycling slots in turn, 0, 1, 0, 1, so both are passed twice and whatever was
  // queued is released.
  for (uint8_t i = 0; i < 4; ++i) Resources::resetRecycled(i & 1);
  // Two structures, the merged landscape and the top level, and three tables: exactly what the
  // first build made. Those of the second build are in use and stay.
  EXPECT_EQ(api.log.count("~structure"), 2u);
  EXPECT_EQ(api.log.count("~descriptors"), 3u);
}

// The object store's side: what it tells the scene and what it adds.
TEST_F(RtSceneFake, ObjectStoreRebuildsOnlyForStaticWorldPieces) {
  // The fixture hands out the scene as const, but the store has to update the ray-tracing scene
  // inside it.
  SceneGlobals& sg = const_cast<SceneGlobals&>(*scene);
  const Material solid = material(Material::Solid, &texA);
  // The new scene starts out wanting a build; an empty one settles it.
  EXPECT_TRUE(store->updateRtScene(sg.rtScene));
  // updateRtScene tells whether it built: true while a request is open, false without doing the
  // work once it is settled.
  EXPECT_FALSE(store->updateRtScene(sg.rtScene)) << "nothing asked for another";

  // The last argument marks a piece as static. A moving object is left out of the scene, so
  // neither creating it nor changing its matrix may ask for a costly rebuild.
  VisualObjects::Item moving = store->get(*meshA, solid, 0, 192, false);
  ASSERT_FALSE(moving.isEmpty());
  EXPECT_FALSE(sg.rtScene.isUpdateRequired()) << "a moving object never changes the scene";
  moving.setObjMatrix([] {
    Matrix4x4 m = Matrix4x4::mkIdentity();
    m.translate(1, 2, 3);
    return m;
  }());
  EXPECT_FALSE(sg.rtScene.isUpdateRequired());

  VisualObjects::Item fixed = store->get(*meshB, solid, 0, 192, true);
  ASSERT_FALSE(fixed.isEmpty());
  EXPECT_TRUE(sg.rtScene.isUpdateRequired());
  // Drops the recorded instances, so that those checked next come from this update.
  api.lastInstances.clear();
  EXPECT_TRUE(store->updateRtScene(sg.rtScene));
  ASSERT_EQ(instances().size(), 1u) << "the moving object has no place in it";
  EXPECT_EQ(instances()[0].mask, RtScene::CM_Opaque);

  // Without a structure for exactly its range an object is left out and asks for nothing.
  const StaticMesh bare(solid, std::vector<Resources::Vertex>(3), std::vector<uint32_t>{0, 1, 2});
  // The item is declared after its mesh and is therefore destroyed before it.
  VisualObjects::Item partial = store->get(bare, solid, 0, 192, true);
  ASSERT_FALSE(partial.isEmpty());
  EXPECT_FALSE(sg.rtScene.isUpdateRequired());

  // Assigning an empty item releases the static piece, and the scene must forget it.
  fixed = VisualObjects::Item();
  EXPECT_TRUE(sg.rtScene.isUpdateRequired()) << "removing a static piece asks for a rebuild";
  api.lastInstances.clear();
  EXPECT_TRUE(store->updateRtScene(sg.rtScene));
  // The moving object and the one without a structure are still alive here, so the empty list also
  // shows that neither was taken in.
  EXPECT_TRUE(instances().empty());
}

}  // namespace
