/*
 * Checks how a fighting character plans. fillQueue picks a move from the fight-AI lists by
 * situation and leaves it in queueId, nextFromQueue turns that move into steps in tr, and
 * consumeAction drops the front step. The ranges and angles behind the choice are probed at their
 * limits, and the saved record is read back both whole and damaged. Some choices are random, so
 * the fixture keeps a second generator in step with the script's, and a test must draw from it
 * exactly as often as the planner does.
 */
#include "../shell/gamescriptfixture.h"

#include "game/fightalgo.h"
#include "game/serialize.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/actormodel.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/aistage.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Move = skarda::FightAiMove;
using FA   = FightAlgo;
namespace ai = game_kit::ai;

// Holds a script, a world bound to it and the mirror generator. The three are renewed together by
// makeScript, so a fresh script starts with a mirror that has drawn nothing.
class FightAlgoTest : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    makeScript({});
  }
  // The world goes first because it holds a plain pointer to the script, and both go before the
  // base class tears down.
  void TearDown() override {
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }

  // A game script with the kit's guild values; extra adds constants.
  void makeScript(const std::function<void(skarda_kit::ScriptBuilder&)>& extra) {
    // The old world is dropped before the old script it points to. References to characters made
    // earlier end here too.
    world.reset();
    gs.reset();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    ai::addGuildValues(s);
    if (extra) extra(s);
    gs    = bind(s);
    world = std::make_unique<World>("FIGHT.ZEN");
    world->setScript(gs.get());
    // The binding draws from the same generator as the planner: mirror it from its seed.
    mirror = std::mt19937(5489);
  }

  // Adds a character with a fresh record in which only the guild is set here. Heading 0 looks
  // along +x and 90 along +z; the default guild is the kit's fighter, on whose values the expected
  // ranges are built.
  Npc& character(const Vantor::Vec3& at, float heading = 0, int32_t guild = ai::fighter.guild) {
    Npc& n     = *world->addNpc(size_t(-1), at);
    n.hnpc     = std::make_shared<skarda::INpc>();
    n.hnpc->guild = guild;
    n.setDirection(heading);
    return n;
  }


 public:
  // Predicts the script's next random number below max. It is public because the step functions in
  // MovesExpandIntoSteps call it through a FightAlgoTest reference, which the language does not
  // allow for a protected member. Call it once for each draw the planner makes, or all later
  // predictions are off.
  uint32_t rand(uint32_t max) { return uint32_t(mirror()) % max; }

 protected:
  // Fills a list from the front and leaves the remaining slots at their default. The moves given
  // must fit the array; the longest list used here has six.
  static skarda::IFightAi list(std::initializer_list<Move> m) {
    skarda::IFightAi l;
    size_t i = 0;
    for (Move v : m) l.move[i++] = v;
    return l;
  }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> world;
  std::mt19937 mirror;
};

