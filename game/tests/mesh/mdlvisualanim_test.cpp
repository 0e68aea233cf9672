/*
 * Checks how a character's visual turns requests into playing sequences, body states and morph
 * calls. Most tests are tables: a row gives the request and the expected result, and a null
 * sequence name means that the request must be refused. A model is built from named animations,
 * its skeleton is set on a visual, and a request is made on behalf of an Npc in a small World
 * whose tick count serves as the clock. Results are then read back from the pose's layers or from
 * the last morph call recorded on a mesh. The skeleton has to be set before anything is started.
 */
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using A  = AnimationSolver;
using WS = WeaponState;

// Puts the given animations on the shared character node tree, so tests differ only in which
// sequences exist. A request for a name left out here has nothing to play.
PoseModel model(const std::vector<AnimSpec>& anims) {
  return PoseModel(anims, game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
}

PoseModel loops(const std::vector<std::string>& names) { return model(game_kit::loopAnims(names)); }

// Names come in the pose's own layer order, and callers compare whole vectors, so both a surplus
// layer and a changed order fail.
std::vector<std::string> playing(const MdlVisual& v) {
  std::vector<std::string> r;
  for (const auto& l : v.pose().layers()) r.push_back(l.seq->name);
  return r;
}

// Finds the state by sequence name, so it also proves that the sequence is on a layer. If it
// isn't, the result is 4294967295 and the comparison with the expected state fails.
uint32_t stateOf(const MdlVisual& v, std::string_view name) {
  for (const auto& l : v.pose().layers())
    if (l.seq->name == name) return l.bs;
  return uint32_t(-1);
}

TEST(MdlVisualAnimTest, BodyStateOfEveryKind) {
  // T_BOWJUMPB is present although no row expects it: the bow's sneaking back step could find it,
  // yet must still resolve to S_FISTSNEAKBL.
  const PoseModel m = loops({"S_RUN",        "T_RUNSTRAFEL",  "T_WALKWSTRAFER",  "T_POINT",       "T_CASTFAIL",
                             "S_FALL",       "S_FALLB",       "S_JUMP",          "S_JUMPUP",      "S_JUMPUPMID",
                             "S_FALLEN",     "S_FALLENB",     "S_DEAD",          "S_DEADB",       "T_STAND_2_WOUNDED",
                             "T_STAND_2_WOUNDEDB", "S_1HATTACK", "T_1HATTACKL",  "T_2HATTACKR",   "T_1HSFINISH",
                             "T_1HPARADE_0", "T_FISTPARADE_0", "T_STUMBLEB",     "S_BOWRUN",      "S_BOWAIM",
                             "S_IGET",       "S_IDROP",       "T_RUNTURNL",      "T_SURPRISE_CW", "S_SLIDE",
                             "S_SLIDEB",     "S_DIVE",        "S_SWIM",          "S_BOWSNEAK",    "S_CBOWSNEAK",
                             "S_FISTSNEAKBL", "S_1HSNEAK",    "T_HANG_2_STAND",  "T_JUMPB",       "T_BOWJUMPB"});
  // The first three fields are the request; the sequence and body state are what must come out.
  // Both are checked because they can part ways: Attack with W1H plays S_1HATTACK when running and
  // when sneaking, but reports BS_HIT in the first case and BS_SNEAK in the second.
  struct Row {
    A::Anim a;
    WS st;
    WalkBit wlk;
    const char* seq;
    uint32_t bs;
    const char* before = nullptr;  // started first, on the same layer
  };
  const Row rows[] = {
      {A::MoveL, WS::NoWeapon, WM_Run, "T_RUNSTRAFEL", BS_RUN},
      {A::MoveR, WS::NoWeapon, WM_Walk, "T_WALKWSTRAFER", BS_WALK},
      {A::PointAt, WS::NoWeapon, WM_Run, "T_POINT", BS_STAND},
      {A::MagNoMana, WS::Mage, WM_Run, "T_CASTFAIL", BS_STAND},
      {A::FallDeep, WS::NoWeapon, WM_Run, "S_FALLB", BS_FALL},
      {A::FallDeepA, WS::NoWeapon, WM_Run, "S_FALL", BS_FALL},
      {A::FallDeepB, WS::NoWeapon, WM_Run, "S_FALLB", BS_FALL},
      {A::Jump, WS::NoWeapon, WM_Run, "S_JUMP", BS_JUMP},
      {A::JumpUp, WS::NoWeapon, WM_Run, "S_JUMPUP", BS_JUMP},
      {A::JumpUpMid, WS::NoWeapon, WM_Run, "S_JUMPUPMID", BS_CLIMB},
      {A::JumpHang, WS::NoWeapon, WM_Run, "T_HANG_2_STAND", BS_CLIMB},
      {A::Fallen, WS::NoWeapon, WM_Run, "S_FALLEN", BS_LIE},
      {A::FallenA, WS::NoWeapon, WM_Run, "S_FALLEN", BS_LIE},
      {A::FallenB, WS::NoWeapon, WM_Run, "S_FALLENB", BS_LIE},
      {A::DeadA, WS::NoWeapon, WM_Run, "S_DEAD", BS_DEAD},
      {A::DeadB, WS::NoWeapon, WM_Run, "S_DEADB", BS_DEAD},
      {A::UnconsciousA, WS::NoWeapon, WM_Run, "T_STAND_2_WOUNDED", BS_UNCONSCIOUS},
      {A::UnconsciousB, WS::NoWeapon, WM_Run, "T_STAND_2_WOUNDEDB", BS_UNCONSCIOUS},
      {A::Attack, WS::W1H, WM_Run, "S_1HATTACK", BS_HIT},
      {A::AttackL, WS::W1H, WM_Run, "T_1HATTACKL", BS_HIT},
      {A::AttackR, WS::W2H, WM_Run, "T_2HATTACKR", BS_HIT},
      {A::AttackFinish, WS::W1H, WM_Run, "T_1HSFINISH", BS_HIT},
      {A::AttackBlock, WS::W1H, WM_Run, "T_1HPARADE_0", BS_PARADE},
      {A::AttackBlock, WS::Fist, WM_Run, "T_FISTPARADE_0", BS_PARADE},
      {A::StumbleB, WS::NoWeapon, WM_Run, "T_STUMBLEB", BS_STUMBLE},
      {A::AimBow, WS::Bow, WM_Run, "S_BOWAIM", BS_AIMNEAR, "S_BOWRUN"},
      {A::ItmGet, WS::NoWeapon, WM_Run, "S_IGET", BS_TAKEITEM},
      {A::ItmDrop, WS::NoWeapon, WM_Run, "S_IDROP", BS_DROPITEM},
      {A::RotL, WS::NoWeapon, WM_Run, "T_RUNTURNL", BS_NONE},
      {A::WhirlR, WS::NoWeapon, WM_Run, "T_SURPRISE_CW", BS_NONE},
      {A::SlideA, WS::NoWeapon, WM_Run, "S_SLIDE", BS_NONE},
      {A::SlideB, WS::NoWeapon, WM_Run, "S_SLIDEB", BS_NONE},
      {A::MoveBack, WS::NoWeapon, WM_Run, "T_JUMPB", BS_RUN},
      {A::MoveBack, WS::Fist, WM_Sneak, "S_FISTSNEAKBL", BS_SNEAK},
      // The walk mode overrides the kind's state: dive before swim before sneak, and a drawn bow
      // or crossbow never sneaks.
      {A::Idle, WS::NoWeapon, WalkBit(WM_Dive | WM_Swim | WM_Sneak), "S_DIVE", BS_DIVE},
      {A::Idle, WS::NoWeapon, WalkBit(WM_Swim | WM_Sneak), "S_SWIM", BS_SWIM},
      {A::Attack, WS::W1H, WM_Sneak, "S_1HATTACK", BS_SNEAK},
      {A::Idle, WS::W1H, WM_Sneak, "S_1HSNEAK", BS_SNEAK},
      {A::Idle, WS::Bow, WM_Sneak, "S_BOWSNEAK", BS_STAND},
      {A::Idle, WS::CBow, WM_Sneak, "S_CBOWSNEAK", BS_STAND},
      // The solver takes the fist form for a bow's sneaking back step; the bow keeps the kind's state.
      {A::MoveBack, WS::Bow, WM_Sneak, "S_FISTSNEAKBL", BS_RUN},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.seq) + " kind " + std::to_string(int(r.a)) + " mode " + std::to_string(int(r.st)) +
                 " walk " + std::to_string(int(r.wlk)));
    // World, character and visual are made anew for each row, so no layer left by one request can
    // influence the next. The Npc refers to the World and is declared after it, so it is destroyed
    // first.
    World w("w");
    w.setTickCount(300);
    Npc npc(w, size_t(-1), "");
    MdlVisual v;
    v.setVisual(m.skeleton());
    // Only the AimBow row uses this: S_BOWRUN is already playing when the aim is requested. The
    // assertion separates a failed preparation from a failed request.
    if (r.before != nullptr) ASSERT_NE(v.startAnimAndGet(npc, r.before, 0, BS_STAND), nullptr);
    // Starting by name, as above, takes the body state from the caller. Starting by kind takes
    // weapon and walk mode instead and works out both sequence and state, which is what the rows
    // test.
    const auto* sq = v.startAnimAndGet(npc, r.a, 0, r.st, r.wlk);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), r.bs);
  }
}

