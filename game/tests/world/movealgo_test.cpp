#include "../shell/gamescriptfixture.h"

#include "game/serialize.h"
#include "graphics/effect.h"
#include "physics/dynamicworld.h"
#include "world/objects/movealgo.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/gamescripts.h>
#include <game_kit/heardsounds.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/characterstage.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <vantor_kit/openallibrary.h>

namespace {

namespace stage = game_kit::stage;
using Vec3  = Vantor::Vec3;
using State = MoveAlgo::State;
using A     = AnimationSolver::Anim;

// A body of 60 x 180 x 60 cm standing on its feet: capsule radius 30, steps of 30 cm.
const Vec3 bodyMin{-30, 0, -30}, bodyMax{30, 180, 30};
constexpr uint64_t dt = 20;
constexpr int32_t hitPoints = 2000;

class MoveAlgoTest : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    stage::addGuildValues(s);
    // The torch a swimmer puts out.
    for (const char* item : {"ITLSTORCHBURNING", "ITLSTORCHBURNED"}) {
      s.instance(item, "C_ITEM", item);
      s.code().label(item).op(skarda::DaedalusOpcode::RSR);
    }
    gs = bind(s);
  }
  void TearDown() override {
    worlds.clear();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  World& stageOf(const skarda::Mesh& mesh) {
    auto w = std::make_unique<World>("STAGE.ZEN");
    w->setScript(gs.get());
    w->setPhysic(std::make_unique<DynamicWorld>(*w, mesh));
    worlds.push_back(std::move(w));
    return *worlds.back();
  }

  // A character of that guild with a capsule, standing at `at` and facing `heading` degrees, with
  // hit points to spare for a fall.
  static Npc& character(World& w, stage::Guild g, const Vec3& at, float heading = 0) {
    Npc& npc        = *w.addNpc(size_t(-1), at);
    npc.hnpc        = std::make_shared<skarda::INpc>();
    npc.hnpc->guild = g;
    npc.hnpc->attribute[ATR_HITPOINTSMAX] = npc.hnpc->attribute[ATR_HITPOINTS] = hitPoints;
    npc.physic      = w.physic()->ghostObj(bodyMin, bodyMax);
    npc.physic.setUserPointer(&npc);
    npc.physic.setPosition(at);
    npc.setDirection(heading);
    return npc;
  }

  static void place(Npc& npc, const Vec3& at) {
    npc.setPosition(at);
    npc.physic.setPosition(at);
  }

  // Ticks the character n times, the clock advancing with it; f sees every tick's result. As in
  // the world's tick, the pose's finished transitions give way before the movement reads it.
  static void run(Npc& npc, int n, const std::function<void()>& f = {}) {
    for (int i = 0; i < n; ++i) {
      npc.world().setTickCount(npc.world().tickCount() + dt);
      npc.tickAnimationTags();
      npc.mvAlgo.tick(dt);
      if (f) f();
    }
  }

  // The character model with the given sequences in place of its own, or added.
  const game_kit::ActorModel& actorWith(const std::vector<game_kit::AnimSpec>& changes) {
    actors.push_back(std::make_unique<game_kit::ActorModel>(changes));
    return *actors.back();
  }

  // The character model with every sequence but those named: the character cannot play them.
  const game_kit::ActorModel& actorWithout(const std::vector<std::string>& names) {
    actors.push_back(std::make_unique<game_kit::ActorModel>(std::vector<game_kit::AnimSpec>{}, names));
    return *actors.back();
  }

  // The record of the character's movement as a save writes it, read back into its movement.
  static std::vector<uint8_t> saved(const MoveAlgo& m) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("e");
      m.save(s);
    });
  }
  static void loadInto(MoveAlgo& m, const std::vector<uint8_t>& zip) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("e");
    m.load(fin);
  }

  std::unique_ptr<GameScript> gs;
  // The models outlive the worlds, which the fixture tears down first.
  game_kit::ActorModel actor;
  std::vector<std::unique_ptr<game_kit::ActorModel>> actors;
  std::vector<std::unique_ptr<game_kit::PoseModel>> models;
  std::vector<std::unique_ptr<World>> worlds;
};

TEST_F(MoveAlgoTest, AStandingCharacterReportsNoMoveAndLooksUpNoRoom) {
  World& w = stageOf(stage::twoRooms());
  Npc& npc = character(w, stage::Human, {-300, 0, 0});
  // The probes have not been cast before the first tick.
  EXPECT_EQ(npc.mvAlgo.groundNormal(), Vec3());
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  EXPECT_EQ(npc.speedMultiplier(), 1.f);

  run(npc, 5);
  EXPECT_EQ(npc.mvAlgo.groundNormal(), Vec3(0, 1, 0));
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  // No move reported: the floor's sector was never taken over.
  EXPECT_EQ(npc.mvAlgo.portalName(), "");

  actor.dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Move));
  run(npc, 1);
  EXPECT_EQ(npc.mvAlgo.portalName(), "ROOM_A:1");
  EXPECT_GT(npc.position().x, -295.f);
}

TEST_F(MoveAlgoTest, GroundProbeIsReusedWithinTwoCentimetres) {
  // Standing at the edge of the 600 cm platform: moved a little past it the character keeps the
  // cached ground; moved beyond the tolerance it finds the drop.
  struct Case {
    float past;
    State expected;
  };
  for (const Case c : {Case{1.5f, MoveAlgo::Run}, Case{2.5f, MoveAlgo::InAir}}) {
    SCOPED_TRACE(c.past);
    World& w = stageOf(stage::ledge());
    Npc& npc = character(w, stage::Human, {99, 600, 0});
    run(npc, 1);
    ASSERT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
    place(npc, {99 + c.past, 600, 0});
    run(npc, 1);
    EXPECT_EQ(npc.mvAlgo.state(), c.expected);
  }
}

