/*
 * Tests usable objects: first the static text parsers, then a door, a chest, a ladder and a fire
 * place living in a real World. The door tests build an object from a record, attach a character
 * with setInteraction and then drive it by step(), which moves the world clock past waitAnim
 * before it ticks. Without that clock move a tick finds the animation still running and the state
 * stays put. State -1 is the resting state before 0, and the states above it are reached one
 * transition at a time.
 */
#include "itemfixture.h"

#include "game/serialize.h"
#include "world/objects/fireplace.h"
#include "world/objects/interactive.h"
#include "world/triggers/triggerevent.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/sensesscript.h>
#include <game_kit/world/levelfiles.h>

#include <Vantor/io/memreader.h>
#include <skarda/vobs/mob.h>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(InteractiveText, ChestContents) {
  using C = Interactive::Content;
  struct Case {
    const char* text;
    std::vector<std::pair<std::string, uint32_t>> want;
  };
  // Comma and semicolon both separate entries, and blanks around names and counts are dropped. A
  // missing count means 1, while a count that is zero, negative or not purely digits discards its
  // entry, as does an empty name. A count too large for 32 bits is held at the maximum.
  const Case cases[] = {
      {"X:50,Y,Z:0", {{"X", 50}, {"Y", 1}}},
      {" A : 3 ;B", {{"A", 3}, {"B", 1}}},
      {"A:x,B:-2,:5,,C:7z", {}},
      {"A:99999999999", {{"A", std::numeric_limits<uint32_t>::max()}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const C& p : Interactive::parseContents(c.text)) got.emplace_back(p.name, p.count);
    EXPECT_EQ(got, c.want);
  }
}

TEST(InteractiveText, LadderRungsFromTheLastDigits) {
  struct Case {
    const char* name;
    int32_t rungs;
  };
  // The last run of digits wins, so LADDER12_7X gives 7 and not 12. A number that does not fit
  // gives 0 here, unlike the chest counts, which stop at the maximum.
  const Case cases[] = {{"LADDER_3.ASC", 3},    {"LADDER12_7X.MDL", 7}, {"LADDER.ASC", 0},
                        {"L99999999999999.ASC", 0}, {"2_LADDER_15", 15}};
  for (const Case& c : cases) EXPECT_EQ(Interactive::ladderSteps(c.name), c.rungs) << c.name;
}

TEST(InteractiveText, PositionTags) {
  Interactive::Pos p;
  // The tag is what follows the numbered ZS_POS prefix. DIST is reported by isDistPos and leaves
  // the tag empty, and a ZS_SLOT node is a position that nobody can attach to.
  for (auto [name, tag, attach, dist] : std::vector<std::tuple<const char*, const char*, bool, bool>>{
           {"ZS_POS0", "", true, false},
           {"ZS_POS1_FRONT", "FRONT", true, false},
           {"ZS_POS0_BACK", "BACK", true, false},
           {"ZS_POS_DIST", "", true, true},
           {"ZS_SLOT", "", false, false}}) {
    p.name = name;
    EXPECT_EQ(p.posTag(), tag) << name;
    EXPECT_EQ(p.isAttachPoint(), attach) << name;
    EXPECT_EQ(p.isDistPos(), dist) << name;
  }
}

// The sequences a character plays at the doors (up to two states) and the ladder (six rungs).
std::vector<game_kit::AnimSpec> doorAndLadder() {
  std::vector<game_kit::AnimSpec> r = game_kit::mobsiAnims("DOOR", 2);
  // The temporary vector lives until the loop ends, so its elements may be moved out.
  for (game_kit::AnimSpec& s : game_kit::mobsiAnims("LADDER", 6)) r.push_back(std::move(s));
  return r;
}

