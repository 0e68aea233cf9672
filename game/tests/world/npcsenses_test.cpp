/*
 * Tests what a character can see, smell and hear, whom a spell may target, when a dialogue starts,
 * and the debug drawing of boxes and sight lines. Positions are chosen around a character at the
 * origin, and level physics is either absent or made of crates that block rays. Most tests run a
 * table of rows, placing new characters for each row and replacing the physics when a row needs
 * it. The script and world are built by start(), which can run again in the middle of a test when
 * the edition changes.
 */
#include "../shell/gamescriptfixture.h"
#include "dbgdrawing.h"

#include "physics/dynamicworld.h"
#include "utils/dbgpainter.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/world/aistage.h>
#include <game_kit/world/characterscript.h>
#include <game_kit/world/characterstage.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Vec3 = Vantor::Vec3;
namespace ai = game_kit::ai;

constexpr int32_t SEE = SENSE_SEE, HEAR = SENSE_HEAR, SMELL = SENSE_SMELL;

// Characters of the kit's character script, bound to their script records, in a level without
// physics until a test puts crates in the way.
class NpcSenses : public gamescriptfixture::GameScriptFixture {
 protected:
  void SetUp() override {
    GameScriptFixture::SetUp();
    start();
  }
  void TearDown() override {
    world.reset();
    gs.reset();
    GameScriptFixture::TearDown();
  }
  // Safe to call again: it first drops the old world, which points at the old script, then the
  // script, and builds both anew. References to characters or items taken before the call are dead
  // afterwards.
  void start() {
    world.reset();
    gs.reset();
    skarda_kit::ScriptBuilder s = game_kit::characterScript({{"NPC_A", 1}, {"NPC_B", 1}});
    ai::addState(s, "ZS_HEARD");
    s.instance("ITEM_STONE", "C_ITEM", "ITEM_STONE");
    // The stone's constructor returns at once, so the item keeps its default fields.
    s.code().label("ITEM_STONE").op(skarda::DaedalusOpcode::RSR);
    gs    = bind(s);
    world = std::make_unique<World>("SENSES.ZEN");
    world->setScript(gs.get());
  }
  // A character at `at` facing `heading` degrees, sensing within 1000 cm with all senses.
  Npc& character(const Vec3& at, float heading = 0) {
    const size_t idx = gs->findSymbolIndex("NPC_A");
    Npc& n           = *world->addNpc(idx, at);
    n.hnpc           = std::make_shared<skarda::INpc>();
    // The script's constructor fills the record first; the senses and range are written after it
    // so that it can't overwrite them.
    gs->initializeInstanceNpc(n.hnpc, idx);
    n.hnpc->user_ptr     = &n;
    n.hnpc->senses       = SEE | HEAR | SMELL;
    n.hnpc->senses_range = 1000;
    n.setDirection(heading);
    return n;
  }
  // A point `deg` degrees off the heading 0 of a character at the origin, at 500 cm.
  static Vec3 off(float deg) {
    // The angle turns from +x towards +z: off(0) is {500, 0, 0} and off(90) is about {0, 0, 500}.
    // This matches setDirection, so a heading of 90 looks at off(90).
    const float r = deg * float(M_PI) / 180.f;
    return {500.f * std::cos(r), 0, 500.f * std::sin(r)};
  }
  int var(const std::string& name) { return gs->findSymbol(name)->get_int(0); }
  // Stone crates of that size over those points, as the level's physics: a crate hides what
  // stands in it, and everything outside from one who stands in it.
  void crates(const std::vector<Vec3>& at, float size = 100) {
    // Each call replaces the whole physics, so crates from an earlier call are gone, not added to.
    world->setPhysic(std::make_unique<DynamicWorld>(*world, game_kit::stage::crates(at, size)));
  }

  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> world;
};

