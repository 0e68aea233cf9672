/*
 * Checks which animation sequence an AnimationSolver picks, using small models made of nothing but
 * sequence names. Each test builds its PoseModel objects first, then hands their skeletons to a
 * solver and asks it by intent, by name or by pattern. Since the solver can only answer with
 * sequences a model holds, leaving a name out of a model is how the tests force the next fallback.
 * Answers are checked by sequence name, by owning animation where several models share a name, or
 * by address.
 */
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "world/objects/interactive.h"

#include <game_kit/meshes/posefixture.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

using game_kit::AnimSpec;
using game_kit::PoseModel;
using A  = AnimationSolver;
using WS = WeaponState;

// A model of the named sequences, each its own loop on layer 1.
std::vector<AnimSpec> loops(const std::vector<std::string>& names, uint32_t layer = 1) {
  // Naming a sequence as its own successor is what makes it a loop. The fields not set here keep
  // the defaults of AnimSpec.
  std::vector<AnimSpec> r;
  for (const auto& n : names) r.push_back({.name = n, .next = n, .layer = layer});
  return r;
}

// One body that is already playing when the solver is asked. With transition set, the sequence
// gets an empty successor instead of looping on itself, so a row can tell a T_ style move in
// progress from a steady state.
struct Playing {
  std::string name;
  BodyState bs;
  bool transition = false;
};

// One question to the solver with its expected answer. The model field lists the sequences that
// exist besides the playing ones, so two rows with the same question and different models show the
// order in which names are tried.
struct Row {
  WS st;
  A::Anim a;
  WalkBit walk;
  std::vector<Playing> playing;
  std::vector<std::string> model;
  const char* expect;  // null: nothing fits
  // Rows that leave this out ask as edition 2. It matters for parades: with both spellings in the
  // model, Fist with AttackBlock gives T_FISTPARADE_0 at 2 and T_FISTPARADE_O at 1.
  uint8_t edition = 2;
};

