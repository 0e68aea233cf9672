// A model visual over meshes of a real object store: what the store draws, not what a drawless
// handle remembers.
#include "../graphics/visualobjects_fixture.h"

#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/protomesh.h"
#include "graphics/meshobjects.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

Vec3 at(const Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

class MdlVisualScene : public VisualObjectsFake {
 protected:
  void SetUp() override {
    VisualObjectsFake::SetUp();
    factory = std::make_unique<MeshObjects>(*store);
  }
  void TearDown() override {
    // The factory is freed before the models and before the base fixture, whose store it was built
    // on, is torn down. The tests' visuals are locals and are gone by now.
    factory.reset();
    protos.clear();
    VisualObjectsFake::TearDown();
  }

  // A rigid model of one quad whose box is given: the store draws one object of it.
  const ProtoMesh& box(const Vec3& lo, const Vec3& hi) {
    // Kept by pointer, so the returned reference stays valid when protos grows. Six indices over
    // four vertices make the quad's two triangles.
    protos.push_back(std::make_unique<ProtoMesh>(material(Material::Solid, &texA), std::vector<Resources::Vertex>(4),
                                                 std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    // The vertices are default-made and carry no shape, so the box has to be written in by hand.
    protos.back()->attach[0].bbox.assign(std::make_pair(lo, hi));
    return *protos.back();
  }
  MeshObjects::Mesh model(const Vec3& lo, const Vec3& hi) {
    return MeshObjects::Mesh(*factory, box(lo, hi), 0, 0, 0, false);
  }
  // Built from a single attachment of the model rather than the whole of it, as swords, shields
  // and slot items are here.
  MeshObjects::Mesh part(const Vec3& lo, const Vec3& hi) {
    return MeshObjects::Mesh(*factory, box(lo, hi).attach[0], 0, false);
  }

  const game_kit::PoseModel humans{game_kit::loopAnims({"S_RUN"}),
                                   game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS"};
  std::unique_ptr<MeshObjects> factory;
  std::vector<std::unique_ptr<ProtoMesh>> protos;
  // Declared before npc, which is constructed on it.
  World w{"SCENE.ZEN"};
  Npc npc{w, size_t(-1), ""};
};

// Each side of the merged box is the farther of the two: x from min(-10, -12) = -12 to max(10, 5)
// = 10, y from min(0, 95) = 0 to max(100, 130) = 130. The boxes enter as given, with no offset of
// the head's bone added.
TEST_F(MdlVisualScene, BoundsAreTheBodysMergedWithTheHeads) {
  struct Row {
    const char* name;
    bool head;
    Vec3 lo, hi;
  };
  const Row rows[] = {
      {"body alone", false, {-10, 0, -8}, {10, 100, 8}},
      {"the head reaches above and beside the body", true, {-12, 0, -8}, {10, 130, 8}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MdlVisual v;
    v.setVisual(humans.skeleton());
    MeshObjects::Mesh head = r.head ? model({-12, 95, -5}, {5, 130, 5}) : MeshObjects::Mesh();
    v.setVisualBody(npc, std::move(head), model({-10, 0, -8}, {10, 100, 8}), 0);
    ASSERT_EQ(v.bodyMesh().nodesCount(), 1u);
    const Bounds b = v.bounds();
    EXPECT_EQ(b.bbox[0], r.lo);
    EXPECT_EQ(b.bbox[1], r.hi);
    EXPECT_GT(b.rConservative, 100.f);
  }
}

TEST_F(MdlVisualScene, AttachmentsReachTheDrawnObjectsAtTheirBones) {
  MdlVisual v;
  v.setVisual(humans.skeleton());
  v.setVisualBody(npc, model({-5, 95, -5}, {5, 110, 5}), model({-10, 0, -8}, {10, 100, 8}), 0);
  v.setSword(part({0, 0, 0}, {1, 80, 1}));
  v.setShield(part({-30, -30, 0}, {30, 30, 2}));
  v.setSlotItem(part({0, 0, 0}, {20, 10, 20}), "ZS_HELMET");
  v.setToFightMode(WeaponState::W1H);
  v.updateWeaponSkeleton(nullptr, nullptr);

  // Two places, each from a fresh identity matrix: the second pass shows that a new matrix
  // replaces the old one instead of adding to it.
  for (const Vec3& place : {Vec3(100, 0, 50), Vec3(-300, 20, 900)}) {
    SCOPED_TRACE(place.x);
    Matrix4x4 m = Matrix4x4::mkIdentity();
    m.translate(place);
    v.setObjMatrix(m, true);
    struct Placed {
      const char* name;
      // A reference into the visual, so no item may be attached or removed while the table is in
      // use.
      const MeshObjects::Mesh& view;
      size_t bone;
    };
    const Placed placed[] = {
        {"head", v.headAttach().view, v.headAttach().boneId},
        {"sword", v.swordAttach().view, v.swordAttach().boneId},
        {"shield", v.shieldAttach().view, v.shieldAttach().boneId},
        {"helmet", v.slotItems()[0].view, v.slotItems()[0].boneId},
    };
    for (const auto& p : placed) {
      SCOPED_TRACE(p.name);
      ASSERT_LT(p.bone, v.pose().boneCount());
      ASSERT_EQ(p.view.nodesCount(), 1u);
      ASSERT_NE(p.view.node(0).mesh(), nullptr) << "a drawn object of the store";
      const Matrix4x4 bone = v.pose().bone(p.bone);
      // Without this the next check could pass for an object left at the model's place.
      EXPECT_NE(at(bone), place) << "the fixture's bones stand apart from the model's place";
      EXPECT_EQ(p.view.node(0).position(), bone);
    }
    // The body's quad hangs at no node: it stands at the model's place.
    EXPECT_EQ(at(v.bodyMesh().node(0).position()), place);
  }
}

}  // namespace