// A door of the kit world: two states, a state function and a model with one attach point. The
// character NPC_A has a model that can use it.
class InteractiveDoor : public ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // Three nodes, of which the two renamed ones become positions of the object. ZS_SLOT is there
    // to show that a search for a free position passes over it.
    auto h = game_kit::chain(3);
    h.nodes[1].name = "ZS_POS0";
    h.nodes[2].name = "ZS_SLOT";
    model = std::make_unique<game_kit::PoseModel>(std::vector<game_kit::AnimSpec>{{"S_RUN"}}, h, "DOOR");
    user.dress(*a);
  }

  // Builds a fresh door from a record. A state_count of 1 gives the states 0 and 1. The owner is
  // written in lower case so that a test can see it come back as NPC_A.
  std::unique_ptr<Interactive> door(bool locked, int32_t state) {
    skarda::VDoor rec;
    rec.type        = skarda::VirtualObjectType::oCMobDoor;
    rec.vob_name    = "DOOR_1";
    rec.name        = "MOB_DOOR";
    rec.owner       = "npc_a";
    rec.state_count = 1;
    rec.on_state_change_function = "DOOR_FUNC";
    rec.locked      = locked;
    rec.pick_string = locked ? "LR" : "";
    rec.bbox.max    = {0, 200, 0};
    auto d          = std::make_unique<Interactive>(*w, rec, Vob::Startup);
    d->setVisual(model->skeleton());
    // Set directly, with no animation or event, so a test can begin with the door already open.
    d->state = state;
    return d;
  }
  // Lets the animation run out, then one tick. The character's transition has ended once its
  // whole length has passed: only then does its pose take the next step.
  void afterAnim(const Interactive& d) { w->setTickCount(std::max(w->tickCount(), d.waitAnim + 1)); }
  void step(Interactive& d) {
    // The max in afterAnim keeps the clock from running backwards when it is already past the
    // animation.
    afterAnim(d);
    d.tick(0);
  }

  // Holds both the door and the ladder sequences, so the same character serves either kind of
  // object.
  const game_kit::ActorModel user{doorAndLadder()};
  std::unique_ptr<game_kit::PoseModel> model;
};

TEST_F(InteractiveDoor, RecordFields) {
  auto d = door(true, -1);
  EXPECT_EQ(d->ownerName(), "NPC_A");
  EXPECT_FALSE(d->isLockCracked);
  EXPECT_EQ(d->displayOffset.y, 200);
  EXPECT_TRUE(d->isDoor());
  // Both renamed nodes are listed, but only ZS_POS0 can be handed out as free.
  ASSERT_EQ(d->positions().size(), 2u);
  EXPECT_EQ(d->findFreePos()->name, "ZS_POS0");
  EXPECT_TRUE(d->isAvailable());
  EXPECT_EQ(d->displayName(), "") << "no symbol MOB_DOOR nor MOBNAME_MOB_DOOR";
  // Read the double negation as "is cracked": an unlocked door counts as already opened, which
  // lets the state logic test one flag only.
  EXPECT_FALSE(door(false, -1)->isLockCracked == false);
}

TEST_F(InteractiveDoor, ClosedDoorOpensThroughItsStates) {
  auto d = door(false, -1);
  ASSERT_TRUE(a->setInteraction(d.get()));
  EXPECT_TRUE(d->isAttached(*a));
  EXPECT_FALSE(d->isAvailable());
  // The states run -1, 0, 1, 1 over the three steps: the first only leaves the standing pose, the
  // second opens the door, and the third finds the top state and merely sets loopState.
  step(*d);
  EXPECT_EQ(d->state, 0) << "from stand to 0; the step up waits for the character's transition";
  EXPECT_EQ(d->positions()[0].started, Interactive::Started);
  EXPECT_EQ(game_kit::playing(*a), "T_DOOR_STAND_2_S0");
  step(*d);
  EXPECT_EQ(d->state, 1);
  EXPECT_EQ(game_kit::playing(*a), "T_DOOR_S0_2_S1");
  step(*d);
  EXPECT_EQ(d->state, 1);
  EXPECT_TRUE(d->loopState) << "stays at the top";
}

TEST_F(InteractiveDoor, StepToTheDoorOnALayerOfItsOwnGoesOnUpInTheSameTick) {
  std::vector<game_kit::AnimSpec> anims = doorAndLadder();
  for (game_kit::AnimSpec& s : anims)
    if (s.name == "T_DOOR_STAND_2_S0") s.layer = 2;
  // With the first transition on layer 2, the second one need not wait for it to finish. One step
  // therefore covers both moves that take two steps in the test above.
  const game_kit::ActorModel layered(anims);
  layered.dress(*b);
  auto d = door(false, -1);
  ASSERT_TRUE(b->setInteraction(d.get()));
  step(*d);
  EXPECT_EQ(d->state, 1) << "from stand to 0, then one step up";
  EXPECT_TRUE(game_kit::plays(*b, "T_DOOR_STAND_2_S0"));
  EXPECT_TRUE(game_kit::plays(*b, "T_DOOR_S0_2_S1"));
  // Ends the use while the local door still exists, since b comes from the fixture.
  b->setInteraction(nullptr, true);
}