// Walks a table of intents. Every row gets its own model, solver and pose, so no cached answer or
// playing body carries over from one row to the next, and rows can be added or moved freely.
TEST(AnimationSolverTest, IntentCatalogue) {
  const WalkBit run = WM_Run, walk = WM_Walk, sneak = WM_Sneak, water = WM_Water, swim = WM_Swim,
                dive = WM_Dive;
  const std::vector<std::string> none;
  // Fallback chains are spelled out as neighbouring rows. For W1H attacking while S_1HRUNL plays,
  // the first row offers T_1HATTACKMOVE and gets it, the next lacks it and gets T_ATTACKMOVE, and
  // the third has just T_FISTATTACKMOVE left and gets that. The playing body matters as well: Bow
  // with AimBow gives T_BOWRELOAD out of a BS_HIT transition but S_BOWAIM out of BS_AIMNEAR, with
  // the same two names on offer.
  const Row rows[] = {
      // Weapon-specific rows.
      {WS::Fist,
       A::Attack,
       run,
       {{"S_FISTRUNL", BS_RUN}},
       {"T_FISTATTACKMOVE", "S_FISTATTACK"},
       "T_FISTATTACKMOVE"},
      {WS::Fist, A::Attack, run, {}, {"T_FISTATTACKMOVE", "S_FISTATTACK"}, "S_FISTATTACK"},
      {WS::Fist, A::AttackBlock, run, {}, {"T_FISTPARADE_0", "T_FISTPARADE_O"}, "T_FISTPARADE_0", 2},
      {WS::Fist, A::AttackBlock, run, {}, {"T_FISTPARADE_0", "T_FISTPARADE_O"}, "T_FISTPARADE_O", 1},
      {WS::W1H,
       A::Attack,
       run,
       {{"S_1HRUNL", BS_RUN}},
       {"T_1HATTACKMOVE", "T_ATTACKMOVE", "S_1HATTACK"},
       "T_1HATTACKMOVE"},
      {WS::W1H, A::Attack, run, {{"S_1HRUNL", BS_RUN}}, {"T_ATTACKMOVE", "T_FISTATTACKMOVE"}, "T_ATTACKMOVE"},
      {WS::W1H, A::Attack, run, {{"S_1HRUNL", BS_RUN}}, {"T_FISTATTACKMOVE"}, "T_FISTATTACKMOVE"},
      {WS::W2H, A::Attack, run, {{"S_2HWALKL", BS_WALK}}, {"T_2HATTACKMOVE", "S_2HATTACK"}, "S_2HATTACK"},
      {WS::W1H, A::AttackL, run, {}, {"T_1HATTACKL"}, "T_1HATTACKL"},
      {WS::W2H, A::AttackR, run, {}, {"T_2HATTACKR"}, "T_2HATTACKR"},
      {WS::W1H, A::AttackBlock, run, {}, {"T_1HPARADE_O", "T_1HPARADE_0"}, "T_1HPARADE_O", 1},
      {WS::W2H, A::AttackFinish, run, {}, {"T_2HSFINISH"}, "T_2HSFINISH"},
      {WS::Bow, A::AimBow, run, {{"T_HIT", BS_HIT, true}}, {"T_BOWRELOAD", "S_BOWAIM"}, "T_BOWRELOAD"},
      {WS::Bow, A::AimBow, run, {{"S_AIM", BS_AIMNEAR}}, {"T_BOWRELOAD", "S_BOWAIM"}, "S_BOWAIM"},
      {WS::CBow, A::AimBow, run, {{"S_RUN", BS_RUN}}, {"S_CBOWAIM"}, "S_CBOWAIM"},
      {WS::Bow, A::AimBow, run, {{"T_JUMP", BS_RUN, true}}, {"S_BOWAIM"}, nullptr},
      {WS::CBow, A::Attack, run, {{"S_AIM", BS_AIMFAR}}, {"S_CBOWSHOOT"}, "S_CBOWSHOOT"},
      {WS::Bow, A::Attack, run, {{"S_RUN", BS_RUN}}, {"S_BOWSHOOT", "S_BOWATTACK"}, nullptr},
      {WS::Bow, A::AttackL, run, {}, {"T_BOWATTACKL", "T_ATTACKL"}, nullptr},
      // Standing.
      {WS::W1H, A::Idle, dive, {}, {"S_DIVE", "S_1HWALK"}, "S_DIVE"},
      {WS::W1H, A::Idle, dive, {}, {"S_1HWALK"}, "S_1HWALK"},
      {WS::W1H, A::Idle, swim, {}, {"S_1HWALK", "S_WALK", "S_FISTWALK"}, "S_1HWALK"},
      {WS::W1H, A::Idle, swim, {}, {"S_WALK", "S_FISTWALK"}, "S_WALK"},
      {WS::W1H, A::Idle, swim, {}, {"S_FISTWALK"}, "S_FISTWALK"},
      {WS::W1H, A::Idle, sneak, {}, {"S_1HSNEAK", "S_1HWALK"}, "S_1HSNEAK"},
      {WS::NoWeapon, A::Idle, walk, {}, {"S_WALK", "S_RUN"}, "S_WALK"},
      {WS::W2H, A::Idle, run, {}, {"S_2HRUN", "S_2HWALK"}, "S_2HRUN"},
      {WS::W2H, A::Idle, run, {}, {"S_2HWALK"}, "S_2HWALK"},
      // Moving.
      {WS::NoWeapon, A::Move, dive, {}, {"S_DIVE", "S_DIVEF"}, "S_DIVE"},
      {WS::NoWeapon, A::Move, dive, {{"S_DIVE", BS_DIVE}}, {"S_DIVEF"}, "S_DIVEF"},
      {WS::NoWeapon, A::Move, swim, {}, {"S_SWIMF", "S_RUNL"}, "S_SWIMF"},
      {WS::NoWeapon, A::Move, swim, {}, {"S_RUNL"}, "S_RUNL"},
      {WS::W1H, A::Move, sneak, {}, {"S_1HSNEAKL", "S_1HRUNL"}, "S_1HSNEAKL"},
      {WS::Fist, A::Move, walk, {}, {"S_FISTWALKL"}, "S_FISTWALKL"},
      {WS::W1H, A::Move, water, {}, {"S_1HWALKWL", "S_1HRUNL"}, "S_1HWALKWL"},
      {WS::W1H, A::Move, water, {}, {"S_1HRUNL"}, "S_1HRUNL"},
      {WS::W2H, A::Move, run, {}, {"S_2HRUNL", "S_RUNL"}, "S_2HRUNL"},
      {WS::NoWeapon, A::MoveBack, dive, {}, {"S_DIVE", "T_JUMPB"}, "S_DIVE"},
      {WS::NoWeapon, A::MoveBack, swim, {}, {"S_SWIMB", "T_JUMPB"}, "S_SWIMB"},
      {WS::NoWeapon, A::MoveBack, swim, {}, {"T_JUMPB"}, "T_JUMPB"},
      {WS::W1H, A::MoveBack, sneak, {}, {"S_1HSNEAKBL", "T_1HJUMPB"}, "S_1HSNEAKBL"},
      {WS::Fist, A::MoveBack, run, {}, {"T_FISTPARADEJUMPB", "T_FISTJUMPB"}, "T_FISTPARADEJUMPB"},
      {WS::Fist, A::MoveBack, run, {}, {"T_FISTJUMPB"}, "T_FISTJUMPB"},
      {WS::W1H, A::MoveBack, run, {}, {"T_1HPARADEJUMPB", "T_1HJUMPB"}, "T_1HJUMPB"},
      {WS::NoWeapon, A::MoveL, dive, {}, {"S_DIVE"}, "S_DIVE"},
      {WS::NoWeapon, A::MoveR, swim, {}, {"S_SWIM"}, "S_SWIM"},
      {WS::NoWeapon, A::MoveL, sneak, {}, {"T_SNEAKSTRAFEL"}, "T_SNEAKSTRAFEL"},
      {WS::W1H, A::MoveR, walk, {}, {"T_1HWALKWSTRAFER"}, "T_1HWALKWSTRAFER"},
      {WS::NoWeapon, A::MoveL, water, {}, {"T_WALKWSTRAFEL"}, "T_WALKWSTRAFEL"},
      {WS::NoWeapon, A::MoveR, run, {}, {"T_RUNSTRAFER"}, "T_RUNSTRAFER"},
      // Turning.
      {WS::NoWeapon, A::RotL, dive, {}, {"T_DIVETURNL"}, "T_DIVETURNL"},
      {WS::NoWeapon, A::RotR, swim, {}, {"T_SWIMTURNR"}, "T_SWIMTURNR"},
      {WS::W1H, A::RotL, sneak, {}, {"T_SNEAKTURNL", "T_1HSNEAKTURNL"}, "T_SNEAKTURNL"},
      {WS::W1H, A::RotR, walk, {}, {"T_1HWALKTURNR"}, "T_1HWALKTURNR"},
      {WS::NoWeapon, A::RotL, water, {}, {"T_WALKWTURNL"}, "T_WALKWTURNL"},
      {WS::NoWeapon, A::RotR, run, {}, {"T_RUNTURNR"}, "T_RUNTURNR"},
      {WS::NoWeapon, A::WhirlL, swim, {}, {"T_SWIMTURNL", "T_SURPRISE_CCW"}, "T_SWIMTURNL"},
      {WS::NoWeapon, A::WhirlR, dive, {}, {"T_DIVETURNR", "T_SURPRISE_CW"}, "T_DIVETURNR"},
      {WS::NoWeapon, A::WhirlR, run, {}, {"T_SURPRISE_CW", "T_RUNTURNR"}, "T_SURPRISE_CW"},
      {WS::W1H, A::WhirlL, walk, {}, {"T_1HRUNTURNL"}, "T_1HRUNTURNL"},
      // Falling and jumping.
      {WS::NoWeapon, A::Fall, run, {}, {"S_FALLDN"}, "S_FALLDN"},
      {WS::NoWeapon, A::FallDeep, run, {}, {"S_FALLB", "S_FALL"}, "S_FALLB"},
      {WS::NoWeapon, A::FallDeep, run, {{"S_JUMP", BS_JUMP}}, {"S_FALLB", "S_FALL"}, "S_FALL"},
      {WS::NoWeapon, A::FallDeep, run, {{"S_FALLDN", BS_FALL}}, {"S_FALLB", "S_FALL"}, "S_FALL"},
      {WS::NoWeapon, A::FallDeepA, run, {}, {"S_FALL"}, "S_FALL"},
      {WS::NoWeapon, A::FallDeepB, run, {}, {"S_FALLB"}, "S_FALLB"},
      {WS::NoWeapon, A::Jump, run, {}, {"S_JUMP"}, "S_JUMP"},
      {WS::NoWeapon, A::JumpUpLow, run, {}, {"S_JUMPUPLOW"}, "S_JUMPUPLOW"},
      {WS::NoWeapon, A::JumpUpMid, run, {}, {"S_JUMPUPMID"}, "S_JUMPUPMID"},
      {WS::NoWeapon, A::JumpUp, run, {}, {"S_JUMPUP"}, "S_JUMPUP"},
      {WS::NoWeapon,
       A::JumpHang,
       run,
       {{"S_JUMP", BS_JUMP}},
       {"T_JUMPUP_2_HANG", "T_HANG_2_STAND"},
       "T_JUMPUP_2_HANG"},
      {WS::NoWeapon, A::JumpHang, run, {{"S_JUMP", BS_JUMP}}, {"T_HANG_2_STAND"}, "T_HANG_2_STAND"},
      {WS::NoWeapon, A::JumpHang, run, {}, {"T_JUMPUP_2_HANG", "T_HANG_2_STAND"}, "T_HANG_2_STAND"},
      {WS::NoWeapon, A::Fallen, run, {{"S_FALL", BS_FALL}}, {"S_FALLEN", "S_FALLENB"}, "S_FALLEN"},
      {WS::NoWeapon, A::Fallen, run, {{"S_FALLB", BS_FALL}}, {"S_FALLEN", "S_FALLENB"}, "S_FALLENB"},
      {WS::NoWeapon, A::Fallen, run, {}, {"S_FALLEN", "S_FALLENB"}, "S_FALLEN"},
      {WS::NoWeapon, A::FallenA, run, {}, {"S_FALLEN"}, "S_FALLEN"},
      {WS::NoWeapon, A::FallenB, run, {}, {"S_FALLENB"}, "S_FALLENB"},
      {WS::NoWeapon, A::SlideA, run, {}, {"S_SLIDE"}, "S_SLIDE"},
      {WS::NoWeapon, A::SlideB, run, {}, {"S_SLIDEB"}, "S_SLIDEB"},
      // Dying.
      {WS::NoWeapon, A::DeadA, swim, {{"S_WOUNDED", BS_UNCONSCIOUS}}, {"S_DROWNED", "T_DEAD"}, "S_DROWNED"},
      {WS::NoWeapon, A::DeadB, dive, {}, {"S_DROWNED", "S_DEADB"}, "S_DROWNED"},
      {WS::NoWeapon,
       A::DeadA,
       run,
       {{"S_WOUNDEDB", BS_UNCONSCIOUS}},
       {"T_WOUNDED_2_DEAD", "T_WOUNDEDB_2_DEADB", "T_DEAD"},
       "T_WOUNDED_2_DEAD"},
      {WS::NoWeapon,
       A::DeadA,
       run,
       {{"T_STAND_2_WOUNDED", BS_UNCONSCIOUS}},
       {"T_WOUNDEDB_2_DEADB", "T_DEAD"},
       "T_WOUNDEDB_2_DEADB"},
      {WS::NoWeapon, A::DeadA, run, {{"S_RUN", BS_RUN}}, {"T_DEAD", "T_DEADB", "S_DEAD"}, "T_DEAD"},
      {WS::NoWeapon, A::DeadA, run, {{"S_RUN", BS_RUN}}, {"T_DEADB", "S_DEAD"}, "T_DEADB"},
      {WS::NoWeapon, A::DeadA, run, {}, {"S_DEAD", "S_DEADB", "T_DEAD"}, "S_DEAD"},
      {WS::NoWeapon, A::DeadA, run, {}, {"S_DEADB", "T_DEAD"}, "S_DEADB"},
      {WS::NoWeapon,
       A::DeadB,
       run,
       {{"T_STAND_2_WOUNDEDB", BS_UNCONSCIOUS}},
       {"T_WOUNDEDB_2_DEADB", "T_WOUNDED_2_DEAD"},
       "T_WOUNDEDB_2_DEADB"},
      {WS::NoWeapon,
       A::DeadB,
       run,
       {{"S_WOUNDED", BS_UNCONSCIOUS}},
       {"T_WOUNDED_2_DEAD"},
       "T_WOUNDED_2_DEAD"},
      {WS::NoWeapon, A::DeadB, run, {{"S_RUN", BS_RUN}}, {"T_DEADB", "T_DEAD"}, "T_DEADB"},
      {WS::NoWeapon, A::DeadB, run, {{"S_RUN", BS_RUN}}, {"T_DEAD"}, "T_DEAD"},
      {WS::NoWeapon, A::DeadB, run, {}, {"S_DEADB", "S_DEAD"}, "S_DEADB"},
      {WS::NoWeapon, A::DeadB, run, {}, {"S_DEAD"}, "S_DEAD"},
      // The rest of the plain names.
      {WS::NoWeapon, A::UnconsciousA, run, {}, {"T_STAND_2_WOUNDED"}, "T_STAND_2_WOUNDED"},
      {WS::NoWeapon, A::UnconsciousB, run, {}, {"T_STAND_2_WOUNDEDB"}, "T_STAND_2_WOUNDEDB"},
      {WS::NoWeapon, A::StumbleA, run, {}, {"T_STUMBLE"}, "T_STUMBLE"},
      {WS::NoWeapon, A::StumbleB, run, {}, {"T_STUMBLEB"}, "T_STUMBLEB"},
      {WS::NoWeapon, A::PointAt, run, {}, {"T_POINT"}, "T_POINT"},
      {WS::NoWeapon, A::ItmGet, run, {}, {"S_IGET"}, "S_IGET"},
      {WS::NoWeapon, A::ItmDrop, run, {}, {"S_IDROP"}, "S_IDROP"},
      {WS::NoWeapon, A::MagNoMana, run, {}, {"T_CASTFAIL"}, "T_CASTFAIL"},
      {WS::NoWeapon, A::NoAnim, run, {}, {"S_RUN"}, nullptr},
      {WS::NoWeapon, A::InteractIn, run, {}, {"S_RUN"}, nullptr},
      {WS::NoWeapon, A::InteractFromStand, run, {}, {"S_RUN"}, nullptr},
      {WS::NoWeapon, A::Attack, run, {}, {"S_ATTACK", "S_FISTATTACK"}, nullptr},
  };
  for (const auto& r : rows) {
    std::vector<AnimSpec> specs = loops(r.model);
    // The model's own sequences sit on layer 1, so the playing ones are numbered from 2 upwards,
    // one layer each.
    uint32_t layer              = 2;
    for (const auto& p : r.playing) {
      // The playing sequence joins the same model, so the solver can find it as a possible answer
      // too. A new row must not play a name that its intent would prefer over the expected one.
      // The row that moves while S_DIVE plays relies on this: S_DIVE is present, yet S_DIVEF has
      // to win.
      AnimSpec s{.name = p.name, .next = p.transition ? "" : p.name, .layer = layer++};
      specs.push_back(s);
    }
    // Model, solver and pose have to agree on one skeleton: the sequences started below come from
    // this model, and the solver looks names up in it.
    const PoseModel m(specs, game_kit::chain(2));
    AnimationSolver solver;
    solver.edition = r.edition;
    solver.setSkeleton(m.skeleton());
    Pose pose;
    pose.setSkeleton(m.skeleton());
    // A body that failed to start would leave the solver judging a different pose than the row
    // describes, so the whole test stops there instead of reporting a misleading answer.
    for (const auto& p : r.playing)
      ASSERT_TRUE(pose.startAnim(solver, m.seq(p.name), 0, p.bs, Pose::NoHint, 10));
    const auto* got        = solver.solveAnim(r.a, r.st, r.walk, pose);
    // All rows fail at the same source lines, so this text is what identifies the row. Intent,
    // weapon state and walk bits appear as numbers, and a null expectation is written as "none"
    // because a null pointer must not be appended to a string.
    const std::string what = std::to_string(r.a) + " weapon " + std::to_string(int(r.st)) + " walk " +
                             std::to_string(int(r.walk)) + " expects " + (r.expect ? r.expect : "none");
    if (r.expect == nullptr) {
      // The message reads got->name, which is fine for a null answer: the streamed part is
      // evaluated only when the check fails, and then got is not null.
      EXPECT_EQ(got, nullptr) << what << " got " << got->name;
      continue;
    }
    // Stops the test on a null answer, because the next check reads through the pointer.
    ASSERT_NE(got, nullptr) << what;
    EXPECT_EQ(got->name, r.expect) << what;
  }
}