TEST_F(MoveAlgoTest, GuildValuesReadAsTheTableSays) {
  World& w = stageOf(stage::flat());
  struct Case {
    stage::Guild g;
    float step;
    bool flies, falls;
  };
  for (const Case c : {Case{stage::Human, 50, false, true}, Case{stage::NoStep, 50, false, true},
                       Case{stage::Small, 10, false, true}, Case{stage::Flyer, 50, true, true},
                       Case{stage::NoGravity, 50, false, false}}) {
    SCOPED_TRACE(int(c.g));
    Npc& npc = character(w, c.g, {float(c.g) * 100, 0, 0});
    EXPECT_EQ(npc.mvAlgo.stepHeight(), c.step);
    EXPECT_EQ(npc.mvAlgo.canFlyOverWater(), c.flies);
    EXPECT_EQ(npc.mvAlgo.canFallByGravity(), c.falls);
  }
  // A guild above the table reads as the last one, as a negative guild does.
  Npc& npc        = character(w, stage::Human, {-500, 0, 0});
  npc.hnpc->guild = -3;
  EXPECT_EQ(npc.mvAlgo.stepHeight(), 50.f);
}

TEST_F(MoveAlgoTest, StepsDownWithinTheStepHeightAndFallsBeyondIt) {
  // Walking off the 30 cm block: a step height of 0 reads as 50 and steps down like the humans';
  // one of 10 leaves the ground.
  struct Case {
    stage::Guild g;
    bool leavesGround;
  };
  for (const Case c : {Case{stage::Human, false}, Case{stage::NoStep, false}, Case{stage::Small, true}}) {
    SCOPED_TRACE(int(c.g));
    World& w = stageOf(stage::step(30));
    Npc& npc = character(w, c.g, {160, 30, 0}, 180);
    actor.dress(npc);
    ASSERT_TRUE(npc.setAnim(A::Move));
    bool inAir = false;
    run(npc, 60, [&] { inAir |= npc.mvAlgo.isInAir(); });
    EXPECT_EQ(inAir, c.leavesGround);
    EXPECT_LT(npc.position().x, 50.f);
    EXPECT_NEAR(npc.position().y, 0, 0.5f);
    EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  }
}

TEST_F(MoveAlgoTest, AFallDeeperThanTheFallHeightHurts) {
  // Off the 600 cm platform: the humans' 300 cm and the small guild's 100 cm become deep falls;
  // 9999 never does. The landing hurts once, 1 hit point per cm beyond the fall height.
  struct Case {
    stage::Guild g;
    bool deep;
    int32_t damage;
  };
  for (const Case c : {Case{stage::Human, true, 300}, Case{stage::Small, true, 500}, Case{stage::NoGravity, false, 0}}) {
    SCOPED_TRACE(int(c.g));
    World& w = stageOf(stage::ledge());
    Npc& npc = character(w, c.g, {60, 600, 0});
    actor.dress(npc);
    // It runs off the edge; in the air the run no longer carries it, and the landing ends it.
    ASSERT_TRUE(npc.setAnim(A::Move));
    bool falling = false, deepAnim = false;
    float firstFallAnimSpeed = 0;
    run(npc, 200, [&] {
      falling |= npc.mvAlgo.isFalling();
      if (firstFallAnimSpeed == 0 && game_kit::plays(npc, "S_FALLDN"))
        firstFallAnimSpeed = npc.mvAlgo.fallSpeedValue().y;
      deepAnim |= game_kit::plays(npc, "S_FALL") || game_kit::plays(npc, "S_FALLB");
    });
    EXPECT_EQ(falling, c.deep);
    EXPECT_EQ(deepAnim, c.deep);
    // The fall animation starts only once the fall is faster than 0.3 cm/ms.
    EXPECT_LT(firstFallAnimSpeed, -0.3f);
    EXPECT_GT(firstFallAnimSpeed, -0.3f - 2 * 0.00098f * float(dt));
    EXPECT_NEAR(hitPoints - npc.attribute(ATR_HITPOINTS), c.damage, 30);
    EXPECT_NEAR(npc.position().y, 0, 0.5f);
    EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  }
}

TEST_F(MoveAlgoTest, WalkersStopAtDrops) {
  // A walking character does not step down 0.75 of its fall height; the player walking stops at
  // any drop beyond its step height. Running, everybody goes over the edge.
  struct Case {
    const char* what;
    bool ledge;  // else the 30 cm block
    stage::Guild g;
    bool player, walk, goesOver;
  };
  const Case cases[] = {
      {"walker at 600 cm", true, stage::Human, false, true, false},
      {"runner at 600 cm", true, stage::Human, false, false, true},
      {"walker at 30 cm, short fall height", false, stage::Small, false, true, true},
      {"player walking at 30 cm, small step", false, stage::Small, true, true, false},
      {"player walking at 30 cm, within the step", false, stage::Human, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w       = stageOf(c.ledge ? stage::ledge() : stage::step(30));
    const float y  = c.ledge ? 600 : 30;
    const float x  = c.ledge ? 60 : 140;
    Npc& npc       = character(w, c.g, {x, y, 0}, c.ledge ? 0 : 180);
    actor.dress(npc);
    if (c.walk) npc.wlkMode = WM_Walk;
    if (c.player) npc.setProcessPolicy(NpcProcessPolicy::Player);
    ASSERT_TRUE(npc.setAnim(A::Move));
    run(npc, 60);
    EXPECT_EQ(npc.position().y < y - 1, c.goesOver) << npc.position().x << " " << npc.position().y << " "
                                                     << npc.mvAlgo.state();
    if (!c.goesOver) {
      EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
      // The last step taken keeps it on the edge.
      EXPECT_GT(npc.position().x, c.ledge ? 90.f : 100.f);
      EXPECT_LE(npc.position().x, c.ledge ? 100.f : 110.f);
    }
  }
}

TEST_F(MoveAlgoTest, WaterDepthsDecideWadingAndSwimming) {
  struct Case {
    const char* what;
    stage::Guild g;
    bool modelSwims;
    Vec3 at;
    State expected;
    float y;
  };
  const Case cases[] = {
      {"wading on the shelf", stage::Human, true, {150, -40, 0}, MoveAlgo::InWater, -40},
      {"swimming at chest depth", stage::Human, true, {600, -150, 0}, MoveAlgo::Swim, -100},
      {"a short guild swims on the shelf", stage::Small, true, {150, -40, 0}, MoveAlgo::Swim, -30},
      {"a flyer stands on the surface", stage::Flyer, true, {600, -150, 0}, MoveAlgo::Run, 0},
      // It sinks until the deep water refuses its last step, just above the bed.
      {"without swim animations nobody swims", stage::Human, false, {600, -150, 0}, MoveAlgo::Run, -490},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w = stageOf(stage::basin());
    Npc& npc = character(w, c.g, c.at);
    npc.setVisual(c.modelSwims ? actor.skeleton() : actorWithout({"S_SWIM", "S_SWIMF"}).skeleton());
    bool swam = false;
    run(npc, 200, [&] { swam |= npc.mvAlgo.isSwim(); });
    EXPECT_EQ(npc.mvAlgo.state(), c.expected);
    EXPECT_NEAR(npc.position().y, c.y, c.g == stage::Human && !c.modelSwims ? 15 : 1) << npc.position().x;
    EXPECT_EQ(swam, c.expected == MoveAlgo::Swim);
    // Walking in slowly splashes nobody.
    EXPECT_TRUE(w.objects().runningEffects().empty());
  }
}

TEST_F(MoveAlgoTest, AJumpIntoWaterSplashes) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the splash plays no sound";
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  World& w        = stageOf(stage::basin());
  w.sound().plPos = {600, 300, 0};
  Npc& npc        = character(w, stage::Human, {600, 300, 0});
  actor.dress(npc);
  run(npc, 200);
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Swim);
  ASSERT_EQ(w.objects().runningEffects().size(), 1u);
  size_t sounds = 0;
  for (const auto& s : heard.playing(w.sound()))
    if (s.name == "CS_INTRO_WATERSPLASH.WAV") {
      ++sounds;
      EXPECT_EQ(s.range, 2500.f);
    }
  EXPECT_EQ(sounds, 1u);
}