TEST_F(NpcSenses, SensingACharacter) {
  struct Row {
    const char* what;
    int32_t senses;
    Vec3 other;
    bool freeLos, blocked;
    int32_t want;
  };
  // The answer is a mask of the senses that reach the other, limited to those the character has.
  // Behind a wall SEE | SMELL shrinks to SMELL. Range comes before everything: at 1001 cm not even
  // smell is left.
  const Row rows[] = {
      {"in plain view", SEE | SMELL, off(0), false, false, SEE | SMELL},
      {"without sight, never seen even in plain view", SMELL | HEAR, off(0), false, false, SMELL},
      {"nothing but sight, behind a wall", SEE, off(0), false, true, 0},
      {"smell passes walls", SEE | SMELL, off(0), false, true, SMELL},
      {"70 degrees off the view", SEE, off(70), false, false, SEE},
      {"90 degrees off the view", SEE, off(90), false, false, 0},
      {"behind, with a free view", SEE, off(180), true, false, SEE},
      {"beyond the range, even by smell", SEE | SMELL, {1001, 0, 0}, true, false, 0},
      {"hearing is not a sense of characters", HEAR, off(0), false, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& self  = character({});
    Npc& other = character(r.other);
    self.hnpc->senses = r.senses;
    // Removes the crates of the previous row, which would otherwise still hide this one.
    world->setPhysic(nullptr);
    if (r.blocked) crates({r.other});
    EXPECT_EQ(self.canSenseNpc(other, r.freeLos, 0), r.want);
  }

  // A noisy point is heard as well; the range and the extra range still count. The character
  // stands in a crate that hides everything.
  Npc& self = character({});
  crates({self.position()}, 400);
  // The crate around the character takes sight away, which leaves hearing and smell to be told
  // apart: dropping the noise flag removes HEAR alone.
  EXPECT_EQ(self.canSenseNpc(off(0), false, true, 0), HEAR | SMELL);
  EXPECT_EQ(self.canSenseNpc(off(0), false, false, 0), SMELL);
  EXPECT_EQ(self.canSenseNpc(Vec3{1100, 0, 0}, false, true, 0), 0);
  // The extra range is added to the character's own: 1100 is beyond 1000 but within 1000 + 200.
  EXPECT_EQ(self.canSenseNpc(Vec3{1100, 0, 0}, false, true, 200), HEAR | SMELL);
}

TEST_F(NpcSenses, TheViewTestAndItsOverride) {
  // A point theta degrees off the view passes when theta <= 180 - the override (80 without one).
  struct Row {
    float theta, override_;
    bool passes;
  };
  // An override of -1 means none. With 60 the limit is 120, so 110 passes and 125 fails; with 150
  // it is 30, so 29 passes and 40 fails. Two values stand apart: 0 keeps the usual 80, so 85
  // fails, and 180 lets even 170 through.
  const Row rows[] = {
      {0, -1, true},   {79, -1, true},  {81, -1, false}, {-79, -1, true}, {170, -1, false}, {110, 60, true},
      {125, 60, false}, {29, 150, true}, {40, 150, false}, {170, 180, true}, {45, 0, true},  {85, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.theta) + " off, override " + std::to_string(r.override_));
    Npc& self = character({});
    // Lifts the point by 180 cm to the eye height of a character without a model, so only the
    // sideways angle decides.
    EXPECT_EQ(self.canRayHitPoint(off(r.theta) + Vec3{0, 180, 0}, r.override_, 0), r.passes);
  }
  // The view follows the heading; the range and the free ray come before and after it.
  Npc& turned = character({}, 90);
  // Turned to 90, the point at 90 is straight ahead, while the one at 0 is 90 degrees aside and
  // beyond the limit of 80.
  EXPECT_TRUE(turned.canRayHitPoint(off(90), false, 0));
  EXPECT_FALSE(turned.canRayHitPoint(off(0), false, 0));
  EXPECT_FALSE(turned.canRayHitPoint(Vec3{0, 0, 1001}, true, 0));
  // Five extra centimetres make the range 1005, enough for a point at 1001.
  EXPECT_TRUE(turned.canRayHitPoint(Vec3{0, 0, 1001}, true, 5));
  // A free view lifts the angle limit only; the ray still has to arrive, and the crate stops it.
  crates({off(90)});
  EXPECT_FALSE(turned.canRayHitPoint(off(90), true, 0));
}

// With a model the view comes from the model's root bone: a character wearing the kit's model sees
// within 80 degrees of the heading it is turned to, and no farther.
TEST_F(NpcSenses, AModelSeesAlongTheHeading) {
  const game_kit::PoseModel m(game_kit::loopAnims({"S_RUN"}),
                              game_kit::namedHierarchy(game_kit::characterNodes()), "HUMANS");
  struct Row {
    float heading, toOther;
    bool seen;
  };
  // Pairs across the half turn check that the difference wraps: -120 and 150 lie 270 apart one
  // way, so 90 the other, and that is not seen. Heading 45 sees 100 (55 off) but not -40 (85 off).
  const Row rows[] = {{0, 0, true},     {0, 90, false},    {90, 90, true},   {90, 0, false},
                      {180, 180, true}, {180, -90, false}, {-90, -90, true}, {-90, 180, false},
                      {45, 100, true},  {45, -40, false},  {-120, -50, true}, {-120, 150, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.heading) + " looking, the other at " + std::to_string(r.toOther));
    Npc& self = character({}, r.heading);
    self.setVisual(m.skeleton());
    // Works out the pose before the view is asked for, since the direction is read from a bone.
    self.updateAnimation(0, true);
    Npc& other = character(off(r.toOther));
    EXPECT_EQ(self.canSeeNpc(other, false), r.seen);
  }
}