// Predicts the solver's random parade by drawing the same number first. This holds as long as the
// solver takes its choice from the first std::rand() call after seeding, modulo 3; an additional
// draw before it would break the prediction.
TEST(AnimationSolverTest, ParadeChoiceFollowsRand) {
  const PoseModel m(loops({"T_1HPARADE_0", "T_1HPARADE_0_A2", "T_1HPARADE_0_A3"}), game_kit::chain(2));
  // Holds the first parade without its _A2 and _A3 variants, so whichever number is drawn, the
  // answer has to end at T_2HPARADE_0.
  const PoseModel one(loops({"T_2HPARADE_0"}), game_kit::chain(2));
  AnimationSolver s, o;
  s.edition = o.edition = 2;
  s.setSkeleton(m.skeleton());
  o.setSkeleton(one.skeleton());
  // Nothing plays in this pose, so only the intent, the weapon and the random draw can influence
  // the answer.
  const Pose pose;
  // The order is the mapping from draw to name: remainder 0 is the plain parade, 1 is _A2 and 2 is
  // _A3.
  const char* names[] = {"T_1HPARADE_0", "T_1HPARADE_0_A2", "T_1HPARADE_0_A3"};
  for (unsigned seed = 1; seed < 12; ++seed) {
    std::srand(seed);
    const int pick = std::rand() % 3;
    // Seeding again rewinds the generator, so the solver draws the very number that pick was made
    // from. Without it the solver would get the second number of the sequence.
    std::srand(seed);
    EXPECT_EQ(s.solveAnim(A::AttackBlock, WS::W1H, WM_Run, pose)->name, names[pick]) << seed;
    // A missing choice falls back to the first parade.
    EXPECT_EQ(o.solveAnim(A::AttackBlock, WS::W2H, WM_Run, pose)->name, "T_2HPARADE_0");
  }
}