TEST_F(MoveAlgoTest, ANonSwimmerWadesNoDeeperThanItsChest) {
  World& w = stageOf(stage::basin());
  Npc& npc = character(w, stage::Human, {200, -40, 0});
  npc.setVisual(actorWithout({"S_SWIM", "S_SWIMF"}).skeleton());
  ASSERT_TRUE(npc.setAnim(A::Move));
  run(npc, 60);
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::InWater);
  EXPECT_LT(npc.position().x, 305.f);
  EXPECT_NEAR(npc.position().y, -40, 1);
}

TEST_F(MoveAlgoTest, StartingToSwimPutsAwayWeaponAndTorch) {
  World& w = stageOf(stage::basin());
  Npc& npc = character(w, stage::Human, {600, -150, 0});
  actor.dress(npc);
  npc.weaponSt = WeaponState::W1H;
  ASSERT_TRUE(npc.setAnim(A::Idle));
  npc.visual.setTorch(true, w);
  ASSERT_TRUE(npc.isUsingTorch());
  run(npc, 1);
  ASSERT_EQ(npc.mvAlgo.state(), MoveAlgo::Swim);
  EXPECT_EQ(npc.weaponState(), WeaponState::NoWeapon);
  EXPECT_FALSE(npc.isUsingTorch());
  // The burnt torch falls from the hand.
  EXPECT_EQ(w.objects().itmCount(), 1u);
  // Whatever the character played on land stops.
  EXPECT_FALSE(npc.visual.pose().hasAnim()) << game_kit::playing(npc);

  // Fists are no drawn weapon to put away.
  npc.mvAlgo.setState(MoveAlgo::Run);
  npc.weaponSt = WeaponState::Fist;
  npc.mvAlgo.setState(MoveAlgo::Swim);
  EXPECT_EQ(npc.weaponState(), WeaponState::Fist);
}

TEST_F(MoveAlgoTest, DivingWaitsAfterTheLastChange) {
  // A dive needs more than 1000 ms since the last change into or out of diving.
  struct Case {
    uint64_t elapsed;
    bool dives;
  };
  for (const Case c : {Case{1000, false}, Case{1001, true}}) {
    SCOPED_TRACE(c.elapsed);
    World& w = stageOf(stage::basin());
    Npc& npc = character(w, stage::Human, {600, -150, 0});
    actor.dress(npc);
    w.setTickCount(0);
    npc.mvAlgo.setState(MoveAlgo::Swim);
    w.setTickCount(c.elapsed);
    npc.startDive();
    EXPECT_EQ(npc.mvAlgo.isDive(), c.dives);
    EXPECT_EQ(npc.rotationY(), c.dives ? -40.f : 0.f);
    EXPECT_EQ(npc.mvAlgo.diveTime(), 0u);
    w.setTickCount(c.elapsed + 300);
    EXPECT_EQ(npc.mvAlgo.diveTime(), c.dives ? 300u : 0u);
  }
}

TEST_F(MoveAlgoTest, ADiverSurfacesOnlyAfterTwoSeconds) {
  struct Case {
    uint64_t underWater;
    State expected;
  };
  for (const Case c : {Case{1500, MoveAlgo::Dive}, Case{2500, MoveAlgo::Swim}}) {
    SCOPED_TRACE(c.underWater);
    World& w = stageOf(stage::basin());
    Npc& npc = character(w, stage::Human, {600, -150, 0});
    actor.dress(npc);
    npc.mvAlgo.setState(MoveAlgo::Swim);
    w.setTickCount(2000);
    npc.startDive();
    ASSERT_TRUE(npc.mvAlgo.isDive());
    // Risen above chest depth.
    place(npc, {600, -60, 0});
    w.setTickCount(2000 + c.underWater - dt);
    run(npc, 1);
    EXPECT_EQ(npc.mvAlgo.state(), c.expected);
    EXPECT_NEAR(npc.position().y, -100, 0.5f);
  }
}

TEST_F(MoveAlgoTest, ADownCharacterStopsSwimming) {
  World& w = stageOf(stage::basin());
  Npc& npc = character(w, stage::Human, {600, -150, 0});
  actor.dress(npc);
  run(npc, 1);
  ASSERT_EQ(npc.mvAlgo.state(), MoveAlgo::Swim);
  npc.down = true;
  run(npc, 1);
  EXPECT_NE(npc.mvAlgo.state(), MoveAlgo::Swim);
  run(npc, 200);
  // It sinks to the bed.
  EXPECT_NEAR(npc.position().y, -500, 1);
}