TEST(MdlVisualAnimTest, ForcedKindsStopEveryLayer) {
  // A transition without windows cannot be interrupted: only a forced start replaces it.
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN", "S_RUNL", "S_EXTRA_LOOP"});
  // The last name in the list is S_EXTRA_LOOP. On layer 2 it plays beside T_LOCK, so its survival
  // tells whether a forced start cleared every layer or only replaced its own.
  anims.back().layer = 2;
  for (const char* n : {"T_LOCK", "T_DEAD", "T_DEADB", "T_STAND_2_WOUNDED", "T_STAND_2_WOUNDEDB", "S_FALL",
                        "S_FALLB", "T_HANG_2_STAND", "T_STUMBLE"})
    anims.push_back({.name = n, .frames = 50});
  const PoseModel m = model(anims);
  // A null sequence means refusal, and stopsAll then has no effect. Otherwise stopsAll decides
  // whether S_EXTRA_LOOP must be gone.
  struct Row {
    A::Anim a;
    const char* seq;
    uint32_t bs;
    bool stopsAll;
  };
  // Three outcomes are covered. Death, unconsciousness and deep falls clear everything; JumpHang
  // breaks through the lock but leaves layer 2 alone; StumbleA and Move are turned away although
  // the model has T_STUMBLE and S_RUNL.
  const Row rows[] = {
      {A::DeadA, "T_DEAD", BS_DEAD, true},
      {A::DeadB, "T_DEADB", BS_DEAD, true},
      {A::UnconsciousA, "T_STAND_2_WOUNDED", BS_UNCONSCIOUS, true},
      {A::UnconsciousB, "T_STAND_2_WOUNDEDB", BS_UNCONSCIOUS, true},
      {A::FallDeepA, "S_FALL", BS_FALL, true},
      {A::FallDeepB, "S_FALLB", BS_FALL, true},
      {A::JumpHang, "T_HANG_2_STAND", BS_CLIMB, false},
      {A::StumbleA, nullptr, 0, false},
      {A::Move, nullptr, 0, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.a));
    World w("w");
    w.setTickCount(100);
    Npc npc(w, size_t(-1), "");
    MdlVisual v;
    v.setVisual(m.skeleton());
    ASSERT_NE(v.startAnimAndGet(npc, "T_LOCK", 0, BS_STAND), nullptr);
    ASSERT_NE(v.startAnimAndGet(npc, "S_EXTRA_LOOP", 0, BS_STAND), nullptr);
    // The request arrives 100 ticks after the two starts, while T_LOCK is still playing.
    w.setTickCount(200);
    const auto* sq = v.startAnimAndGet(npc, r.a, 0, WS::NoWeapon, WM_Run);
    if (r.seq == nullptr) {
      EXPECT_EQ(sq, nullptr) << "refused by the playing transition";
      // A refusal must change nothing: both earlier layers are still there, in the same order.
      EXPECT_EQ(playing(v), (std::vector<std::string>{"T_LOCK", "S_EXTRA_LOOP"}));
      continue;
    }
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), r.bs);
    // For JumpHang the new sequence takes T_LOCK's place in front, giving T_HANG_2_STAND and then
    // S_EXTRA_LOOP. For DeadA only T_DEAD is left.
    if (r.stopsAll)
      EXPECT_EQ(playing(v), (std::vector<std::string>{r.seq}));
    else
      EXPECT_EQ(playing(v), (std::vector<std::string>{r.seq, "S_EXTRA_LOOP"}));
  }
}

