/*
 * Builds a chain of trigger objects from level records and steps time by hand, to show that one
 * touch by the player travels to the last target. Records name their targets by string, so each
 * message finds its receiver through the world by vob name. The clock and the world advance
 * together in small steps, which lets the list's delay and the door's travel be checked apart.
 */
#include <game_kit/triggers/recordingtrigger.h>
#include <game_kit/triggers/triggerrecords.h>
#include <world/objects/npc.h>
#include <world/vob.h>
#include <world/triggers/codemaster.h>
#include <world/triggers/movetrigger.h>
#include <world/world.h>

#include <skarda/vobs/misc.h>
#include <skarda/vobs/mover.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Kind = skarda::VirtualObjectType;

// A level's wiring built through the object factory: a pressure plate fires a list, the list
// opens a door, the opened door reports to a code master, and the master fires the reward.
TEST(TriggerChain, PlateListDoorMaster) {
  World w("CHAIN.ZEN");
  Npc* hero = w.insertPlayer(std::make_unique<Npc>(w, 2, ""), "");
  // Far outside the plate's volume, which reaches 50 units from the origin, so nothing fires while
  // the level is being built.
  hero->setPosition(5000, 0, 0);

  auto plate = game_kit::triggerRecord("PLATE", "LIST", {-50, -50, -50}, {50, 50, 50});
  auto list  = std::make_shared<skarda::VTriggerList>();
  // The assignment replaces the whole trigger part of the record, type included, so the type has
  // to be set after it.
  static_cast<skarda::VTrigger&>(*list) = *game_kit::triggerRecord("LIST", "");
  list->type    = Kind::zCTriggerList;
  list->targets = {{"DOOR", 0.5f}};
  auto door = std::make_shared<skarda::VMover>();
  static_cast<skarda::VTrigger&>(*door) = *game_kit::triggerRecord("DOOR", "MASTER");
  door->type      = Kind::zCMover;
  door->behavior  = skarda::MoverBehavior::TRIGGER_CONTROL;
  door->speed     = 1;
  door->lerp_mode = skarda::MoverLerpType::LINEAR;
  for (float x : {0.f, 100.f}) {
    skarda::AnimationSample s;
    s.position = {x, 0, 0};
    s.rotation = {1, 0, 0, 0};
    door->keyframes.push_back(s);
  }
  auto master      = std::make_shared<skarda::VCodeMaster>();
  master->type     = Kind::zCCodeMaster;
  master->vob_name = "MASTER";
  master->target   = "REWARD";
  master->slaves   = {"DOOR"};
  auto reward      = game_kit::triggerRecord("REWARD", "");

  std::vector<std::unique_ptr<Vob>> level;
  // The load order fixes the indices: the door is third, hence level[2] below.
  for (auto* r : std::initializer_list<skarda::VirtualObject*>{plate.get(), list.get(), door.get(), master.get()})
    level.push_back(Vob::load(nullptr, w, *r, Vob::Static));
  game_kit::RecordingTrigger prize(nullptr, w, *reward, Vob::Static);
  auto* mover = dynamic_cast<MoveTrigger*>(level[2].get());
  ASSERT_NE(mover, nullptr);

  auto step = [&](uint64_t ms) {
    w.setTickCount(w.tickCount() + ms);
    w.tick(ms);
  };
  w.setTickCount(1000);
  hero->setPosition(0, 0, 0);
  w.tickNear(0);
  step(10);  // the plate's message reaches the list, which sends the door's with its delay
  EXPECT_EQ(mover->state, MoveTrigger::Idle);
  // Fifty steps of 10 ms cover the list's 0.5 s: the message sent at 1010 is due at 1510.
  for (int i = 0; i < 50; ++i) step(10);
  EXPECT_EQ(mover->state, MoveTrigger::Open) << "after the list's delay";
  for (int i = 0; i < 20 && prize.received.empty(); ++i) step(10);
  EXPECT_NEAR(mover->position().x, 100, 0.01);
  ASSERT_EQ(prize.received.size(), 1u) << "the door's arrival completed the master";
  EXPECT_EQ(prize.received[0].emitter, "MASTER");
}

}  // namespace