// Follows one solver through adding, expiring and removing overlays. The steps build on each
// other: each expectation depends on the overlays left by the lines before it, so they can't be
// reordered on their own.
TEST(AnimationSolverTest, OverlaysAndTheCache) {
  // S_RUNL exists in all four models, so its owner shows which one answered. S_WALKL is missing
  // from TIRED, and S_BASEONLY exists in the base alone, which makes lookups fall through the
  // overlays. OTHER has a chain of 4 nodes where the rest have 3.
  const PoseModel base(loops({"S_RUNL", "S_WALKL", "S_BASEONLY"}), game_kit::chain(3), "HUM");
  const PoseModel tired(loops({"S_RUNL"}), game_kit::chain(3), "TIRED");
  const PoseModel drunk(loops({"S_RUNL", "S_WALKL"}), game_kit::chain(3), "DRUNK");
  const PoseModel other(loops({"S_RUNL"}), game_kit::chain(4), "OTHER");
  AnimationSolver s;
  const Pose pose;
  // Gives the animation that owns the chosen sequence, or null when there is none. Comparing
  // owners is needed because the sequence names are equal across the models.
  auto moveName = [&](WalkBit w = WM_Run) {
    const auto* q = s.solveAnim(A::Move, WS::NoWeapon, w, pose);
    return q != nullptr ? q->owner : nullptr;
  };
  s.addOverlay(tired.skeleton(), 0);
  EXPECT_TRUE(s.overlays().empty()) << "no base yet";
  // With neither a base nor an accepted overlay, a plain name lookup answers null.
  EXPECT_EQ(s.solveFrm("S_RUNL"), nullptr);
  s.setSkeleton(base.skeleton());
  EXPECT_EQ(moveName(), &base.animation());
  // The cache is emptied by every change, so the overlay answers at once.
  s.addOverlay(nullptr, 0);
  // Neither a null skeleton nor one with a different node chain is taken in as an overlay; both
  // calls leave the list empty.
  s.addOverlay(other.skeleton(), 0);
  EXPECT_TRUE(s.overlays().empty());
  s.addOverlay(tired.skeleton(), 5000);
  // The same question was answered from the base a moment ago, so a stale cache would show up here
  // as the base's animation.
  EXPECT_EQ(moveName(), &tired.animation());
  s.addOverlay(drunk.skeleton(), 0);
  EXPECT_EQ(moveName(), &drunk.animation()) << "the last added wins";
  EXPECT_EQ(moveName(WM_Walk), &drunk.animation());
  // Neither overlay has this name, so the lookup goes through both and ends at the base.
  EXPECT_EQ(s.solveFrm("S_BASEONLY")->owner, &base.animation());
  s.delOverlay(drunk.skeleton());
  EXPECT_EQ(moveName(), &tired.animation());
  // TIRED is still on top but has no S_WALKL, so walking falls through to the base while running
  // stays with the overlay.
  EXPECT_EQ(moveName(WM_Walk), &base.animation());
  // Expiry: alive at its tick, gone after.
  s.update(5000);
  EXPECT_TRUE(s.hasOverlay(tired.skeleton()));
  s.update(5001);
  EXPECT_FALSE(s.hasOverlay(tired.skeleton()));
  // The expired overlay must also be gone from the cached answers, otherwise S_RUNL would still
  // come from TIRED.
  EXPECT_EQ(moveName(), &base.animation());

  // Duplicates are listed twice; a removal takes the first.
  s.addOverlay(tired.skeleton(), 7);
  s.addOverlay(drunk.skeleton(), 0);
  s.addOverlay(tired.skeleton(), 9);
  // The list is now TIRED at 7, DRUNK at 0, TIRED at 9. Removing the first TIRED leaves DRUNK at
  // index 0 and the TIRED with time 9 at index 1.
  s.delOverlay(tired.skeleton());
  // Asserted, not just expected, because the next two checks index into the list.
  ASSERT_EQ(s.overlays().size(), 2u);
  EXPECT_EQ(s.overlays()[0].skeleton, drunk.skeleton());
  EXPECT_EQ(s.overlays()[1].time, 9u);
  // The remaining TIRED was added after DRUNK, so it still wins.
  EXPECT_EQ(moveName(), &tired.animation());
  // The lookup function is passed in and finds no skeleton for the name, so nothing is removed
  // even though a TIRED overlay is listed.
  s.delOverlay("TIRED.MDH", [](std::string_view) -> const Skeleton* { return nullptr; });
  EXPECT_EQ(s.overlays().size(), 2u);
  // By name through the resource manager: before there is one, no name finds a model.
  s.delOverlay("TIRED.MDS");
  EXPECT_EQ(s.overlays().size(), 2u);
  s.clearOverlays();
  EXPECT_EQ(moveName(), &base.animation());

  // A null answer is not kept: a later overlay that has the sequence answers.
  const PoseModel bare(loops({"S_X"}), game_kit::chain(3));
  AnimationSolver b;
  b.setSkeleton(bare.skeleton());
  // For this question the solver wants names such as S_FISTWALK, and the model has just S_X.
  // Asking now gives the solver the chance to remember a null, which the check at the end would
  // expose.
  EXPECT_EQ(b.solveAnim(A::Idle, WS::Fist, WM_Walk, pose), nullptr);
  const PoseModel walker(loops({"S_FISTWALK"}), game_kit::chain(3), "WALKER");
  b.addOverlay(walker.skeleton(), 0);
  b.invalidateCache();
  EXPECT_NE(b.solveAnim(A::Idle, WS::Fist, WM_Walk, pose), nullptr);
}