// For these kinds the sequence name is looked up in the used object's own phase table, not built
// from weapon and walk mode. The object's type then selects the body state.
TEST(MdlVisualAnimTest, InteractKindsComeFromTheUsedObject) {
  const PoseModel m = loops({"S_RUN", "T_BENCH_S0_2_S1", "T_BENCH_S1_2_S0", "T_LADDER_S0_2_S1"});
  struct Row {
    const char* name;
    A::Anim a;
    bool ladder;
    const char* seq;
    uint32_t bs;
  };
  // "bench in" and "ladder in" make the same request and differ only in the object, yet one
  // reports BS_MOBINTERACT and the other BS_CLIMB. InteractToStand has no entry in the bench's
  // table, so it must start nothing.
  const Row rows[] = {
      {"bench in", A::InteractIn, false, "T_BENCH_S0_2_S1", BS_MOBINTERACT},
      {"bench out", A::InteractOut, false, "T_BENCH_S1_2_S0", BS_MOBINTERACT},
      {"ladder in", A::InteractIn, true, "T_LADDER_S0_2_S1", BS_CLIMB},
      {"a phase the object lacks", A::InteractToStand, false, nullptr, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    // The character lets go of the object when it goes, so the object outlives it.
    Interactive mob;
    Npc npc(w, size_t(-1), "");
    if (r.ladder) {
      // The type alone makes this object a ladder for the visual; the names in the table don't
      // decide the state.
      mob.vobType      = int32_t(skarda::VirtualObjectType::oCMobLadder);
      mob.npcAnimNames = {{Interactive::In, "T_LADDER_S0_2_S1"}};
    } else {
      mob.npcAnimNames = {{Interactive::In, "T_BENCH_S0_2_S1"}, {Interactive::Out, "T_BENCH_S1_2_S0"}};
    }
    npc.currentInteract = &mob;
    MdlVisual v;
    v.setVisual(m.skeleton());
    // The walk mode plays no part for a usable object.
    const auto* sq = v.startAnimAndGet(npc, r.a, 0, WS::NoWeapon, WM_Swim);
    if (r.seq == nullptr) {
      EXPECT_EQ(sq, nullptr);
      // Nothing was playing before, so a refused phase must leave the pose empty.
      EXPECT_FALSE(v.pose().hasAnim());
      continue;
    }
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), r.bs);
  }
}