// Shows that the choice is drawn from the moves before the first NOP, each index being the
// generator's number modulo their count. The target stands straight ahead, but the focused far
// list is left empty, so the planner falls through to the unfocused far list that each row fills.
TEST_F(FightAlgoTest, PicksOneOfTheLeadingMovesOfAList) {
  Npc& a = character({0, 0, 0});
  Npc& b = character({500, 0, 0});
  a.weaponSt = WeaponState::Bow;  // only the far lists apply

  struct Row {
    const char* what;
    skarda::IFightAi far;
    std::vector<Move> choices;  // empty: nothing chosen
  };
  const std::vector<Row> rows = {
      {"three moves", list({Move::RUN, Move::ATTACK, Move::PARRY}), {Move::RUN, Move::ATTACK, Move::PARRY}},
      {"a zero ends the list", list({Move::TURN, Move::NOP, Move::ATTACK}), {Move::TURN}},
      {"a list led by NOP is empty", list({Move::NOP, Move::ATTACK, Move::PARRY}), {}},
      {"six moves", list({Move::RUN, Move::TURN, Move::STRAFE, Move::ATTACK, Move::PARRY, Move::WAIT}),
       {Move::RUN, Move::TURN, Move::STRAFE, Move::ATTACK, Move::PARRY, Move::WAIT}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FightAi::FA t{};
    t.my_fk_nofocus_far = r.far;
    // Several draws per row, each with a new FightAlgo, so that a wrong modulo or a skipped draw
    // shows up soon.
    for (int i = 0; i < 8; ++i) {
      FightAlgo f;
      const int32_t got = f.fillQueue(a, b, *gs, t);
      // An empty list takes no number from the generator, so the mirror is left alone as well;
      // otherwise the row of six moves after it would be predicted wrongly.
      if (r.choices.empty()) {
        EXPECT_EQ(got, 0);
        break;
      }
      // A list with a single choice still costs one draw: rand(1) gives 0 but moves the mirror on,
      // just as the planner moves its own generator.
      EXPECT_EQ(got, int32_t(r.choices[rand(uint32_t(r.choices.size()))]));
      EXPECT_EQ(f.queueId, got);
    }
  }
}

// Walks through the situations from the most urgent to the least: a hit taken, the enemy's
// pre-hit, weapon range, G range, then the far lists. An empty list does not end the search, it
// passes on to a later one, which the rows with a drop function show by emptying the list that
// would have answered.
TEST_F(FightAlgoTest, SituationListsAreConsultedInTheirOrder) {
  // Each consulted list holds one move of its own, so the move names the list.
  FightAi::FA all{};
  all.my_w_strafe       = list({Move::STRAFE});
  all.enemy_stormprehit = list({Move::JUMP_BACK});
  all.enemy_prehit      = list({Move::PARRY});
  all.my_w_runto        = list({Move::RUN});
  all.my_w_focus        = list({Move::ATTACK});
  all.my_w_nofocus      = list({Move::TURN});
  all.my_g_runto        = list({Move::RUN_BACK});
  all.my_g_focus        = list({Move::ATTACK_FRONT});
  all.my_fk_focus_mag   = list({Move::ATTACK_SIDE});
  all.my_fk_nofocus_mag = list({Move::ATTACK_TRIPLE});
  all.my_fk_focus_far   = list({Move::ATTACK_WHIRL});
  all.my_fk_nofocus_far = list({Move::ATTACK_MASTER});

  // Fist range: 50 + base 10 + 10 = 70; G range adds 100: 170.
  struct Row {
    const char* what;
    WeaponState ws;
    float dist;       // along +x; the character faces +x
    bool facing;      // false: it faces away
    bool hit, prehit, enemyRuns, running;
    std::function<void(FightAi::FA&)> drop;
    Move want;
  };
  // The distances are chosen around the limits: 60 is within the fists' 70, 150 lies between 70
  // and the G range of 170, and 1000 is within a bow's 1520. For magic the limit is 3520, so 3000
  // is in range and 4000 is not.
  const std::vector<Row> rows = {
      {"a hit first", WeaponState::Fist, 60, true, true, true, false, false, {}, Move::STRAFE},
      {"a hit with no strafe list goes on", WeaponState::Fist, 60, true, true, false, false, false,
       [](FightAi::FA& t) { t.my_w_strafe = {}; }, Move::ATTACK},
      {"the enemy's pre-hit", WeaponState::Fist, 60, true, false, true, false, false, {}, Move::PARRY},
      {"the running enemy's pre-hit", WeaponState::Fist, 60, true, false, true, true, false, {}, Move::JUMP_BACK},
      {"a running enemy without a storm list", WeaponState::Fist, 60, true, false, true, true, false,
       [](FightAi::FA& t) { t.enemy_stormprehit = {}; }, Move::PARRY},
      {"pre-hit seen from behind does not count", WeaponState::Fist, 60, false, false, true, false, false, {},
       Move::TURN},
      {"in weapon range, focused", WeaponState::W1H, 60, true, false, false, false, false, {}, Move::ATTACK},
      {"in weapon range, focused, running", WeaponState::Fist, 60, true, false, false, false, true, {}, Move::RUN},
      {"running without a run list skips the focus list", WeaponState::Fist, 60, true, false, false, false, true,
       [](FightAi::FA& t) { t.my_w_runto = {}; }, Move::TURN},
      {"in weapon range, not focused", WeaponState::Fist, 60, false, false, false, false, false, {}, Move::TURN},
      {"in G range, focused", WeaponState::Fist, 150, true, false, false, false, false, {}, Move::ATTACK_FRONT},
      {"in G range, focused, running", WeaponState::Fist, 150, true, false, false, false, true, {},
       Move::RUN_BACK},
      {"in G range, not focused: the far lists", WeaponState::Fist, 150, false, false, false, false, false, {},
       Move::ATTACK_MASTER},
      {"beyond G range: the far lists", WeaponState::W2H, 1000, true, false, false, false, false, {},
       Move::ATTACK_MASTER},
      {"magic in range", WeaponState::Mage, 3000, true, false, false, false, false, {}, Move::ATTACK_SIDE},
      {"magic out of range", WeaponState::Mage, 4000, true, false, false, false, false, {}, Move::ATTACK_TRIPLE},
      {"a bow in range and focused", WeaponState::Bow, 1000, true, false, false, false, false, {},
       Move::ATTACK_WHIRL},
      {"a bow without far lists falls to no-focus", WeaponState::Bow, 1000, true, false, false, false, false,
       [](FightAi::FA& t) { t.my_fk_focus_far = t.my_fk_nofocus_far = {}; }, Move::TURN},
      {"nothing at all", WeaponState::Bow, 1000, true, false, false, false, false,
       [](FightAi::FA& t) { t.my_fk_focus_far = t.my_fk_nofocus_far = t.my_w_nofocus = {}; }, Move::NOP},
  };
  // The enemy's pre-hit: its punch, whose blow lands at frame 5, has just begun.
  static const game_kit::PoseModel punching(
      {{.name   = "S_FISTATTACK",
        .events = {game_kit::eventAt(skarda::MdsEventType::OPTIMAL_FRAME, {5})}},
       {.name = "S_HOLD", .next = "S_HOLD"}},
      game_kit::namedHierarchy(game_kit::characterNodes()));
  // Each row gets new characters, so no body state or animation carries over. The earlier ones
  // stay in the world until TearDown, and the model above, being static, outlives them all.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The enemy is on the +x side, so heading 0 faces it and 180 turns the back to it. The enemy
    // itself looks at the character in both cases.
    Npc& a = character({0, 0, 0}, r.facing ? 0 : 180);
    Npc& b = character({r.dist, 0, 0}, 180);
    // Both on the model, so that its root height is the same on either side of the distance.
    a.setVisual(punching.skeleton());
    b.setVisual(punching.skeleton());
    a.weaponSt = r.ws;
    b.weaponSt = WeaponState::Fist;
    game_kit::holdBodyState(a, r.running ? BS_RUN : BS_STAND);
    game_kit::holdBodyState(b, r.enemyRuns ? BS_RUN : BS_STAND);
    // A running enemy storms: its punch keeps the run's body state.
    if (r.prehit)
      ASSERT_NE(b.visual.startAnimAndGet(b, "S_FISTATTACK", 0, r.enemyRuns ? BS_RUN : BS_HIT), nullptr);
    // Works on a copy, so that a list emptied for one row is there again for the next.
    FightAi::FA t = all;
    if (r.drop) r.drop(t);
    FightAlgo f;
    f.hitFlg = r.hit;
    EXPECT_EQ(f.fillQueue(a, b, *gs, t), int32_t(r.want));
    EXPECT_FALSE(f.hitFlg) << "a plan takes the hit into account once";
  }

  // The combo, G strafe and close focus lists are never read.
  FightAi::FA unread{};
  // The situation is fists, in weapon range and focused, in which the table above would yield an
  // attack. With just these lists filled the answer is 0.
  unread.my_w_combo = unread.my_g_combo = unread.my_g_strafe = unread.my_fk_focus = unread.my_g_fk_nofocus =
      list({Move::ATTACK});
  Npc& a = character({0, 0, 0});
  Npc& b = character({60, 0, 0}, 180);
  a.weaponSt = WeaponState::Fist;
  FightAlgo f;
  EXPECT_EQ(f.fillQueue(a, b, *gs, unread), 0);
}