TEST_F(NpcSenses, SeeingTheHeadWhenTheBodyIsHidden) {
  game_kit::PoseModel m(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy({"BIP01", "BIP01 HEAD"}),
                        "HUMANS");
  Npc& self  = character({});
  Npc& other = character({400, 0, 0});
  // Noted before the model is put on; the later assertion needs it to show that the centre hasn't
  // moved out of the crate.
  const Vec3 body = other.collosionCenter();
  // A crate low enough to leave the model's head in view.
  crates({body}, 20);
  EXPECT_FALSE(self.canSeeNpc(other, false)) << "no model: no head to see";
  other.setVisual(m.skeleton());
  other.updateAnimation(0, true);
  // These two checks guard the result below: the body must still be hidden and the head above the
  // crate, or seeing the other would prove nothing about the head.
  ASSERT_EQ(other.collosionCenter(), body);
  ASSERT_GT(other.mapHeadBone().y, 20) << "the head above the crate";
  EXPECT_TRUE(self.canSeeNpc(other, false)) << "the head shows";
  // Now the crate encloses the watcher instead, so neither body nor head can be reached, even with
  // a free view.
  crates({self.position()}, 400);
  EXPECT_FALSE(self.canSeeNpc(other, true));
}

TEST_F(NpcSenses, SeeingAnItemFromTheEye) {
  // The eye of a character without a model stands 180 cm above its feet.
  struct Row {
    const char* what;
    Vec3 at;
    bool freeLos, blocked, seen;
  };
  // The range is measured from the eye: an item 990 cm away on the ground is about 1006 cm from an
  // eye 180 cm up, which is more than 1000.
  const Row rows[] = {
      {"ahead", {500, 0, 0}, false, false, true},
      {"behind", {-500, 0, 0}, false, false, false},
      {"behind, with a free view", {-500, 0, 0}, true, false, true},
      {"within the range of the feet, beyond that of the eye", {990, 0, 0}, true, false, false},
      {"hidden", {500, 0, 0}, false, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& self  = character({});
    Item* item = world->addItem(gs->findSymbolIndex("ITEM_STONE"), r.at);
    ASSERT_NE(item, nullptr);
    world->setPhysic(nullptr);
    if (r.blocked) crates({r.at});
    EXPECT_EQ(self.canSeeItem(*item, r.freeLos), r.seen);
  }
}

TEST_F(NpcSenses, SpellTargetsByGuild) {
  struct Row {
    int32_t type, guild, trueGuild;
    bool q2, q1;
  };
  // The last two columns are the results expected in Q2 and in Q1. For orcs, Q2 takes guild 59 but
  // not 58, while Q1 takes 58 but not 37. The true guild counts too: guild 1 with true guild 40 is
  // an orc target in Q1 only. The last row joins two types in one mask.
  const Row rows[] = {
      {TARGET_TYPE_ALL, 60, 0, true, true},      {TARGET_TYPE_NPCS, 60, 0, true, true},
      {TARGET_TYPE_HUMANS, 15, 0, true, true},   {TARGET_TYPE_HUMANS, 16, 0, false, false},
      {TARGET_TYPE_HUMANS, 3, 60, true, true},   {TARGET_TYPE_ORCS, 59, 0, true, true},
      {TARGET_TYPE_ORCS, 58, 0, false, true},    {TARGET_TYPE_ORCS, 37, 0, false, false},
      {TARGET_TYPE_ORCS, 1, 40, false, true},    {TARGET_TYPE_UNDEAD, 20, 0, true, false},
      {TARGET_TYPE_UNDEAD, 21, 0, true, false},  {TARGET_TYPE_UNDEAD, 30, 0, false, true},
      {TARGET_TYPE_UNDEAD, 31, 0, true, true},   {TARGET_TYPE_UNDEAD, 34, 0, true, false},
      {TARGET_TYPE_UNDEAD, 35, 0, false, false}, {TARGET_TYPE_UNDEAD, 37, 0, true, false},
      {TARGET_TYPE_UNDEAD, 1, 32, true, true},   {TARGET_TYPE_ITEMS, 1, 0, false, false},
      {TARGET_TYPE_ORCS | TARGET_TYPE_UNDEAD, 33, 0, true, false},
  };
  // Q2 has to come first: the loop switches to the first edition and never back. The switch is
  // followed by start() so that script and world are built under the new edition.
  for (bool q2 : {true, false}) {
    if (!q2) {
      firstEdition();
      start();
    }
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(q2 ? "Q2" : "Q1") + " type " + std::to_string(r.type) + " guild " +
                   std::to_string(r.guild) + "/" + std::to_string(r.trueGuild));
      Npc& n        = character({});
      n.hnpc->guild = r.guild;
      n.setTrueGuild(r.trueGuild);
      EXPECT_EQ(n.isTargetableBySpell(r.type), q2 ? r.q2 : r.q1);
    }
  }
}