TEST_F(InteractiveDoor, OpenDoorIsUsedBackwards) {
  // The door starts in its top state, so attaching turns the direction round and the steps lead
  // down to 0.
  auto d = door(false, 1);
  ASSERT_TRUE(a->setInteraction(d.get()));
  EXPECT_TRUE(d->reverseState);
  step(*d);
  EXPECT_EQ(d->state, 1) << "no from-stand animation: started only";
  step(*d);
  EXPECT_EQ(d->state, 0);
}

TEST_F(InteractiveDoor, LockedDoorDoesNotAdvance) {
  auto d = door(true, -1);
  ASSERT_TRUE(a->setInteraction(d.get())) << "a non-player is not asked for the key";
  step(*d);
  // The test does not fix where the first step leaves a locked door; it only demands that three
  // more steps do not move it and that a cracked lock lets the next one through.
  const int32_t at = d->state;
  for (int i = 0; i < 3; ++i) step(*d);
  EXPECT_EQ(d->state, at);
  EXPECT_TRUE(d->needToLockpick(*a));
  d->isLockCracked = true;
  step(*d);
  EXPECT_NE(d->state, at);
}

TEST_F(InteractiveDoor, SaveRoundTripClampsTheState) {
  auto d = door(false, 1);
  d->state = 1;
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    // The same entry path has to be selected again before reading, and the world set as context on
    // both sides.
    s.setEntry("worlds/", s.worldName(), "/mob");
    d->save(s);
  });
  auto back = door(false, -1);
  // Starts from a count that differs from the saved one, so the 1 checked below can only come from
  // the save. State 1 is in range only once that count is loaded.
  back->stateNum = 0;
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(w.get());
  ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/mob"));
  back->load(fin);
  EXPECT_EQ(back->stateNum, 1);
  EXPECT_EQ(back->state, 1);
  EXPECT_EQ(back->vobName, "DOOR_1");
  EXPECT_EQ(back->ownerName(), "NPC_A");
}

TEST_F(InteractiveDoor, WithoutAModelTheSchemeIsLogged) {
  skarda::VInteractiveObject rec;
  rec.type = skarda::VirtualObjectType::oCMobInter;
  rec.name = "BENCH";
  Interactive bench(*w, rec, Vob::None);
  // The capture begins after the object is built, so the message it holds was written by
  // schemeName(). Without a visual there are no nodes either, hence no positions and a refused
  // attach.
  game_kit::LogCapture log;
  EXPECT_EQ(bench.schemeName(), "");
  EXPECT_TRUE(logged(log, "unable to recognize mobsi{BENCH, }"));
  EXPECT_TRUE(bench.positions().empty());
  EXPECT_FALSE(bench.attach(*a));
}

TEST_F(InteractiveDoor, ChestContentsOnlyOnTheFirstVisit) {
  skarda::VContainer rec;
  rec.type     = skarda::VirtualObjectType::oCMobContainer;
  // Gives 50 apples and one potion. The zero count and the unknown class are dropped, which leaves
  // two kinds of item.
  rec.contents = "ITFO_APPLE:50,ITPO_HEAL,ITMI_GOLD:0,NO_SUCH_ITEM:3";
  Interactive fresh(*w, rec, Vob::Startup);
  EXPECT_EQ(fresh.inventory().itemCount(cls("ITFO_APPLE")), 50u);
  EXPECT_EQ(fresh.inventory().itemCount(cls("ITPO_HEAL")), 1u);
  EXPECT_EQ(fresh.inventory().size(), 2u);
  // Without the Startup flag the record's contents are ignored; otherwise a chest emptied earlier
  // would fill up again on loading.
  Interactive restored(*w, rec, Vob::None);
  EXPECT_TRUE(restored.inventory().isEmpty());
}