// Both models have T_A and S_B, but T_A leads to S_B in the base and to S_C in the overlay.
// Sequences are compared by address, since names alone could not tell the two S_B apart.
TEST(AnimationSolverTest, SuccessorsFollowTheOwnerRule) {
  const PoseModel base({{.name = "T_A", .next = "S_B"}, {.name = "S_B", .next = "S_B"}, {.name = "T_END"}},
                       game_kit::chain(2), "HUM");
  const PoseModel over(
      {{.name = "T_A", .next = "S_C"}, {.name = "S_B", .next = "S_B"}, {.name = "S_C", .next = "S_C"}},
      game_kit::chain(2), "OVER");
  AnimationSolver s;
  s.setSkeleton(base.skeleton());
  EXPECT_EQ(s.solveNext(*base.seq("T_A")), base.seq("S_B"));
  // T_END names no successor, so there is nothing to go on to.
  EXPECT_EQ(s.solveNext(*base.seq("T_END")), nullptr);
  s.addOverlay(over.skeleton(), 0);
  // The overlay's own sequence goes on to its own successor; a base sequence's successor is
  // looked up by name in the overlay first.
  EXPECT_EQ(s.solveNext(*over.seq("T_A")), over.seq("S_C"));
  // The base's T_A asks for S_B, and the overlay has its own S_B, so the overlay's is the answer.
  // Before the overlay was added, the same call gave the base's.
  EXPECT_EQ(s.solveNext(*base.seq("T_A")), over.seq("S_B"));
  // A lookup by name prefers the overlay in the same way.
  EXPECT_EQ(s.solveFrm("T_A"), over.seq("T_A"));
}