// Puts each move straight into queueId and compares the steps that come out with the expected
// ones. The expectation is a function and not a plain list, because the random moves must draw
// from the mirror at the moment they are expanded.
TEST_F(FightAlgoTest, MovesExpandIntoSteps) {
  Npc& a = character({0, 0, 0});
  Npc& b = character({60, 0, 0});
  using S = std::vector<FA::Action>;
  struct Row {
    Move move;
    std::function<S(FightAlgoTest&)> steps;
  };
  // For moves without chance: returns the given steps and leaves the mirror untouched, as the
  // expansion draws nothing either.
  auto fixed = [](S s) { return [s](FightAlgoTest&) { return s; }; };
  const std::vector<Row> rows = {
      {Move::RUN, fixed({FA::MV_MOVE})},
      {Move::RUN_BACK, fixed({})},
      {Move::STAND_UP, fixed({})},
      {Move::JUMP_BACK, fixed({FA::MV_JUMPBACK})},
      {Move::TURN, fixed({FA::MV_TURN})},
      {Move::STRAFE, [](FightAlgoTest& t) {
         return S{t.rand(2) == 0 ? FA::MV_STRAFER : FA::MV_STRAFEL, FA::MV_STRAFE_E};
       }},
      {Move::ATTACK, fixed({FA::MV_ATTACK})},
      {Move::ATTACK_SIDE, fixed({FA::MV_ATTACKL, FA::MV_ATTACKR})},
      {Move::ATTACK_FRONT, [](FightAlgoTest& t) {
         return S{t.rand(2) == 0 ? FA::MV_ATTACKR : FA::MV_ATTACKL, FA::MV_ATTACK};
       }},
      {Move::ATTACK_TRIPLE, [](FightAlgoTest& t) {
         // The sense of the draw is turned round here: a non-zero number starts with the forward
         // attack, whereas in the two moves above it is zero that selects the first alternative.
         return t.rand(2) != 0 ? S{FA::MV_ATTACK, FA::MV_ATTACKR, FA::MV_ATTACKL}
                               : S{FA::MV_ATTACKL, FA::MV_ATTACKR, FA::MV_ATTACK};
       }},
      {Move::ATTACK_WHIRL, fixed({FA::MV_ATTACKL, FA::MV_ATTACKR, FA::MV_ATTACKL, FA::MV_ATTACKR})},
      {Move::ATTACK_MASTER, fixed({FA::MV_ATTACKL, FA::MV_ATTACKR, FA::MV_ATTACK, FA::MV_ATTACK, FA::MV_ATTACK,
                                   FA::MV_ATTACK})},
      {Move::TURN_TO_HIT, fixed({FA::MV_TURN2HIT})},
      {Move::PARRY, fixed({FA::MV_BLOCK})},
      {Move::WAIT, fixed({FA::MV_WAIT})},
      {Move::WAIT_EXT, fixed({FA::MV_WAIT})},
      {Move::WAIT_LONGER, fixed({FA::MV_WAITLONG})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.move));
    // Both rand(2) branches of the random moves show up over a few draws.
    for (int i = 0; i < 4; ++i) {
      FightAlgo f;
      f.queueId     = int32_t(r.move);
      // Evaluated once per expansion, so that one draw of the mirror stands against one draw of
      // the planner.
      const S want  = r.steps(*this);
      const auto at = f.nextFromQueue(a, b, *gs);
      // Moves with no steps, such as RUN_BACK, give MV_NULL, and the loop below then has nothing
      // to collect.
      EXPECT_EQ(at, want.empty() ? FA::MV_NULL : want[0]);
      // The move is used up by its expansion, even when it yields no step; it is not expanded a
      // second time.
      EXPECT_EQ(f.queueId, 0);
      S got;
      // Takes the steps out one by one. nextFromQueue only looks at the front, so without
      // consumeAction the loop would not end. ATTACK_MASTER fills all six slots and so also covers
      // a queue with no empty slot behind its last step.
      while (f.hasInstructions()) {
        got.push_back(f.tr[0]);
        EXPECT_EQ(f.nextFromQueue(a, b, *gs), f.tr[0]) << "a filled queue is handed out as it is";
        f.consumeAction();
      }
      EXPECT_EQ(got, want);
    }
  }
}