TEST_F(InteractiveDoor, TriggerEventsFollowTheTransitionAndWaitForItsAnimation) {
  struct Case {
    const char* what;
    int32_t state;
    TriggerEvent::Type want;
  };
  const Case cases[] = {
      {"opening a closed door triggers", -1, TriggerEvent::T_Trigger},
      {"closing an open door untriggers", 1, TriggerEvent::T_Untrigger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The world's queue keeps growing over the cases, so each one counts from the length it found.
    const size_t queued = w->objects().queuedEvents().size();
    auto d              = door(false, c.state);
    d->triggerTarget    = "GATE";
    ASSERT_TRUE(a->setInteraction(d.get()));
    // The step from -1 to 0 queues no event, so a closed door has to go on from 0 to 1. The first
    // loop brings -1 to 0 and the second 0 to 1. An open door goes from 1 to 0 in the first loop,
    // and the second does not run. The limit of 4 keeps a stuck door from hanging the test.
    const int32_t from = c.state < 0 ? 0 : c.state;
    for (int i = 0; i < 4 && d->state == c.state; ++i) step(*d);
    for (int i = 0; i < 4 && d->state == from; ++i) step(*d);
    const auto& ev = w->objects().queuedEvents();
    ASSERT_EQ(ev.size(), queued + 1) << "one event for the one transition";
    EXPECT_EQ(ev.back().type, c.want);
    EXPECT_EQ(ev.back().target, "GATE");
    EXPECT_EQ(ev.back().emitter, "DOOR_1");
    EXPECT_EQ(ev.back().timeBarrier, d->waitAnim) << "the target reacts when the animation has ended";
    EXPECT_GT(d->waitAnim, w->tickCount());
    // Frees the character, which has to attach to a new door in the next case.
    a->setInteraction(nullptr, true);
  }
}

TEST_F(InteractiveDoor, UnattendedRewindingObjectStepsDownOneStateEachTick) {
  auto h          = game_kit::chain(2);
  h.nodes[1].name = "ZS_POS0";
  game_kit::PoseModel single(std::vector<game_kit::AnimSpec>{{"S_RUN"}}, h, "DOOR");
  auto d      = door(false, 2);
  // Replaces the fixture's model by one with a single position.
  d->setVisual(single.skeleton());
  // The record's count allows states up to 1, so it is raised to match the starting state 2.
  d->stateNum = 2;
  d->rewind   = true;
  std::vector<int32_t> states;
  for (int i = 0; i < 4; ++i) {
    step(*d);
    states.push_back(d->state);
  }
  // One state down per tick, stopping at -1; the fourth tick changes nothing.
  EXPECT_EQ(states, (std::vector<int32_t>{1, 0, -1, -1}));
  // Without rewind an object left at rest by its user stays where it is.
  auto kept = door(false, 2);
  kept->setVisual(single.skeleton());
  step(*kept);
  EXPECT_EQ(kept->state, 2);
}

// The world steps every usable object it knows each tick, and forgets one that is destroyed
// without moving the ids of the others, which saves refer to.
TEST_F(InteractiveDoor, WorldTickStepsItsObjectsAndForgetsDestroyedOnes) {
  auto h          = game_kit::chain(2);
  h.nodes[1].name = "ZS_POS0";
  game_kit::PoseModel single(std::vector<game_kit::AnimSpec>{{"S_RUN"}}, h, "DOOR");
  // Made before d and destroyed after the id is taken, so removing an earlier object would show up
  // if it shifted the ids behind it.
  auto first  = door(false, 2);
  auto d      = door(false, 2);
  d->setVisual(single.skeleton());
  d->stateNum = 2;
  d->rewind   = true;
  const uint32_t id = w->mobsiId(d.get());
  first.reset();
  EXPECT_EQ(w->mobsi(id), d.get());
  EXPECT_EQ(w->mobsiId(nullptr), uint32_t(-1));
  std::vector<int32_t> states;
  for (int i = 0; i < 3; ++i) {
    // Nobody is attached here, so there is no character's pose to wait for and the clock needs
    // only reach waitAnim, without the extra 1 of afterAnim.
    w->setTickCount(std::max(w->tickCount(), d->waitAnim));
    w->tick(0);
    states.push_back(d->state);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{1, 0, -1}));
  d.reset();
  EXPECT_EQ(w->mobsi(id), nullptr);
  w->tick(0);  // nothing left to step: no access to the destroyed objects
}

