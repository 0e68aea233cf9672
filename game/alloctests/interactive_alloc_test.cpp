#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <countingnew.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda/world/visual.h>
#include <skarda/vobs/mob.h>

#include <gtest/gtest.h>

namespace {

// A character opening and closing a door, over and over: every step forms the object's and the
// character's animation names and the state names and starts them on both poses, none of which
// may reach the heap.
TEST(InteractiveAlloc, UsingADoorAllocatesNothing) {
  // The object's own model with its sequences, as files the resource manager reads, so their
  // starts reach its pose.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  ASSERT_NE(files.model("DOOR.MDS",
                        game_kit::loopAnims({"S_S0", "S_S1", "S_S2", "T_S0_2_S1", "T_S1_2_S2", "T_S2_2_S1", "T_S1_2_S0"}),
                        {"BIP01"}),
            nullptr);
  World w("ALLOC.ZEN");
  auto h          = game_kit::chain(3);
  h.nodes[1].name = "ZS_POS0_FRONT";
  h.nodes[2].name = "ZS_POS_DIST";
  const game_kit::PoseModel model({{.name = "S_RUN", .next = ""}}, h, "DOOR");
  skarda::VDoor rec;
  rec.type        = skarda::VirtualObjectType::oCMobDoor;
  rec.vob_name    = "DOOR_1";
  rec.state_count = 2;
  Interactive door(w, rec, Vob::Startup);
  door.setVisual(model.skeleton());
  skarda::VirtualObject look;
  look.show_visual   = true;
  look.visual        = std::make_shared<skarda::Visual>();
  look.visual->type  = skarda::VisualType::MODEL;
  look.visual->name  = "DOOR.MDS";
  door.visual.setVisual(look, w, true);
  ASSERT_TRUE(door.visual.hasAnim("S_S1"));
  // The character's model has what it plays at the door's front, so its pose starts each step.
  const game_kit::ActorModel actor(game_kit::mobsiAnims("DOOR", 2, "FRONT"));
  Npc user(w, size_t(-1), "");
  actor.dress(user);

  uint64_t now = 0;
  size_t steps = 0;
  auto cycle   = [&] {
    for (int i = 0; i < 8; ++i) {
      now += 1000;
      w.setTickCount(now);
      if (user.currentInteract == nullptr) user.setInteraction(&door, true);
      const int32_t was = door.stateId();
      door.tick(1000);
      if (door.stateId() != was)
        ++steps;
      else if (user.currentInteract == &door)
        user.setInteraction(nullptr, false);
    }
  };
  // Warm: what the first use sets up, and room in the perception queue (which waits for a world
  // tick that never comes here) for more than the counted cycles add to it.
  for (int i = 0; i < 300; ++i) cycle();
  steps = 0;
  const size_t before = allocationCount();
  for (int i = 0; i < 100; ++i) cycle();
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(steps, 100u) << "the door changed its state";
  user.setInteraction(nullptr, true);
}

}  // namespace