TEST_F(MoveAlgoTest, SteepSlopesAreNotClimbed) {
  // The humans slide on slopes steeper than 50 degrees: a 45 degree ramp is walked up, a 70
  // degree one refuses the step.
  struct Case {
    float degrees;
    bool climbs;
  };
  for (const Case c : {Case{45, true}, Case{70, false}}) {
    SCOPED_TRACE(c.degrees);
    World& w = stageOf(stage::ramp(c.degrees));
    Npc& npc = character(w, stage::Human, {60, 0, 0});
    actor.dress(npc);
    ASSERT_TRUE(npc.setAnim(A::Move));
    run(npc, 60);
    if (c.climbs) {
      EXPECT_GT(npc.position().y, 100.f);
      EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
    } else {
      EXPECT_LT(npc.position().y, 40.f);
      EXPECT_LT(npc.position().x, 130.f);
      EXPECT_NE(npc.mvAlgo.state(), MoveAlgo::Slide);
    }
  }
}

TEST_F(MoveAlgoTest, ABlockedStepWaitsBeforeProbingAgain) {
  // The wait before the next probe: 750 ms after a wall, 800 after a character; a step that is
  // not forward never turns the character, and the player sets no wait at all.
  struct Case {
    const char* what;
    bool player, backwards, byCharacter;
    uint64_t wait;
  };
  const Case cases[] = {
      {"wall", false, false, false, 750},
      {"character", false, false, true, 800},
      {"backwards into the wall", false, true, false, 750},
      {"player, backwards", true, true, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w       = stageOf(c.byCharacter ? stage::flat() : stage::wall(250));
    const float h  = c.backwards ? 180.f : 0.f;
    Npc& npc       = character(w, stage::Human, {66, 0, 0}, h);
    actor.dress(npc);
    if (c.player) npc.setProcessPolicy(NpcProcessPolicy::Player);
    if (c.byCharacter) character(w, stage::Human, {130, 0, 0});
    w.setTickCount(1000);
    // The step back is a leap that plays once: it starts with the tick.
    ASSERT_TRUE(npc.setAnim(c.backwards ? A::MoveBack : A::Move));
    npc.mvAlgo.tick(dt);
    EXPECT_NEAR(npc.position().x, 66, 6);
    EXPECT_EQ(npc.rotation(), h);
    if (c.wait == 0) {
      EXPECT_TRUE(npc.mvAlgo.checkLastBounce());
      continue;
    }
    w.setTickCount(1000 + c.wait);
    EXPECT_FALSE(npc.mvAlgo.checkLastBounce());
    w.setTickCount(1000 + c.wait + 1);
    EXPECT_TRUE(npc.mvAlgo.checkLastBounce());
  }
}

TEST_F(MoveAlgoTest, AWallHeadOnStopsTheRunButNotASwing) {
  // Running into the wall, the character stands; in the middle of an attack it neither stands
  // nor turns, and the swing plays out. The swing lunges forward at the run's pace, and past its
  // combo window's opening (frame 2, 80 ms) a new request could break it off.
  game_kit::AnimSpec lunge = game_kit::swing("T_1HATTACKL");
  lunge.stepX              = 0;
  lunge.stepZ              = int(game_kit::ActorModel::stride * 40);
  lunge.events.push_back(game_kit::eventAt(skarda::MdsEventType::COMBO_WINDOW, {2, 18}));
  lunge.events.push_back(game_kit::eventAt(skarda::MdsEventType::HIT_END, {18}));
  const game_kit::ActorModel& model = actorWith({lunge});
  for (const bool attacking : {false, true}) {
    SCOPED_TRACE(attacking ? "attacking" : "running");
    World& w = stageOf(stage::wall(250));
    Npc& npc = character(w, stage::Human, {66, 0, 0}, 0);
    model.dress(npc);
    w.setTickCount(900);
    if (attacking)
      ASSERT_NE(npc.visual.startAnimAndGet(npc, "T_1HATTACKL", 0, BS_NONE), nullptr);
    else
      ASSERT_TRUE(npc.setAnim(A::Move));
    w.setTickCount(1000);
    npc.mvAlgo.tick(dt);
    EXPECT_EQ(game_kit::playing(npc), attacking ? "T_1HATTACKL" : "S_RUN");
    EXPECT_EQ(npc.rotation(), 0.f);
    // Only the movement held back: standing now ends the swing.
    if (attacking) {
      EXPECT_TRUE(npc.setAnim(A::Idle));
      EXPECT_EQ(game_kit::playing(npc), "S_RUN");
    }
  }
}

TEST_F(MoveAlgoTest, AnObliqueBlockProbesForAFreeDirectionOncePerWait) {
  World& w = stageOf(stage::wall(250));
  Npc& npc = character(w, stage::Human, {66, 0, 0}, 30);
  actor.dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Move));
  const auto blockedAt = [&](uint64_t t) {
    npc.setDirection(30);
    w.setTickCount(t);
    npc.mvAlgo.tick(dt);
    return npc.rotation();
  };
  // Probing turns by the first free angle of 5, -5, 10, -10 ... degrees: away from the wall.
  const float probed = blockedAt(1000);
  EXPECT_GT(probed, 30.f);
  EXPECT_LE(probed, 65.f);
  EXPECT_EQ(std::fmod(probed - 30.f, 5.f), 0.f);
  EXPECT_EQ(npc.position(), Vec3(66, 0, 0));
  // Within the wait it only turns by the turn step, 360 degrees a second.
  EXPECT_NEAR(blockedAt(1500), 30 + 360.f * dt / 1000, 1e-4f);
  // After it, it probes again.
  EXPECT_EQ(blockedAt(1751), probed);
}

TEST_F(MoveAlgoTest, ABlockedCharacterWithoutGoalStandsIdle) {
  World& w = stageOf(stage::wall(250));
  Npc& npc = character(w, stage::Human, {66, 0, 0});
  actor.dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Move));
  run(npc, 3);
  EXPECT_NEAR(npc.position().x, 70, 5);
  EXPECT_EQ(game_kit::playing(npc), "S_RUN");
  // Head-on there is no side to turn to.
  EXPECT_EQ(npc.rotation(), 0.f);
}