TEST(MdlVisualAnimTest, CombosOnlyInCloseCombat) {
  // S_BOWSHOOT exists, so the bow's refusal below is not for want of a shooting sequence.
  const PoseModel m = loops({"S_RUN", "S_FISTATTACK", "S_1HATTACK", "S_BOWRUN", "S_BOWSHOOT", "S_MAGRUN"});
  struct Row {
    WS st;
    const char* seq;
  };
  // Without windows on the playing layer the pose starts the attack anew; in any other mode the
  // plain request by kind runs, which a bow not aiming refuses.
  const Row rows[] = {{WS::Fist, "S_FISTATTACK"}, {WS::W1H, "S_1HATTACK"}, {WS::Bow, nullptr}, {WS::Mage, nullptr}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.st));
    World w("w");
    Npc npc(w, size_t(-1), "");
    MdlVisual v;
    v.setVisual(m.skeleton());
    // The caller supplies the body state for the combo, here BS_HIT, along with the kind that the
    // fallback start needs.
    const auto* sq = v.continueCombo(npc, A::Attack, BS_HIT, r.st, WM_Run);
    if (r.seq == nullptr) {
      EXPECT_EQ(sq, nullptr);
      continue;
    }
    // Nothing on the layer: the pose refuses the combo and the plain start takes its place.
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), BS_HIT);
    // The second call meets its own attack on the layer. It must return the same sequence pointer,
    // not null.
    EXPECT_EQ(v.continueCombo(npc, A::Attack, BS_HIT, r.st, WM_Run), sq) << "and again on a playing layer";
  }
}