// Feeds two codes without an expansion three times over. Each pass uses a new FightAlgo, so the
// memory of what was already reported cannot lie in the object; it lasts across tests, which is
// why the count for 0 may be none at all.
TEST_F(FightAlgoTest, AnUnknownMoveIsReportedOnce) {
  Npc& a = character({0, 0, 0});
  Npc& b = character({60, 0, 0});
  game_kit::LogCapture log;
  for (int i = 0; i < 3; ++i)
    for (int32_t code : {13, 0}) {
      FightAlgo f;
      f.queueId = code;
      EXPECT_EQ(f.nextFromQueue(a, b, *gs), FA::MV_NULL);
      // The code is cleared although it could not be expanded, so the character is free to plan
      // anew and does not stay stuck on it.
      EXPECT_EQ(f.queueId, 0);
    }
  size_t n13 = 0, n0 = 0;
  for (const auto& l : log.lines()) {
    // The comparison gives 0 or 1, so the sum counts the lines with exactly this text.
    n13 += l.text == "unrecognized FAI instruction: 13";
    n0 += l.text == "unrecognized FAI instruction: 0";
  }
  EXPECT_EQ(n13, 1u);
  EXPECT_LE(n0, 1u) << "another test may have reported NOP before";
}

TEST_F(FightAlgoTest, QueueEditsAndPlanning) {
  Npc& a = character({0, 0, 0});
  Npc& b = character({60, 0, 0}, 180);
  a.weaponSt = WeaponState::Fist;
  FightAlgo f;
  f.tr[0] = FA::MV_ATTACKL;
  f.tr[1] = FA::MV_ATTACKR;
  f.tr[5] = FA::MV_WAIT;
  // Every step moves one slot forward and the last slot becomes empty: the step in slot 5 goes to
  // slot 4, and MV_NULL takes its place.
  f.consumeAction();
  EXPECT_EQ(f.tr[0], FA::MV_ATTACKR);
  EXPECT_EQ(f.tr[4], FA::MV_WAIT);
  EXPECT_EQ(f.tr[5], FA::MV_NULL);

  f.queueId = 6;
  // Losing the target drops the move that was chosen as well as any steps.
  f.onClearTarget();
  EXPECT_EQ(f.queueId, 0);
  EXPECT_FALSE(f.hasInstructions());

  // A step behind empty slots must go too, so all six are checked and not just the front. The hit
  // is kept in hitFlg, where the next fillQueue finds it and looks at the strafe list first.
  f.tr[3] = FA::MV_WAIT;
  f.onTakeHit();
  EXPECT_TRUE(f.hitFlg);
  for (FA::Action s : f.tr) EXPECT_EQ(s, FA::MV_NULL);

  // Without a fight-AI table there is nothing to plan.
  EXPECT_FALSE(f.fetchInstructions(a, b, *gs));
}