TEST_F(MoveAlgoTest, KnockBackNeedsAStateToFlyFrom) {
  struct Case {
    const char* what;
    std::function<void(Npc&)> prepare;
    bool flies;
  };
  const Case cases[] = {
      {"standing", [](Npc& n) { ASSERT_TRUE(n.setAnim(A::Idle)); }, true},
      {"dead", [](Npc& n) { n.dead = true; }, false},
      // Fallen over, it lies while the landing plays.
      {"lying", [](Npc& n) { ASSERT_TRUE(n.setAnim(A::FallenA)); }, false},
      {"swimming", [](Npc& n) { n.mvAlgo.setState(MoveAlgo::Swim); }, false},
      {"without the animation", [this](Npc& n) { n.setVisual(actorWithout({"S_FALLB"}).skeleton()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w = stageOf(stage::flat());
    Npc& npc = character(w, stage::Human, {0, 0, 0});
    actor.dress(npc);
    c.prepare(npc);
    EXPECT_EQ(npc.mvAlgo.accessDamFly(30, 40, 'B'), c.flies);
    if (!c.flies) continue;
    EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::InAir);
    EXPECT_EQ(game_kit::playing(npc), "S_FALLB");
    const Vec3 v = npc.mvAlgo.fallSpeedValue();
    EXPECT_NEAR(v.length(), 0.75f, 1e-5f);
    EXPECT_NEAR(v.y / v.x, 25.f / 30.f, 1e-4f);
  }
}

TEST_F(MoveAlgoTest, AFlightIntoAWallBouncesBackWithAQuarterLost) {
  World& w = stageOf(stage::wall(250));
  Npc& npc = character(w, stage::Human, {40, 0, 0});
  actor.dress(npc);
  ASSERT_TRUE(npc.mvAlgo.accessDamFly(1, 0, 'A'));
  Vec3 before  = npc.mvAlgo.fallSpeedValue();
  bool bounced = false;
  Vec3 after;
  run(npc, 20, [&] {
    if (!bounced && npc.mvAlgo.fallSpeedValue().x < 0) {
      bounced = true;
      after   = npc.mvAlgo.fallSpeedValue();
    } else if (!bounced) {
      before = npc.mvAlgo.fallSpeedValue();
    }
  });
  ASSERT_TRUE(bounced);
  // The reflection keeps three quarters of the speed; gravity has pulled once since.
  EXPECT_NEAR((after + Vec3{0, 0.00098f * float(dt), 0}).length(), 0.75f * before.length(), 0.01f);
}

TEST_F(MoveAlgoTest, EnteringARoomTellsThePlayerOnce) {
  struct Case {
    const char* what;
    bool player;
    WalkBit walk;
    size_t told;
  };
  const Case cases[] = {
      {"player", true, WM_Run, 2},
      {"player sneaking", true, WM_Sneak, 0},
      {"other character", false, WM_Run, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w = stageOf(stage::twoRooms());
    Npc& npc = character(w, stage::Human, {-60, 0, 0});
    if (c.player) npc.setProcessPolicy(NpcProcessPolicy::Player);
    actor.dress(npc);
    npc.wlkMode = c.walk;
    ASSERT_TRUE(npc.setAnim(A::Move));
    ASSERT_EQ(npc.bodyStateMasked(), c.walk == WM_Sneak ? BS_SNEAK : BS_RUN);
    run(npc, 1);
    EXPECT_EQ(npc.mvAlgo.portalName(), "ROOM_A:1");
    EXPECT_EQ(npc.mvAlgo.formerPortalName(), "");
    run(npc, 30);
    EXPECT_EQ(npc.mvAlgo.portalName(), "ROOM_B:1");
    EXPECT_EQ(npc.mvAlgo.formerPortalName(), "ROOM_A:1");
    EXPECT_EQ(w.immediatePercs.size(), c.told);
    for (const auto& m : w.immediatePercs) {
      EXPECT_EQ(m.what, PERC_ASSESSENTERROOM);
      EXPECT_EQ(m.self, &npc);
      EXPECT_EQ(m.other, &npc);
      EXPECT_EQ(m.victim, &npc);
    }
  }
}

TEST_F(MoveAlgoTest, ClosenessIsStrict) {
  World& w = stageOf(stage::flat());
  Npc& npc = character(w, stage::Human, {0, 0, 0});
  WayPoint wp({0, 0, 0}, "WP");
  struct Case {
    const char* what;
    float dx;
    uint32_t users;
    bool close;
  };
  const Case cases[] = {
      {"inside 40", 39.9f, 0, true},
      {"at 40", 40, 0, false},
      {"at 40, two users", 40, 2, true},
      {"at 140, two users", 140, 2, false},
      {"inside 140, one user", 139, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    wp.groundPos = {c.dx, 0, 0};
    wp.useCount  = c.users;
    EXPECT_EQ(MoveAlgo::isClose(npc, wp), c.close);
  }
  wp.groundPos = {10, 0, 0};
  EXPECT_TRUE(MoveAlgo::isClose(npc, wp, 10.01f));
  EXPECT_FALSE(MoveAlgo::isClose(npc, wp, 10));

  // To a point: the character's centre, or standing within 1 cm of it horizontally. The centre
  // is the model's root, 50 cm above the feet.
  // The model outlives the world, which the fixture tears down first.
  models.push_back(std::make_unique<game_kit::PoseModel>(game_kit::loopAnims({"S_RUN"}),
                                                         game_kit::namedHierarchy(game_kit::characterNodes())));
  const game_kit::PoseModel& model = *models.back();
  npc.setVisual(model.skeleton());
  npc.updateAnimation(0, true);
  ASSERT_EQ(npc.centerPosition().y, 50.f);
  EXPECT_TRUE(MoveAlgo::isClose(npc, Vec3{0, 50, 19}, 20));
  EXPECT_FALSE(MoveAlgo::isClose(npc, Vec3{0, 50, 20}, 20));
  EXPECT_TRUE(MoveAlgo::isClose(npc, Vec3{0.9f, 500, 0}, 20));
  EXPECT_FALSE(MoveAlgo::isClose(npc, Vec3{1, 500, 0}, 20));

  Npc& other = character(w, stage::Human, {30, 0, 0});
  other.setVisual(model.skeleton());
  other.updateAnimation(0, true);
  EXPECT_TRUE(MoveAlgo::isClose(npc, other, 30.01f));
  EXPECT_FALSE(MoveAlgo::isClose(npc, other, 30));
}

TEST_F(MoveAlgoTest, SaveRecordRoundTrips) {
  World& w = stageOf(stage::twoRooms());
  Npc& npc = character(w, stage::Human, {-60, 0, 0});
  actor.dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Move));
  run(npc, 30);
  ASSERT_EQ(npc.mvAlgo.formerPortalName(), "ROOM_A:1");
  w.setTickCount(5000);
  ASSERT_TRUE(npc.mvAlgo.accessDamFly(3, 4));
  npc.multSpeed(1.5f);
  const auto zip = saved(npc.mvAlgo);

  Npc& copy = character(w, stage::Human, {0, 0, 0});
  loadInto(copy.mvAlgo, zip);
  EXPECT_EQ(copy.mvAlgo.state(), MoveAlgo::InAir);
  EXPECT_EQ(copy.speedMultiplier(), 1.5f);
  EXPECT_EQ(copy.mvAlgo.fallSpeedValue(), npc.mvAlgo.fallSpeedValue());
  EXPECT_EQ(copy.mvAlgo.portalName(), "ROOM_B:1");
  EXPECT_EQ(copy.mvAlgo.formerPortalName(), "ROOM_A:1");
  // The names are the landscape's own copies, valid as long as the world.
  EXPECT_EQ(copy.mvAlgo.portalName().data(), w.physic()->validateSectorName("ROOM_B:1").data());
  // Saved again, the record is the same.
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) { copy.mvAlgo.save(s); }),
            SavesKit::encoded([&](Serialize& s) { npc.mvAlgo.save(s); }));
  // The probes restart: the first tick casts them again.
  EXPECT_EQ(copy.mvAlgo.groundNormal(), Vec3());
}