TEST(MdlVisualAnimTest, ItemsAndSpells) {
  const PoseModel m = loops({"S_RUN", "S_RUNL", "T_POTION_STAND_2_S0", "T_MAGRUN_2_FIRESHOOT", "T_MAGMOVE_2_FIRECAST"});
  World w("w");
  w.setTickCount(40);
  Npc npc(w, size_t(-1), "");
  {
    MdlVisual v;
    v.setVisual(m.skeleton());
    // The item scheme becomes part of the sequence name, POTION giving T_POTION_STAND_2_S0, and
    // the number is kept in the pose as the state to reach.
    const auto* sq = v.startAnimItem(npc, "POTION", 3);
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, "T_POTION_STAND_2_S0");
    EXPECT_EQ(v.pose().itemUseDestState(), 3);
    // No sequence exists for SCROLL, so the start is refused. The stop that follows must still
    // succeed.
    EXPECT_EQ(v.startAnimItem(npc, "SCROLL", 1), nullptr);
    EXPECT_TRUE(v.stopItemStateAnim(npc));
  }
  struct Row {
    const char* name;
    bool running, invest;
    const char* scheme;
    const char* seq;
  };
  // The scheme is spliced into the name as well: FIRE yields FIRESHOOT for the standing row and
  // FIRECAST for the running, investing one. ICE has no sequence under either form.
  const Row rows[] = {
      {"standing", false, false, "FIRE", "T_MAGRUN_2_FIRESHOOT"},
      {"running and investing", true, true, "FIRE", "T_MAGMOVE_2_FIRECAST"},
      {"a spell the model cannot cast", false, false, "ICE", nullptr},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    MdlVisual v;
    v.setVisual(m.skeleton());
    // Running is not passed to the spell call but read from what the visual is playing, so a move
    // has to be started first. The other rows cast from an empty pose, which counts as standing.
    if (r.running) ASSERT_NE(v.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run), nullptr);
    const auto* sq = v.startAnimSpell(npc, r.scheme, r.invest);
    if (r.seq == nullptr) {
      EXPECT_EQ(sq, nullptr);
      continue;
    }
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->name, r.seq);
    EXPECT_EQ(stateOf(v, r.seq), BS_CASTING);
  }
}

