/*
 * Builds MoveTrigger objects from a hand-made door record and checks the two things they set up
 * from its visual: the drawn mesh and the collision body. The first test sends a trigger event and
 * steps the world clock until the door rests again, watching the mesh switch between static and
 * moving drawing. The second varies collision flags, mesh and physics, and looks at the result
 * right after construction.
 */
#include "graphics/mesh/protomesh.h"
#include "physics/dynamicworld.h"
#include "world/triggers/movetrigger.h"
#include "world/world.h"

#include <game_kit/meshes/meshfixtures.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>

#include <skarda/vobs/mover.h>
#include <skarda/world/visual.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The rotation is the identity, so two keys differ only in their x position.
skarda::AnimationSample key(float x) {
  skarda::AnimationSample s;
  s.position = {x, 0, 0};
  s.rotation = {1, 0, 0, 0};
  return s;
}

// A toggling door of the given visual, 100 cm along x at 1 cm/ms.
std::shared_ptr<skarda::VMover> door(const char* visual) {
  auto r                  = std::make_shared<skarda::VMover>();
  r->type                 = skarda::VirtualObjectType::zCMover;
  r->id                   = 3;
  // The event in the first test is addressed to this name.
  r->vob_name             = "DOOR";
  r->max_activation_count = -1;
  r->start_enabled        = true;
  r->react_to_on_trigger  = true;
  r->behavior             = skarda::MoverBehavior::TOGGLE;
  r->speed                = 1;
  r->lerp_mode            = skarda::MoverLerpType::LINEAR;
  r->keyframes            = {key(0), key(100)};
  r->visual               = std::make_shared<skarda::Visual>();
  r->visual->type         = skarda::VisualType::MESH;
  r->visual->name         = visual;
  return r;
}

// One full run of 100 cm at 1 cm/ms takes 100 ms, stepped here in tens.
TEST(MoverMesh, StaticAtRestMovingWhileItRuns) {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const ProtoMesh* gate = files.mesh("GATE.3DS");
  ASSERT_NE(gate, nullptr);
  const ProtoMesh& proto = *gate;
  World w("MOVER.ZEN");
  MoveTrigger m(nullptr, w, *door("GATE.3DS"), Vob::Static);
  EXPECT_EQ(m.visualMesh().protoMesh(), &proto);
  EXPECT_TRUE(m.visualMesh().isStaticDraw());

  m.processEvent(TriggerEvent("DOOR", "", TriggerEvent::T_Trigger));
  ASSERT_NE(m.state, MoveTrigger::Idle);
  EXPECT_FALSE(m.visualMesh().isStaticDraw());
  EXPECT_EQ(m.visualMesh().protoMesh(), &proto);
  for (int i = 0; i < 5; ++i) {
    // The clock and the tick's own step move on together, so the door sees the same time from
    // both.
    w.setTickCount(w.tickCount() + 10);
    m.tick(10);
  }
  // The mesh goes where the object goes.
  EXPECT_GT(m.position().x, 0.f);
  EXPECT_EQ(m.visualMesh().objMatrix().at(3, 0), m.position().x);
  // The first five steps cover 50 ms, and up to 200 ms more are allowed here. The limit keeps a
  // door that never arrives from hanging the test; the Idle check below then reports it.
  for (int i = 0; i < 20 && m.hasTicksEnabled(); ++i) {
    w.setTickCount(w.tickCount() + 10);
    m.tick(10);
  }
  ASSERT_EQ(m.state, MoveTrigger::Idle);
  EXPECT_TRUE(m.visualMesh().isStaticDraw());
  EXPECT_EQ(m.visualMesh().objMatrix().at(3, 0), 100.f);
}

// A body needs three things at once: either collision flag, a mesh that loads and a physics world.
// The rows that expect none take away one of them each.
TEST(MoverMesh, CollisionOnlyWithACollidingLoadedMesh) {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  ASSERT_NE(files.mesh("GATE.3DS"), nullptr);
  struct Row {
    const char* what;
    const char* visual;
    bool cdStatic, cdDynamic, physics;
    bool body;
  };
  const Row rows[] = {
      {"static collision", "GATE.3DS", true, false, true, true},
      {"dynamic collision", "GATE.3DS", false, true, true, true},
      {"no collision", "GATE.3DS", false, false, true, false},
      {"a mesh that does not load", "GONE.3DS", true, true, true, false},
      {"a level without physics", "GATE.3DS", true, true, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const skarda::Mesh ground = game_kit::meshes::gridMesh(2);
    World w("MOVER.ZEN");
    // Physics has to be in the world before the trigger is made, because the body is looked for
    // straight after construction.
    if (r.physics) w.setPhysic(std::make_unique<DynamicWorld>(w, ground));
    auto rec        = door(r.visual);
    rec->cd_static  = r.cdStatic;
    rec->cd_dynamic = r.cdDynamic;
    MoveTrigger m(nullptr, w, *rec, Vob::Static);
    EXPECT_EQ(m.physicMesh().has_value(), r.body);
    // The drawn mesh depends only on whether the file loads: without collision or physics the door
    // is still visible. The std::string makes this a comparison of text, not of pointers.
    EXPECT_EQ(m.visualMesh().isEmpty(), r.visual == std::string("GONE.3DS"));
  }
}

}  // namespace