TEST_F(MoveAlgoTest, SaveRecordFieldsAndBadInput) {
  World& w  = stageOf(stage::twoRooms());
  Npc& npc  = character(w, stage::Human, {0, 0, 0});
  auto bytes = [](uint32_t state, const std::string& portal, const std::string& former) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("e");
      s.write(state, 2.f, Vec3{1, 2, 3}, 4.f, uint64_t(5), Vec3{6, 7, 8}, 9.f, uint8_t(10), portal, former,
              uint64_t(11));
    });
  };
  loadInto(npc.mvAlgo, bytes(MoveAlgo::Dive, "ROOM_A:1", "NO_SUCH_ROOM"));
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Dive);
  EXPECT_EQ(npc.speedMultiplier(), 2.f);
  EXPECT_EQ(npc.mvAlgo.fallSpeedValue(), Vec3(1, 2, 3));
  EXPECT_EQ(npc.mvAlgo.fallCountValue(), 4.f);
  EXPECT_EQ(npc.mvAlgo.portalName(), "ROOM_A:1");
  EXPECT_EQ(npc.mvAlgo.formerPortalName(), "");
  w.setTickCount(111);
  EXPECT_EQ(npc.mvAlgo.diveTime(), 100u);

  // A state this code does not know loads as standing.
  loadInto(npc.mvAlgo, bytes(10, "", ""));
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  loadInto(npc.mvAlgo, bytes(0xffffffff, "", ""));
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);

  // A short record and a name longer than the record fail with the container's error.
  const auto full = SavesKit::encoded([&](Serialize& s) { npc.mvAlgo.save(s); });
  for (size_t cut : {size_t(3), size_t(40), full.size() - 1}) {
    SCOPED_TRACE(cut);
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("e");
      s.writeBytes(full.data(), cut);
    });
    EXPECT_THROW(loadInto(npc.mvAlgo, zip), std::exception);
  }
  auto huge = full;
  // The first name's length field sits after the 49 bytes of fixed fields.
  huge[49] = 0xff;
  huge[50] = 0xff;
  huge[51] = 0xff;
  huge[52] = 0x7f;
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("e");
    s.writeBytes(huge.data(), huge.size());
  });
  EXPECT_THROW(loadInto(npc.mvAlgo, zip), std::exception);
}