TEST(MdlVisualAnimTest, DialogueGesturesByEdition) {
  std::vector<std::string> names = {"S_RUN"};
  // S_RUN occupies index 0, so gesture number i sits at names[i]. The two-digit format matters:
  // with it, text order equals number order, "09" sorting before "10", and the last element of a
  // sorted set is the highest number drawn.
  for (int i = 1; i <= 21; ++i) {
    char n[32];
    std::snprintf(n, sizeof(n), "T_DIALOGGESTURE_%02d", i);
    names.push_back(n);
  }
  std::vector<AnimSpec> anims = game_kit::loopAnims({"S_RUN"});
  // Starts at 1 to skip S_RUN, which is already in the list. The gestures go on layer 2 so that
  // they play over the idle loop instead of replacing it.
  for (size_t i = 1; i < names.size(); ++i) anims.push_back({.name = names[i], .layer = 2});
  const PoseModel m = model(anims);
  for (const uint8_t edition : {uint8_t(1), uint8_t(2)}) {
    SCOPED_TRACE(int(edition));
    World w("w");
    Npc npc(w, size_t(-1), "");
    // The character's own visual is used here, not a separate one, because the gesture call also
    // consults the character's state.
    MdlVisual& v = npc.visual;
    v.edition    = edition;
    v.setVisual(m.skeleton());
    ASSERT_NE(v.startAnimAndGet(npc, A::Idle, 0, WS::NoWeapon, WM_Run), nullptr);
    std::set<std::string> seen;
    // With 21 equally likely gestures, the chance that one given gesture never comes up in 600
    // draws is (20/21)^600, about 2 in 10^13, so a random failure is practically excluded.
    for (int i = 0; i < 600; ++i) {
      ASSERT_TRUE(v.startAnimDialog(npc));
      for (const auto& l : v.pose().layers())
        if (l.seq->layer == 2) seen.insert(l.seq->name);
      v.stopDlgAnim(npc);
      // The one layer left is the idle loop. Each draw thus begins from the same state, and a
      // gesture from an earlier round can't be counted again.
      ASSERT_EQ(v.pose().layers().size(), 1u) << "every gesture stops";
    }
    // Uniform over 1..11 or 1..21: every number shows within 600 draws, none beyond.
    const size_t count = edition == 2 ? 11 : 21;
    EXPECT_EQ(seen.size(), count);
    // For edition 2 the count is 11, so the highest name seen must be T_DIALOGGESTURE_11; for
    // edition 1 it is number 21.
    EXPECT_EQ(*seen.rbegin(), names[count]);
  }
  // The character's own state decides: true, and nothing starts.
  struct Row {
    const char* name;
    WS mode;
    BodyState played;  // the state the character's layer plays with
    bool atObject;     // whether the character uses an object, whose state counts over its model's
  };
  const Row rows[] = {
      {"a weapon drawn", WS::W1H, BS_STAND, false},
      {"running", WS::NoWeapon, BS_RUN, false},
      {"at an object while the model still stands", WS::NoWeapon, BS_STAND, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    World w("w");
    Npc npc(w, size_t(-1), "");
    MdlVisual& v = npc.visual;
    v.setVisual(m.skeleton());
    // All rows play the same S_RUN sequence. Only the body state handed in differs, so it is the
    // state and not the name that marks a character as running.
    ASSERT_NE(v.startAnimAndGet(npc, "S_RUN", 0, r.played), nullptr);
    v.setToFightMode(r.mode);
    Interactive bench;
    if (r.atObject) npc.currentInteract = &bench;
    EXPECT_TRUE(v.startAnimDialog(npc));
    // The true result above therefore doesn't prove that a gesture started; only the layer count
    // tells the two cases apart.
    EXPECT_EQ(v.pose().layers().size(), 1u);
    // The bench is declared after the character and is destroyed first. The pointer must be
    // cleared before that, since the character lets go of its object when it is destroyed.
    npc.currentInteract = nullptr;
  }
  // A model without gestures answers false.
  const PoseModel bare = loops({"S_RUN"});
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.visual.setVisual(bare.skeleton());
  ASSERT_NE(npc.visual.startAnimAndGet(npc, A::Idle, 0, WS::NoWeapon, WM_Run), nullptr);
  EXPECT_FALSE(npc.visual.startAnimDialog(npc));
}

// Stopping the dialogue sends the head a VISEME morph that ends at once, but only under the Player
// and AiNormal policies; the two far policies send none.
TEST(MdlVisualAnimTest, StoppingDialogueEndsTheSpeakingFace) {
  const PoseModel m = loops({"S_RUN"});
  struct Row {
    NpcProcessPolicy policy;
    bool ends;
  };
  const Row rows[] = {{NpcProcessPolicy::Player, true},
                      {NpcProcessPolicy::AiNormal, true},
                      {NpcProcessPolicy::AiFar, false},
                      {NpcProcessPolicy::AiFar2, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(int(r.policy));
    World w("w");
    Npc npc(w, size_t(-1), "");
    npc.aiPolicy = r.policy;
    MdlVisual v;
    v.setVisual(m.skeleton());
    // The morph is recorded on the head's mesh, so a head must be attached before the stop.
    v.setVisualBody(npc, MeshObjects::Mesh("HEAD.MMB"), MeshObjects::Mesh("BODY.ASC"), 0);
    v.stopDlgAnim(npc);
    const auto& call = v.headAttach().view.lastMorph();
    // The count separates no call at all from a call with default values, so the other fields are
    // read only when one is expected.
    EXPECT_EQ(call.count, r.ends ? 1u : 0u);
    if (r.ends) {
      EXPECT_EQ(call.name, "VISEME");
      EXPECT_EQ(call.intensity, 1.f);
      EXPECT_EQ(call.timeUntil, 0u);
    }
  }
}

TEST(MdlVisualAnimTest, FaceAndMorphAnimations) {
  // The largest 64-bit value is a marker, not a time: it asks for the morph to run for its own
  // length.
  constexpr uint64_t ownLength = std::numeric_limits<uint64_t>::max();
  const PoseModel m = loops({"S_RUN"});
  World w("w");
  w.setTickCount(1000);
  Npc npc(w, size_t(-1), "");
  {
    struct Row {
      uint64_t duration, until;
    };
    // The clock stands at 1000, so a duration of 500 ends at 1500. Zero and the marker pass
    // through unchanged. In the last row a plain sum would wrap round to 989; the end is held at
    // one below the maximum, so it neither lies in the past nor turns into the marker.
    const Row rows[] = {{0, 0}, {ownLength, ownLength}, {500, 1500}, {ownLength - 10, ownLength - 1}};
    for (const auto& r : rows) {
      SCOPED_TRACE(r.duration);
      MdlVisual v;
      v.setVisual(m.skeleton());
      v.setVisualBody(npc, MeshObjects::Mesh("HEAD.MMB"), MeshObjects::Mesh("BODY.ASC"), 0);
      v.startFaceAnim(npc, "R_EYESBLINK", 0.5f, r.duration);
      const auto& call = v.headAttach().view.lastMorph();
      EXPECT_EQ(call.name, "R_EYESBLINK");
      EXPECT_EQ(call.intensity, 0.5f);
      EXPECT_EQ(call.timeUntil, r.until);
      EXPECT_EQ(v.bodyMesh().lastMorph().count, 0u) << "the face is the head's";
    }
  }
  // Morphs from animation events: the fixed attachments on the bone, or all of them.
  MdlVisual v;
  v.setVisual(m.skeleton());
  v.setVisualBody(npc, MeshObjects::Mesh("HEAD.MMB"), MeshObjects::Mesh("BODY.ASC"), 0);
  v.setSword(MeshObjects::Mesh("SWORD"));
  v.setShield(MeshObjects::Mesh("SHIELD"));
  // The state item and the slot item are given a bone by name, while the sword and shield are set
  // without one.
  v.setStateItem(MeshObjects::Mesh("TORCH"), "ZS_LEFTHAND");
  v.setSlotItem(MeshObjects::Mesh("BELT"), "ZS_BELT");
  // Of the attachments checked, only the sword answers to ZS_RIGHTHAND. A morph from an event
  // takes no intensity or duration, so it runs at full strength for its own length.
  v.startMMAnim(npc, "S_SHAKE", "ZS_RIGHTHAND");
  EXPECT_EQ(v.swordAttach().view.lastMorph().count, 1u);
  EXPECT_EQ(v.swordAttach().view.lastMorph().name, "S_SHAKE");
  EXPECT_EQ(v.swordAttach().view.lastMorph().intensity, 1.f);
  EXPECT_EQ(v.swordAttach().view.lastMorph().timeUntil, ownLength);
  EXPECT_EQ(v.headAttach().view.lastMorph().count, 0u);
  EXPECT_EQ(v.shieldAttach().view.lastMorph().count, 0u);
  // An empty bone name addresses the head, sword, shield and state item together. The body and the
  // slot item stay out, as their zero counts show after both calls.
  v.startMMAnim(npc, "S_ALL", "");
  for (const auto* a : {&v.headAttach(), &v.swordAttach(), &v.shieldAttach(), &v.stateItem()})
    EXPECT_EQ(a->view.lastMorph().name, "S_ALL");
  EXPECT_EQ(v.bodyMesh().lastMorph().count, 0u);
  EXPECT_EQ(v.slotItems()[0].view.lastMorph().count, 0u);
}

}  // namespace