TEST_F(NpcSenses, StartingADialogue) {
  Npc& n      = character({});
  Npc& player = character({100, 0, 0});
  player.setProcessPolicy(NpcProcessPolicy::Player);
  // Without a handler for the talk perception nothing may change, not even the character's other.
  n.startDialog(player);
  EXPECT_EQ(n.other(), nullptr) << "no talk handler: nothing delivered";

  n.setPerceptionEnable(PERC_ASSESSTALK, gs->findSymbolIndex("ZS_HEARD"));
  struct Row {
    const char* what;
    std::function<void(Npc& self, Npc& pl)> setup;
    bool delivered;
  };
  // Each row changes a new player, so a state such as being down doesn't carry over. Distance
  // isn't a reason to refuse: a player 900 m away is still delivered.
  const std::vector<Row> rows = {
      {"the player stands by", {}, true},
      {"the player is down", [](Npc&, Npc& p) { p.down = true; }, false},
      {"the player is in the air", [](Npc&, Npc& p) { p.mvAlgo.setState(MoveAlgo::InAir); }, false},
      {"far away: distance 0 all the same", [](Npc&, Npc& p) { p.setPosition({90'000, 0, 0}); }, true},
  };
  int heard = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Npc& pl = character({100, 0, 0});
    pl.setProcessPolicy(NpcProcessPolicy::Player);
    // Cleared for every row; otherwise a refused row would still show the player of the last
    // delivered one.
    n.setOther(nullptr);
    // The first row has no setup, and calling an empty std::function throws.
    if (r.setup) r.setup(n, pl);
    n.startDialog(pl);
    // The script counter keeps growing, so the expected value is a running total: 1, 1, 1, 2.
    heard += r.delivered ? 1 : 0;
    EXPECT_EQ(var("ZS_HEARD_RUNS"), heard);
    EXPECT_EQ(n.other(), r.delivered ? &pl : nullptr);
  }
  n.startDialog(n);
  EXPECT_EQ(var("ZS_HEARD_RUNS"), heard) << "never with itself";
}

TEST_F(NpcSenses, DebugDrawingColours) {
  using dbgdrawing::Rgb;
  // Reduces a drawing to the set of colours used, so the checks don't depend on the number or
  // order of lines.
  auto draw = [](const std::function<void(DbgPainter&)>& fn) { return dbgdrawing::draw(fn).colourSet(); };
  const Rgb green{0, 1, 0}, blue{0, 0, 1}, white{1, 1, 1}, yellow{1, 1, 0}, orange{1, 0.5f, 0}, red{1, 0, 0};

  Npc& n = character({0, 0, 500}, 90);
  EXPECT_EQ(draw([&](DbgPainter& d) { n.drawVobBox(d); }), (std::set<Rgb>{green, blue, white, yellow, orange}));

  game_kit::PoseModel m(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy({"BIP01", "BIP01 HEAD"}),
                        "HUMANS");
  n.setVisual(m.skeleton());
  n.updateAnimation(0, true);
  // Red isn't among the five colours drawn without a model, so finding it shows that the model
  // added something.
  EXPECT_EQ(draw([&](DbgPainter& d) { n.drawVobBox(d); }).count(red), 1u) << "the model's collision box";

  // Heading 90 looks along +z, straight at the other 300 cm away. The angle is the same in both
  // drawings, so the crate alone turns the line from green to red.
  Npc& looking = character({0, 0, 500}, 90);
  Npc& seen    = character({0, 0, 800});
  EXPECT_EQ(draw([&](DbgPainter& d) { looking.drawVobRay(d, seen); }), (std::set<Rgb>{green}));
  crates({seen.position()});
  EXPECT_EQ(draw([&](DbgPainter& d) { looking.drawVobRay(d, seen); }), (std::set<Rgb>{red}));
}

}  // namespace