TEST_F(MoveAlgoTest, CollisionMovesTakeTheReachedPosition) {
  // The wall's face is at x = 100 and the capsule's radius 30.
  struct Case {
    const char* what;
    float from;
    Vec3 dp;
    bool moved;
    float x;
  };
  const Case cases[] = {
      {"blocked at the first sub-step", 60, {50, 0, 0}, false, 60},
      {"stopped short of the wall", 10, {100, 0, 0}, true, 60},
      {"free", 60, {-50, 0, 0}, true, 10},
      {"too small to move the capsule", 60, {-1, 0, 0}, true, 59},
      {"no move", 60, {0, 0, 0}, true, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w          = stageOf(stage::wall(250));
    Npc& npc          = character(w, stage::Human, {c.from, 0, 0});
    npc.durtyTranform = 0;
    DynamicWorld::CollisionTest out;
    EXPECT_EQ(npc.tryMove(c.dp, out), c.moved);
    EXPECT_EQ(npc.position(), Vec3(c.x, 0, 0));
    EXPECT_EQ((npc.durtyTranform & Npc::TR_Pos) != 0, c.moved);
    // Only the test for room leaves the capsule where it is.
    EXPECT_EQ(npc.testMove(Vec3{105, 0, 0}), false);
    EXPECT_EQ(npc.testMove(Vec3{c.from - 20, 0, 0}), true);
  }
}

TEST_F(MoveAlgoTest, AMoveToNoPositionStaysWhereItWas) {
  World& w          = stageOf(stage::wall(250));
  Npc& npc          = character(w, stage::Human, {60, 0, 0});
  npc.durtyTranform = 0;
  EXPECT_FALSE(npc.tryTranslate(Vec3{NAN, 0, 0}));
  EXPECT_EQ(npc.position(), Vec3(60, 0, 0));
  EXPECT_EQ(npc.durtyTranform, 0);
}

TEST_F(MoveAlgoTest, JumpChoiceOverTheScenes) {
  struct Case {
    const char* what;
    std::function<skarda::Mesh()> scene;
    State state;
    A anim;
    float height;
    bool noClimb;
  };
  const Case cases[] = {
      {"open ground", stage::flat, MoveAlgo::Run, A::Jump, 0, true},
      // The capsule leaves the lower half of the body free: a knee-high wall does not block it.
      {"a knee-high wall", [] { return stage::wall(80); }, MoveAlgo::Run, A::Jump, 0, true},
      {"a low wall", [] { return stage::wall(120); }, MoveAlgo::Run, A::JumpUpLow, 120, false},
      {"a wall of middle height", [] { return stage::wall(150); }, MoveAlgo::Run, A::JumpUpMid, 150, false},
      {"a high wall", [] { return stage::wall(250); }, MoveAlgo::Run, A::JumpUp, 200, false},
      {"a wall with no top in reach", [] { return stage::wall(400); }, MoveAlgo::Run, A::JumpUp, 200, true},
      {"sliding", stage::flat, MoveAlgo::Slide, A::Idle, 0, false},
      {"swimming", stage::flat, MoveAlgo::Swim, A::Idle, 0, false},
      {"diving", stage::flat, MoveAlgo::Dive, A::Idle, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World& w = stageOf(c.scene());
    Npc& npc = character(w, stage::Human, {50, 0, 0});
    npc.mvAlgo.setState(c.state);
    const auto js = npc.tryJump();
    EXPECT_EQ(js.anim, c.anim);
    EXPECT_NEAR(js.height, c.height, 0.5f);
    EXPECT_EQ(js.noClimb, c.noClimb);
  }
}

TEST_F(MoveAlgoTest, ClimbingALowWallEndsOnTop) {
  World& w = stageOf(stage::wall(120));
  Npc& npc = character(w, stage::Human, {50, 0, 0});
  // The climb plays 400 ms; its root motion, 0.45 cm/ms up and 0.1 forward, would lift the
  // character 180 cm.
  actorWith({{.name = "S_JUMPUPLOW", .stepX = 0, .stepY = 18, .stepZ = 4}}).dress(npc);
  const auto js = npc.tryJump();
  ASSERT_EQ(js.anim, A::JumpUpLow);
  ASSERT_TRUE(npc.startClimb(js));
  EXPECT_TRUE(npc.mvAlgo.isClimb());
  EXPECT_EQ(game_kit::playing(npc), "S_JUMPUPLOW");
  // While it plays, its root motion lifts the character no higher than the wall's top.
  run(npc, 15);
  EXPECT_TRUE(npc.mvAlgo.isClimb());
  EXPECT_NEAR(npc.position().y, 120, 0.5f);
  // Over: the character stands on top, one climb step ahead of where it started.
  run(npc, 6);
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  EXPECT_NEAR(npc.position().x, 50 + MoveAlgo::climbMove, 0.5f);
  EXPECT_NEAR(npc.position().y, 120, 0.5f);
}

TEST_F(MoveAlgoTest, AJumpUpRisesToItsHeightAndFallsBack) {
  World& w = stageOf(stage::flat());
  Npc& npc = character(w, stage::Human, {0, 0, 0});
  actor.dress(npc);
  EXPECT_FALSE(npc.startClimb({A::JumpUp, 0, true}));
  ASSERT_TRUE(npc.startClimb({A::JumpUp, 100, true}));
  EXPECT_TRUE(npc.mvAlgo.isJumpUp());
  float top = 0;
  run(npc, 100, [&] { top = std::max(top, npc.position().y); });
  EXPECT_NEAR(top, 100, 0.5f);
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
  EXPECT_NEAR(npc.position().y, 0, 0.5f);
}

TEST_F(MoveAlgoTest, ASlopeSteeperThanTheSlideAngleSlidesDownToTheFloor) {
  // 55 degrees: steeper than the humans' 50, and gentle enough that the capsule's rounded bottom
  // does not meet the slope before the feet do.
  struct Case {
    const char* what;
    bool dropped;
  };
  for (const Case c : {Case{"dropped onto it", true}, Case{"sliding on it", false}}) {
    SCOPED_TRACE(c.what);
    World& w          = stageOf(stage::ramp(55));
    const float onIt  = 80 * std::tan(55 * 0.017453292f);
    Npc& npc          = character(w, stage::Human, {180, c.dropped ? onIt + 60 : onIt + 0.5f, 0});
    if (!c.dropped)
      loadInto(npc.mvAlgo, SavesKit::writeArchive([&](Serialize& s) {
                 s.setEntry("e");
                 s.write(uint32_t(MoveAlgo::Slide), 1.f, Vec3{}, 0.f, uint64_t(0), Vec3{}, 0.f, uint8_t(0),
                         std::string(), std::string(), uint64_t(0));
               }));
    actor.dress(npc);
    bool slid = false, slideAnim = false;
    run(npc, 300, [&] {
      slid |= npc.mvAlgo.isSlide();
      slideAnim |= game_kit::plays(npc, "S_SLIDE") || game_kit::plays(npc, "S_SLIDEB");
    });
    EXPECT_TRUE(slid);
    EXPECT_TRUE(slideAnim);
    EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::Run);
    EXPECT_LT(npc.position().x, 110.f);
    EXPECT_NEAR(npc.position().y, 0, 1);
  }
}

TEST_F(MoveAlgoTest, AJumpAnimationLeavesWithItsAverageVelocity) {
  World& w = stageOf(stage::flat());
  Npc& npc = character(w, stage::Human, {0, 0, 0});
  // A jump of 400 ms moving 0.5 cm/ms forward and 0.1 up; it flies, so its pace holds up to the
  // tick that ends it.
  actorWith({{.name = "S_JUMP", .flags = skarda::AnimationFlags::FLY, .stepX = 0, .stepY = 4, .stepZ = 20}}).dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Jump));
  run(npc, 1);
  ASSERT_EQ(npc.mvAlgo.state(), MoveAlgo::Jump);
  run(npc, 10);
  // Eleven steps of the root motion, the first one before the jump state began.
  EXPECT_NEAR(npc.position().x, 110, 0.5f);
  EXPECT_NEAR(npc.position().y, 22, 0.5f);
  // The jump's displacement is summed while it plays ...
  EXPECT_NEAR(npc.mvAlgo.fallCountValue(), 10 * float(dt), 1e-3f);
  run(npc, 9);
  ASSERT_EQ(npc.mvAlgo.state(), MoveAlgo::Jump);
  EXPECT_NEAR(npc.mvAlgo.fallCountValue(), 19 * float(dt), 1e-3f);
  // Its last frame played, the jump gives way.
  run(npc, 1);
  EXPECT_EQ(game_kit::playing(npc), "");
  EXPECT_EQ(npc.mvAlgo.state(), MoveAlgo::InAir);
  // ... and becomes the velocity of the flight that follows.
  run(npc, 1);
  EXPECT_NEAR(npc.mvAlgo.fallSpeedValue().x, 0.5f, 1e-4f);
  EXPECT_EQ(npc.mvAlgo.fallCountValue(), 0.f);
}