TEST_F(InteractiveDoor, DistancePositionPlacesTheCharacterOnItsOwnSide) {
  auto h          = game_kit::chain(2);
  h.nodes[1].name = "ZS_POS_DIST";
  // The node 50 cm from the object's axis.
  h.nodes[1].transform[3][0] = 30;
  // 30 and 40 on the two ground axes give the distance: the root of 900 + 1600 is 50.
  h.nodes[1].transform[3][2] = 40;
  game_kit::PoseModel far(std::vector<game_kit::AnimSpec>{{"S_RUN"}}, h, "DOOR");
  auto d = door(false, -1);
  d->setVisual(far.skeleton());
  d->setPosition({1000, 0, 2000});
  ASSERT_EQ(d->positions().size(), 1u);
  const Interactive::Pos& p = d->positions()[0];
  struct Case {
    Vantor::Vec3 at, want;
  };
  // The object stands at 1000, 2000 on the ground. Each result lies 50 from it towards the
  // character: one at z 2300 is placed at z 2050, one at z 1000 at z 1950. How far away the
  // character was does not matter.
  const Case cases[] = {
      {{1000, 0, 2300}, {1000, 0, 2050}},
      {{1300, 0, 2000}, {1050, 0, 2000}},
      {{1000, 0, 1000}, {1000, 0, 1950}},
  };
  // The height is the node's own and does not follow the character.
  const float dy = d->mapBone("ZS_POS_DIST").at(3, 1) - d->position().y;
  for (const Case& c : cases) {
    a->setPosition(c.at);
    const Vantor::Vec3 got = d->nodePosition(a, p);
    EXPECT_NEAR(got.x, c.want.x, 1e-2) << c.at.x << " " << c.at.z;
    EXPECT_NEAR(got.y, dy, 1e-2);
    EXPECT_NEAR(got.z, c.want.z, 1e-2) << c.at.x << " " << c.at.z;
  }
  // Without a character the node itself.
  const Vantor::Matrix4x4 bone = d->nodeTranform(nullptr, p);
  // The object's position plus the node's offset, 1000 + 30 and 2000 + 40.
  EXPECT_NEAR(bone.at(3, 0), 1030, 1e-2);
  EXPECT_NEAR(bone.at(3, 2), 2040, 1e-2);
}