// Each limit is the weapon's reach plus the base of both guilds. For the one-hander that is 80 +
// 40 + 10 + 10 = 140, for the two-hander 120 + 60 + 20 = 200, and without a weapon in hand the
// blade adds nothing: 120 + 20 = 140.
TEST_F(FightAlgoTest, RangesCompareSquaredLengths) {
  // Fighter against fighter: base 10 + 10; fist 50; 1h 80 + sword; 2h 120 + sword; G adds 100.
  struct Row {
    const char* what;
    WeaponState ws;
    int32_t sword;
    float inWRange;  // the largest distance inside the weapon range
  };
  const std::vector<Row> rows = {
      {"no weapon reads as fists", WeaponState::NoWeapon, 0, 70},
      {"fists", WeaponState::Fist, 0, 70},
      {"one-hander with a 40 cm blade", WeaponState::W1H, 40, 140},
      {"two-hander with a 60 cm blade", WeaponState::W2H, 60, 200},
      {"two-hander without a weapon in hand", WeaponState::W2H, -1, 140},
      {"bow in the second edition", WeaponState::Bow, 0, 1520},
      {"crossbow in the second edition", WeaponState::CBow, 0, 1520},
      {"magic", WeaponState::Mage, 0, 3520},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& a = character({0, 0, 0});
    Npc& b = character({0, 0, 0});
    // A blade of -1 stands for no weapon in hand, so nothing is added and the two-hander is
    // measured by its base reach alone.
    if (r.sword >= 0 && (r.ws == WeaponState::W1H || r.ws == WeaponState::W2H)) {
      // A weapon of a class the script does not know: the blade length is set by hand.
      // It fits no weapon slot by its flags, so it is put in hand directly.
      Item* unknown = a.addItem(54321, 1);
      ASSERT_NE(unknown, nullptr);
      a.invent.setMelee(unknown);
      a.invent.setActive(unknown);
      ASSERT_NE(a.activeWeapon(), nullptr);
      a.activeWeapon()->hitem        = std::make_shared<skarda::IItem>();
      a.activeWeapon()->hitem->range = r.sword;
    }
    a.weaponSt = r.ws;
    // Both directions have length 1, as 0.36 + 0.64 = 1. The second one rises off the ground, so a
    // check that left out the height would measure too short a distance and let the outer position
    // pass.
    for (const Vantor::Vec3& dir : {Vantor::Vec3{1, 0, 0}, Vantor::Vec3{0, 0.6f, 0.8f}}) {
      // The limit itself is still inside; half a unit more, just below, is outside.
      b.setPosition(dir * r.inWRange);
      EXPECT_TRUE(FA::isInWRange(a, b, *gs));
      EXPECT_TRUE(FA::isInAttackRange(a, b, *gs));
      b.setPosition(dir * (r.inWRange + 0.5f));
      EXPECT_FALSE(FA::isInWRange(a, b, *gs));
    }
    // The preferred distance is the same sum, so a character that stops there is just within
    // reach. The G distance adds the guild's rangeG of 100 on top, 170 for fists.
    EXPECT_FLOAT_EQ(FA::prefferedAttackDistance(a, b, *gs), r.inWRange);
    EXPECT_FLOAT_EQ(FA::prefferedGDistance(a, b, *gs), r.inWRange + ai::fighter.rangeG);
  }

  // Close-up is three quarters of both bases; the G range takes the character's own guild.
  Npc& a = character({0, 0, 0}, 0, ai::fighter.guild);
  Npc& b = character({0, 0, 0}, 0, ai::brute.guild);
  a.weaponSt = WeaponState::Fist;
  // The bases are 10 for the fighter and 30 for the brute, so the limit is 0.75 * 40 = 30,
  // whatever weapon is held.
  b.setPosition({30, 0, 0});
  EXPECT_TRUE(FA::isInCloseupRange(a, b, *gs));
  b.setPosition({30.5f, 0, 0});
  EXPECT_FALSE(FA::isInCloseupRange(a, b, *gs));
  // With fists against the brute the G range ends at 50 + 10 + 30 + 100 = 190, and that distance
  // still counts.
  b.setPosition({190, 0, 0});
  EXPECT_TRUE(FA::isInGRange(a, b, *gs));
  b.setPosition({191, 0, 0});
  EXPECT_FALSE(FA::isInGRange(a, b, *gs));
  EXPECT_FALSE(FA::isInGRange(b, a, *gs)) << "the brute's G range is 40 cm wider than its reach only";
}