TEST_F(MoveAlgoTest, TheStepStopsAtTheWalkTarget) {
  struct Case {
    const char* what;
    MoveAlgo::MvFlags flags;
    float x;
  };
  for (const Case c : {Case{"walking to a point", MoveAlgo::NoFlag, 3}, Case{"waiting on a timer", MoveAlgo::WaitMove, 6}}) {
    SCOPED_TRACE(c.what);
    World& w = stageOf(stage::flat());
    Npc& npc = character(w, stage::Human, {0, 0, 0});
    actor.dress(npc);
    ASSERT_TRUE(npc.setAnim(A::Move));
    npc.go2.flag = Npc::GT_Point;
    npc.go2.pos  = Vec3{3, 0, 0};
    npc.mvAlgo.tick(dt, c.flags);
    EXPECT_NEAR(npc.position().x, c.x, 1e-3f);
  }
  // The speed multiplier lengthens the stride.
  World& w = stageOf(stage::flat());
  Npc& npc = character(w, stage::Human, {0, 0, 0});
  actor.dress(npc);
  ASSERT_TRUE(npc.setAnim(A::Move));
  npc.multSpeed(2);
  npc.mvAlgo.tick(dt);
  EXPECT_NEAR(npc.position().x, 12, 1e-3f);
}

TEST_F(MoveAlgoTest, GroundMaterialSeesWaterAboveTheStep) {
  struct Case {
    Vec3 at;
    skarda::MaterialGroup mat;
  };
  for (const Case c : {Case{{-200, 0, 0}, skarda::MaterialGroup::STONE}, Case{{150, -40, 0}, skarda::MaterialGroup::WATER}}) {
    SCOPED_TRACE(c.at.x);
    World& w = stageOf(stage::basin());
    Npc& npc = character(w, stage::Human, c.at);
    run(npc, 1);
    EXPECT_EQ(npc.mvAlgo.groundMaterial(), c.mat);
  }
}

// Before its first probe, new or just loaded, a character stands on dry ground and its steps
// sound of it.
TEST_F(MoveAlgoTest, ACharacterNeverProbedIsOnDryGround) {
  game_kit::HeardSounds heard;
  heard.install(*morrak);
  World& w        = stageOf(stage::basin());
  w.sound().plPos = {0, 0, 0};
  Npc& fresh      = character(w, stage::Human, {-200, 0, 0});
  Npc& swimmer = character(w, stage::Human, {150, -40, 0});
  run(swimmer, 1);
  ASSERT_EQ(swimmer.mvAlgo.groundMaterial(), skarda::MaterialGroup::WATER);
  loadInto(swimmer.mvAlgo, saved(swimmer.mvAlgo));
  // Without a sound output (a Windows machine without OpenAL32.dll) no step is heard: the ground is
  // checked all the same and the test ends skipped.
  const bool audible = vantor_kit::openAlLibraryPresent();
  for (Npc* n : {&fresh, &swimmer}) {
    SCOPED_TRACE(n == &fresh ? "new" : "loaded");
    EXPECT_EQ(n->mvAlgo.groundMaterial(), skarda::MaterialGroup::UNDEFINED);
    n->emitSoundGround("STEP", 800, false);
    if (!audible) continue;
    const auto now = heard.playing(w.sound());
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(now.back(), (game_kit::HeardSounds::Heard{"STEP_UNDEF", n->position(), 800}));
  }
  if (!audible) GTEST_SKIP() << "no OpenAL32.dll here: no step is heard";
}

TEST_F(MoveAlgoTest, TurningTheStepFollowsTheHeading) {
  World& w = stageOf(stage::flat());
  struct Case {
    float heading;
    Vec3 forward;
  };
  for (const Case c : {Case{0, {1, 0, 0}}, Case{90, {0, 0, 1}}, Case{180, {-1, 0, 0}}}) {
    SCOPED_TRACE(c.heading);
    Npc& npc = character(w, stage::Human, {0, 0, 0}, c.heading);
    Vec3 d;
    npc.mvAlgo.applyRotation(d, Vec3{0, 0, 1});
    EXPECT_NEAR(d.x, c.forward.x, 1e-5f);
    EXPECT_NEAR(d.z, c.forward.z, 1e-5f);
    EXPECT_TRUE(npc.mvAlgo.isForward(c.forward * 5));
    EXPECT_TRUE(npc.mvAlgo.isBackward(c.forward * -5));
    // The speed multiplier makes the stride longer, not the forward cone wider.
    npc.multSpeed(3);
    npc.mvAlgo.applyRotation(d, Vec3{0, 0, 1});
    EXPECT_NEAR(d.length(), 3, 1e-5f);
    EXPECT_FALSE(npc.mvAlgo.isForward(Vec3{c.forward.z, 0, c.forward.x} + c.forward));
  }
}

}  // namespace