TEST_F(InteractiveDoor, LadderStepsByThePlayersKeysAndUsersLeaveOnAutoDetach) {
  auto h          = game_kit::chain(2);
  h.nodes[1].name = "ZS_POS0";
  game_kit::PoseModel rungs(std::vector<game_kit::AnimSpec>{{"S_RUN"}}, h, "LADDER");
  skarda::VMovableObject rec;
  rec.type     = skarda::VirtualObjectType::oCMobLadder;
  rec.vob_name = "LADDER_1";
  Interactive ladder(*w, rec, Vob::Startup);
  ladder.setVisual(rungs.skeleton());
  ladder.stepsCount = 6;
  ladder.stateNum   = 6;
  // The player's side of it only: the key input reaches the object directly here.
  a->setProcessPolicy(NpcProcessPolicy::Player);
  ASSERT_TRUE(a->setInteraction(&ladder));
  // Enough ticks for the entry to finish, which the Started check below confirms before any key is
  // sent.
  for (int i = 0; i < 3; ++i) step(ladder);
  const int32_t at = ladder.state;
  ASSERT_EQ(ladder.positions()[0].started, Interactive::Started);
  step(ladder);
  EXPECT_EQ(ladder.state, at) << "the player climbs by keys, not by ticks";
  // Entered from the top, the player stands on the highest rung, above which it would step off:
  // down one and up again.
  afterAnim(ladder);
  ladder.onKeyInput(KeyCodec::Back);
  EXPECT_EQ(ladder.state, at - 1);
  EXPECT_TRUE(ladder.reverseState);
  afterAnim(ladder);
  ladder.onKeyInput(KeyCodec::Forward);
  EXPECT_EQ(ladder.state, at);
  EXPECT_FALSE(ladder.reverseState);
  // Sent without afterAnim on purpose, so the upward step is still playing and the key is ignored.
  ladder.onKeyInput(KeyCodec::Back);
  EXPECT_EQ(ladder.state, at) << "nothing before the step's animation has ended";

  // Users are asked to leave on an automatic detach unless a dialogue runs (mid-way up, leaving
  // means climbing down first); a game without the dialogue window's answer counts as none.
  struct Case {
    const char* what;
    std::function<bool(const Npc*)> inDialog;
    bool leaves;
  };
  const Case cases[] = {
      {"no dialogue window", nullptr, true},
      {"no dialogue", [](const Npc*) { return false; }, true},
      {"in a dialogue", [](const Npc*) { return true; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The character has to be on the ladder still, because being asked to leave does not detach it
    // at once.
    ASSERT_EQ(a->currentInteract, &ladder);
    // Set again for each case, since a case that makes the user leave clears it. A cleared flag is
    // the request to leave.
    ladder.attPos[0].attachMode = true;
    morrak->isNpcInDialogFn     = c.inDialog;
    EXPECT_NO_THROW(ladder.autoDetachNpc());
    EXPECT_EQ(ladder.positions()[0].attachMode, !c.leaves);
  }
  // The hook belongs to the game object, so it is taken out again before the character lets go of
  // the local ladder.
  morrak->isNpcInDialogFn = nullptr;
  a->setInteraction(nullptr, true);
}

// A fire place over a fire tree file of two root objects.
class FirePlaceTree : public ItemWorld {
 protected:
  // The record's vob_tree refers to this file, so it has to be in place before a fire is lit.
  void files() override {
    put("_work/Data/Worlds/FIRE.ZEN", WorldKit::fireTreeFile());
  }
  std::unique_ptr<FirePlace> fire() {
    skarda::VFire rec;
    rec.type        = skarda::VirtualObjectType::oCMobFire;
    rec.state_count = 2;
    rec.vob_tree    = "FIRE.ZEN";
    // No model is set on the object, so this node cannot be found and the tree is placed at the
    // object's own position.
    rec.slot        = "BIP01 FIRE";
    rec.position    = {100, 0, 0};
    return std::make_unique<FirePlace>(*w, rec, Vob::Startup);
  }
};

TEST_F(FirePlaceTree, BurnsFromStateOneOn) {
  auto f = fire();
  EXPECT_TRUE(f->fireTree().rootVobs.empty()) << "not shown before the first change";
  // State 0 is not burning. The tree appears from 1 up, is built anew on each change instead of
  // added to, and goes away at -1.
  f->setState(0);
  EXPECT_TRUE(f->fireTree().rootVobs.empty());
  f->setState(1);
  ASSERT_EQ(f->fireTree().rootVobs.size(), 2u);
  ASSERT_NE(f->fireTree().rootVobs[0], nullptr);
  EXPECT_EQ(f->fireTree().rootVobs[0]->position(), (Vantor::Vec3{100, 0, 0})) << "no such node: at the object";
  f->setState(2);
  EXPECT_EQ(f->fireTree().rootVobs.size(), 2u) << "replaced, not added";
  // A move after the tree was built has to reach its objects too.
  f->setPosition({0, 50, 0});
  EXPECT_EQ(f->fireTree().rootVobs[0]->position(), (Vantor::Vec3{0, 50, 0}));
  f->setState(-1);
  EXPECT_TRUE(f->fireTree().rootVobs.empty());
}

TEST_F(FirePlaceTree, LoadedBurningFireIsShown) {
  auto f = fire();
  f->setState(1);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(w.get());
    s.setEntry("worlds/", s.worldName(), "/fire");
    f->save(s);
  });
  // The new object shows no tree yet and the test does not call setState on it, so the two objects
  // below come from load() acting on the saved state.
  auto back = fire();
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(w.get());
  ASSERT_TRUE(fin.setEntry("worlds/", fin.worldName(), "/fire"));
  back->load(fin);
  EXPECT_EQ(back->fireTree().rootVobs.size(), 2u);
}

}  // namespace