// The script may set the distance as an integer or a float; a missing constant or one of another
// type leaves the default of 180.
TEST_F(FightAlgoTest, FinishingRangeComesFromTheScript) {
  struct Row {
    const char* what;
    std::function<void(skarda_kit::ScriptBuilder&)> add;
    float range;
  };
  const std::vector<Row> rows = {
      {"absent", {}, 180},
      {"an integer", [](skarda_kit::ScriptBuilder& s) { s.int_const("NPC_ATTACK_FINISH_DISTANCE", {250}); }, 250},
      {"a float", [](skarda_kit::ScriptBuilder& s) { s.float_const("NPC_ATTACK_FINISH_DISTANCE", {90.5f}); }, 90.5f},
      {"a text", [](skarda_kit::ScriptBuilder& s) { s.string_const("NPC_ATTACK_FINISH_DISTANCE", {"9"}); }, 180},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Renews the world along with the script, so the characters of a row have to be made after
    // this call.
    makeScript(r.add);
    EXPECT_FLOAT_EQ(FA::attackFinishDistance(*gs), r.range);
    Npc& a = character({0, 0, 0});
    // The range is taken from middle to middle with no guild base added: at 250 the limit is
    // exactly 250, and 251 is already outside.
    Npc& b = character({r.range, 0, 0});
    EXPECT_TRUE(FA::isInFinishRange(a, b, *gs));
    b.setPosition({r.range + 1, 0, 0});
    EXPECT_FALSE(FA::isInFinishRange(a, b, *gs));
  }
}

// The focus angle reaches 30 degrees to either side unless a third argument replaces it, here by
// 60, and the jump-back angle reaches 90, that value included. The heading of 40 keeps the checks
// off the axes: a target at 31 stands at 71 degrees in the world and is out of focus.
TEST_F(FightAlgoTest, AnglesAroundTheHeading) {
  struct Row {
    float targetAt;  // degrees from the character's heading
    bool focus, jumpBack, within60;
  };
  const std::vector<Row> rows = {
      {0, true, true, true},      {29, true, true, true},     {-29, true, true, true},
      {31, false, true, true},    {59, false, true, true},    {61, false, true, false},
      {90, false, true, false},   {-90, false, true, false},  {91, false, false, false},
      {180, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.targetAt);
    Npc& a        = character({0, 0, 0}, 40);
    const float t = (40 + r.targetAt) * float(M_PI) / 180.f;
    Npc& b        = character({100 * std::cos(t), 0, 100 * std::sin(t)});
    // At other angles the rounding of the sine and cosine does not matter, as they lie a degree or
    // more from a limit; here it could tip the result.
    if (r.targetAt == 90 || r.targetAt == -90) {
      // Exactly beside: build the direction from the single-precision quarter turn itself.
      a.setDirection(0);
      b.setPosition({0, 0, r.targetAt > 0 ? 100.f : -100.f});
    }
    EXPECT_EQ(FA::isInFocusAngle(a, b), r.focus);
    EXPECT_EQ(FA::isInJumpBackAngle(a, b), r.jumpBack);
    EXPECT_EQ(FA::isInFocusAngle(a, b, 60), r.within60);
  }
}