// Covers the ways a name is put together: weapon patterns, weapon changes, spells, death names and
// usable objects. One model serves them all, so a sequence added to it may turn an expected
// fallback into a direct hit elsewhere in the test.
TEST(AnimationSolverTest, NamesFromPatterns) {
  // Two characters plus 125 make exactly 127, the longest name that survives the cut checked
  // below.
  const std::string longName = "S_" + std::string(125, 'A');
  const PoseModel m(loops({"S_RUN", "S_FISTRUN", "T_1H_2_1HRUN", "T_1HRUN_2_1H", "T_MOVE_2_BOWMOVE",
                           "T_2HMOVE_2_MOVE", "T_MAGRUN_2_FIRESHOOT", "T_MAGMOVE_2_FIRECAST", "S_ICESHOOT",
                           "S_%SPELL", longName, "T_FISTPARADE_0"}),
                    game_kit::chain(2));
  AnimationSolver s;
  s.setSkeleton(m.skeleton());
  // Turns a null answer into the text "none", so a failing check prints a readable name and never
  // reads through a null pointer.
  auto name = [](const Animation::Sequence* q) { return q != nullptr ? q->name : std::string("none"); };
  // S_1HRUN is not in the model, so the slot is tried empty and gives S_RUN. S_FISTRUN is there
  // too, which shows that the empty form comes before the fist form.
  EXPECT_EQ(name(s.solveFrm("S_%sRUN", WS::W1H)), "S_RUN");
  EXPECT_EQ(name(s.solveFrm("S_%sRUN", WS::Bow)), "S_RUN");
  // Neither T_2HPARADE_0 nor T_PARADE_0 exists, so the fist form is the one left.
  EXPECT_EQ(name(s.solveFrm("T_%sPARADE_0", WS::W2H)), "T_FISTPARADE_0");
  EXPECT_EQ(name(s.solveFrm("S_RUN", WS::W2H)), "S_RUN") << "a pattern without a slot is a plain name";
  EXPECT_EQ(name(s.solveFrm("")), "none");
  // Filled names are cut at 127 characters.
  EXPECT_EQ(name(s.solveFrm("S_%s" + std::string(130, 'A'), WS::NoWeapon)), longName);
  // The slot is empty for NoWeapon, so the filled name is 127 + 4 = 131 characters long. The cut
  // removes exactly the TAIL and leaves longName.
  EXPECT_EQ(name(s.solveFrm("%s" + longName + "TAIL", WS::NoWeapon)), longName);

  // Drawing and putting away.
  EXPECT_EQ(name(s.solveAnim(WS::W1H, WS::NoWeapon, false)), "T_1H_2_1HRUN");
  // The first argument is the state to reach and the second the current one. Going to NoWeapon
  // therefore takes the weapon's name from the second argument.
  EXPECT_EQ(name(s.solveAnim(WS::NoWeapon, WS::W1H, false)), "T_1HRUN_2_1H");
  // The last argument chooses the MOVE form of the name over the RUN form.
  EXPECT_EQ(name(s.solveAnim(WS::Bow, WS::NoWeapon, true)), "T_MOVE_2_BOWMOVE");
  EXPECT_EQ(name(s.solveAnim(WS::NoWeapon, WS::W2H, true)), "T_2HMOVE_2_MOVE");
  // Nothing changes between the two states, so there is no sequence to play.
  EXPECT_EQ(name(s.solveAnim(WS::W1H, WS::W1H, false)), "none");
  EXPECT_EQ(name(s.solveAnim(WeaponState(9), WS::NoWeapon, false)), "none");
  // Spells.
  EXPECT_EQ(name(s.solveAnim("FIRE", false, false)), "T_MAGRUN_2_FIRESHOOT");
  EXPECT_EQ(name(s.solveAnim("FIRE", true, true)), "T_MAGMOVE_2_FIRECAST");
  // The model has no T_MAG sequence for ICE, so the answer falls back to the plain S_ICESHOOT even
  // with both flags set.
  EXPECT_EQ(name(s.solveAnim("ICE", true, true)), "S_ICESHOOT");
  EXPECT_EQ(name(s.solveAnim("WIND", false, true)), "none");
  // The first name is missing from the model, so the second one is taken.
  EXPECT_EQ(name(s.solveDead("S_NOPE", "S_RUN")), "S_RUN");
  // Data that looks like a format stays text.
  EXPECT_EQ(name(s.solveMag("S_%s", "%SPELL")), "S_%SPELL");
  // The ordinary case beside it: the slot in the pattern takes the spell name, and S_%sSHOOT
  // becomes S_ICESHOOT.
  EXPECT_EQ(name(s.solveMag("S_%sSHOOT", "ICE")), "S_ICESHOOT");

  // Usable objects answer for the four interaction intents only.
  Interactive bench;
  // The four names are borrowed from the model and differ from each other, so each answer shows
  // which entry of the object was used.
  bench.npcAnimNames = {{Interactive::In, "S_RUN"},
                        {Interactive::Out, "S_FISTRUN"},
                        {Interactive::ToStand, "T_1H_2_1HRUN"},
                        {Interactive::FromStand, "T_1HRUN_2_1H"}};
  const Pose pose;
  EXPECT_EQ(name(s.solveAnim(&bench, A::InteractIn, pose)), "S_RUN");
  EXPECT_EQ(name(s.solveAnim(&bench, A::InteractOut, pose)), "S_FISTRUN");
  EXPECT_EQ(name(s.solveAnim(&bench, A::InteractToStand, pose)), "T_1H_2_1HRUN");
  EXPECT_EQ(name(s.solveAnim(&bench, A::InteractFromStand, pose)), "T_1HRUN_2_1H");
  // Idle is not an interaction intent, so the object gives no answer for it.
  EXPECT_EQ(name(s.solveAnim(&bench, A::Idle, pose)), "none");
  // Without an object there is nobody to ask for the name, and the answer is null.
  EXPECT_EQ(name(s.solveAnim(nullptr, A::InteractIn, pose)), "none");
}

}  // namespace