// Needs no script or world, because the record consists of plain numbers.
class FightAlgoSave : public ::testing::Test {
 protected:
  // Writes an archive with a single entry, under the same name that load opens.
  static std::vector<uint8_t> archive(const std::function<void(Serialize&)>& fn) {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("f");
      fn(s);
    });
  }
  // Loads the record and checks that it took exactly 11 bytes.
  static FightAlgo load(const std::vector<uint8_t>& zip) {
    // Reads the record in its saved order: four bytes of queueId, six steps of one byte and one
    // byte for the hit, 11 in all. A further read has to fail, which shows that load left nothing
    // behind.
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setEntry("f");
    FightAlgo f;
    f.load(fin);
    uint8_t more = 0;
    EXPECT_ANY_THROW(fin.read(more)) << "the record is 11 bytes";
    return f;
  }
};

TEST_F(FightAlgoSave, RoundTripAndDamagedSteps) {
  FightAlgo f;
  f.queueId = int32_t(Move::ATTACK_FRONT);
  f.tr[0]   = FA::MV_ATTACKR;
  f.tr[1]   = FA::MV_ATTACK;
  f.tr[2]   = FA::MV_STRAFE_E;
  f.hitFlg  = true;
  const FightAlgo back = load(archive([&](Serialize& s) { f.save(s); }));
  EXPECT_EQ(back.queueId, f.queueId);
  EXPECT_EQ(std::vector<FA::Action>(back.tr, back.tr + 6), std::vector<FA::Action>(f.tr, f.tr + 6));
  EXPECT_TRUE(back.hitFlg);

  struct Row {
    const char* what;
    int32_t queueId;
    std::vector<uint8_t> steps;
    int32_t wantId;
    std::vector<uint8_t> want;
  };
  // Steps are kept up to the first one that may not be queued; that one and everything after it
  // become 0. So 4, 16, 5 loads as 4, 0, 0, and the valid 5 is lost too. A bad move code is set to
  // 0 on its own and leaves the steps as they are.
  const std::vector<Row> rows = {
      {"known steps stay", 19, {4, 5, 6, 10, 11, 15}, 19, {4, 5, 6, 10, 11, 15}},
      {"a step above 15 cuts the queue", 6, {4, 16, 5, 0, 0, 0}, 6, {4, 0, 0, 0, 0, 0}},
      {"255 at the front empties it", 6, {255, 4, 4, 4, 4, 4}, 6, {0, 0, 0, 0, 0, 0}},
      {"MV_MOVEG is never queued", 6, {4, 4, 1, 4, 0, 0}, 6, {4, 4, 0, 0, 0, 0}},
      {"MV_TURNG is never queued", 6, {14, 4, 0, 0, 0, 0}, 6, {0, 0, 0, 0, 0, 0}},
      {"an unknown move code reads as none", 12, {4, 0, 0, 0, 0, 0}, 0, {4, 0, 0, 0, 0, 0}},
      {"a negative move code reads as none", -1, {0, 0, 0, 0, 0, 0}, 0, {0, 0, 0, 0, 0, 0}},
      {"the last move code stays", 24, {0, 0, 0, 0, 0, 0}, 24, {0, 0, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Writes the bytes by hand instead of through save, since damaged values are wanted. The order
    // and widths must match what load reads.
    const FightAlgo got = load(archive([&](Serialize& s) {
      s.write(r.queueId);
      for (uint8_t v : r.steps) s.write(v);
      s.write(uint8_t(0));
    }));
    EXPECT_EQ(got.queueId, r.wantId);
    std::vector<uint8_t> steps;
    for (FA::Action a : got.tr) steps.push_back(uint8_t(a));
    EXPECT_EQ(steps, r.want);
  }
}

}  // namespace
