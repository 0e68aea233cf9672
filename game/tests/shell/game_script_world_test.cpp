// The script's world externals over a level made in code: spawning and removing, the clock,
// effects, guild attitudes, free points, mob routines, detection and trigger messages.
#include "gamescriptfixture.h"

#include "graphics/effect.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/visualfx.h"
#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/physics/scenes.h>
#include <game_kit/scriptimages.h>
#include <game_kit/world/waynets.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda_kit/addon_classes.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

// World time counts on through the days: time % dayMs is the time of day and time / dayMs the
// day's number.
constexpr gtime hourMs = 3600000, minuteMs = 60000, dayMs = 86400000;

// Characters NPC_1 to NPC_5 and items IT_APPLE, IT_SWORD; a level whose net has "WP_A" and
// "WP_B" and free points "FP_A_1", "FP_A_2"; four guilds; the effect "SPELLFX_SPARK".
class GameScriptWorld : public gamescriptfixture::GameScriptFixture {
 protected:
  // Builds two scripts: the game script that is bound to gs, and a separate effect script written
  // to the data folder before setupGlobalScripts runs. The world is made last, since it needs the
  // bound script.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    // Sets the size of the guild table: 4 guilds give 16 attitudes, with valid guild numbers 0 to
    // 3.
    s.int_const("GIL_MAX", {4});
    for (const char* fn : {"ZS_SIT"}) {
      s.function(fn);
      s.code().label(fn).op(Op::RSR);
    }
    // A function with an effect, to see that no number of a non-instance runs as an initialiser.
    s.int_var("MARKED");
    s.function("MARK");
    // Sets MARKED to 1 when run. The spawn test passes this function's number as a character
    // instance and checks that MARKED is still 0.
    s.code().label("MARK").pushi(1).pushv("MARKED").op(Op::MOVI).op(Op::RSR);
    for (const char* it : {"IT_APPLE", "IT_SWORD"}) {
      s.instance(it, "C_ITEM", it);
      // Item initialisers do nothing here; the flags that detection looks at are set afterwards by
      // item().
      s.code().label(it).op(Op::RSR);
    }
    for (int id = 1; id <= 5; ++id) {
      const std::string name = "NPC_" + std::to_string(id);
      s.instance(name, "C_NPC", name);
      s.code().label(name).op(Op::RSR);
    }
    skarda_kit::ScriptBuilder vfx;
    skarda_kit::declare_all_addon_classes(vfx);
    vfx.instance("SPELLFX_SPARK", "CFX_BASE", "SPELLFX_SPARK");
    vfx.code().label("SPELLFX_SPARK").op(Op::RSR);
    // A cast key, so a started effect shows which of its keys it runs.
    vfx.instance("SPELLFX_SPARK_KEY_CAST", "C_PARTICLEFXEMITKEY", "SPELLFX_SPARK_KEY_CAST");
    vfx.code().label("SPELLFX_SPARK_KEY_CAST").op(Op::RSR);
    game_kit::addSideScripts(folder, "VisualFx.dat");
    put("_work/Data/Scripts/_compiled/VisualFx.dat", vfx.build());

    gs = bind(s);
    morrak->setupGlobalScripts();
    auto w = std::make_unique<World>("WLD.ZEN");
    // Two points 500 units apart, joined by an edge given as indices into the point list. Spawning
    // at "WP_B" must therefore place things at x = 500.
    w->setWayNet(WorldKit::makeNet({{"WP_A", 0, 0, 0}, {"WP_B", 500, 0, 0}}, {{0, 1}}));
    // Both free points lie close to the origin, where the tests put their searching character, and
    // both match the name "FP_A".
    w->addFreePoint({40, 0, 0}, {}, "FP_A_1");
    w->addFreePoint({60, 0, 0}, {}, "FP_A_2");
    w->setScript(gs.get());
    session.setWorld(std::move(w));
  }

  World& world() { return *session.world(); }
  size_t sym(const std::string& name) { return gs->findSymbolIndex(name); }

  // The record needs user_ptr to lead back to its character. The senses range of 1000 is set after
  // the initialiser has run and is the limit the detection tests count on: 300 is inside, 1500 is
  // not.
  Npc& spawn(int id, Vantor::Vec3 at) {
    Npc* n  = world().addNpc(sym("NPC_" + std::to_string(id)), at);
    n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, sym("NPC_" + std::to_string(id)));
    n->hnpc->user_ptr     = n;
    n->hnpc->senses_range = 1000;
    return *n;
  }
  // Works like spawn(): place the object, run the initialiser on a new record, link the record
  // back. The flags are written last, so the caller's value is the one that stands.
  Item& item(const std::string& cls, Vantor::Vec3 at, int32_t flags) {
    Item* it  = world().addItem(sym(cls), at);
    it->hitem = std::make_shared<skarda::IItem>();
    gs->initializeInstanceItem(it->hitem, sym(cls));
    it->hitem->user_ptr  = it;
    it->hitem->main_flag = flags;
    return *it;
  }

  // Keeps the pointer and reads the record only when the argument is pushed, so the character has
  // to be alive at the time of the call. Null stands for a call without character.
  static Arg npcArg(const Npc* n) {
    return [n](skarda::DaedalusVm& vm) { vm.push_instance(n != nullptr ? n->hnpc : nullptr); };
  }
  static Arg inst(std::shared_ptr<skarda::DaedalusInstance> h) {
    return [h](skarda::DaedalusVm& vm) { vm.push_instance(h); };
  }
  std::optional<int> run(const std::string& name, const std::vector<Arg>& args) { return runExternal(*gs, name, args); }
  // The script's OTHER symbol, through which the character detection externals hand back whom they
  // found; ITEM below plays the same part for items.
  std::shared_ptr<skarda::DaedalusInstance> other() { return gs->getVm().global_other()->get_instance(); }
  std::shared_ptr<skarda::DaedalusInstance> itemSym() { return gs->getVm().global_item()->get_instance(); }

  std::unique_ptr<GameScript> gs;
};

// One world serves all rows, and each row's counts include what earlier rows did, so rows cannot
// be reordered or dropped without changing the numbers after them.
TEST_F(GameScriptWorld, EachExternalWithValidAndInvalidArguments) {
  Npc& a = spawn(1, {0, 0, 0});
  Npc& b = spawn(2, {300, 0, 0});
  // Two characters stand in the world now, so this is also the id that the next spawned one gets.
  const size_t npcs0 = world().npcCount();

  struct Row {
    const char* what;
    const char* ext;
    std::vector<Arg> args;
    // Externals that return nothing give nullopt, which is not the same as returning 0.
    std::optional<int> result;
    std::function<void()> check;
  };
  const std::vector<Row> rows = {
      {"spawn at a point", "wld_insertnpc", {i(int(sym("NPC_3"))), s("WP_B")}, std::nullopt,
       [&] {
         // The row uses ASSERT because the lookup by id below is only valid when the character was
         // really added. It leaves just this lambda; the other rows still run.
         ASSERT_EQ(world().npcCount(), npcs0 + 1);
         Npc* n = world().npcById(npcs0);
         EXPECT_EQ(n->instanceSymbol(), sym("NPC_3"));
         EXPECT_EQ(n->position(), (Vantor::Vec3{500, 0, 0}));
         ASSERT_NE(n->hnpc, nullptr) << "a spawned character gets its script record";
         EXPECT_EQ(n->hnpc->user_ptr, n);
       }},
      {"spawn of instance 0", "wld_insertnpc", {i(0), s("WP_B")}, std::nullopt,
       [&] { EXPECT_EQ(world().npcCount(), npcs0 + 1); }},
      {"spawn of a negative instance", "wld_insertnpc", {i(-4), s("WP_B")}, std::nullopt,
       [&] { EXPECT_EQ(world().npcCount(), npcs0 + 1); }},
      {"spawn of a function's number", "wld_insertnpc", {i(int(sym("MARK"))), s("WP_A")}, std::nullopt,
       [&] {
         // A function's number still yields a character, raising the count to npcs0 + 2, but the
         // function itself must not be run as its initialiser.
         EXPECT_EQ(world().npcCount(), npcs0 + 2);
         EXPECT_EQ(gs->findSymbol("MARKED")->get_int(0), 0) << "the function did not run";
       }},
      {"removal", "wld_removenpc", {i(int(sym("NPC_2")))}, std::nullopt,
       [&] {
         // One of the two added characters is offset by the removal of b. Only b's address is used
         // in the next check; the world no longer knows it and answers with the largest uint32_t.
         EXPECT_EQ(world().npcCount(), npcs0 + 1);
         EXPECT_EQ(world().npcId(&b), uint32_t(-1));
       }},
      {"removal of an instance without character", "wld_removenpc", {i(int(sym("NPC_5")))}, std::nullopt,
       [&] { EXPECT_EQ(world().npcCount(), npcs0 + 1); }},
      {"removal of -1", "wld_removenpc", {i(-1)}, std::nullopt, [&] { EXPECT_EQ(world().npcCount(), npcs0 + 1); }},
      {"item at a point", "wld_insertitem", {i(int(sym("IT_APPLE"))), s("WP_B")}, std::nullopt,
       [&] {
         // The first item of the world, so the rows below expect the count to stay 1 for instance
         // 0 and for an empty point name.
         ASSERT_EQ(world().objects().itmCount(), 1u);
         EXPECT_EQ(world().itmById(0)->clsId(), sym("IT_APPLE"));
         EXPECT_EQ(world().itmById(0)->position(), (Vantor::Vec3{500, 0, 0}));
       }},
      {"item of instance 0", "wld_insertitem", {i(0), s("WP_B")}, std::nullopt,
       [&] { EXPECT_EQ(world().objects().itmCount(), 1u); }},
      {"item without point", "wld_insertitem", {i(int(sym("IT_APPLE"))), s("")}, std::nullopt,
       [&] { EXPECT_EQ(world().objects().itmCount(), 1u); }},
      {"clock to the next 10:30", "wld_settime", {i(10), i(30)}, std::nullopt,
       [&] { EXPECT_EQ(world().time() % dayMs, 10 * hourMs + 30 * minuteMs); }},
      {"mob routine", "wld_setmobroutine", {i(6), i(30), s("BENCH"), i(1)}, std::nullopt,
       [&] {
         const auto& r = world().objects().mobRoutines();
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0].scheme, "BENCH");
         ASSERT_EQ(r[0].routines.size(), 1u);
         // Stored as time of day: 6:30 is 6 * 3600000 + 30 * 60000 = 23400000.
         EXPECT_EQ(r[0].routines[0].time, 6 * hourMs + 30 * minuteMs);
         EXPECT_EQ(r[0].routines[0].state, 1);
       }},
      {"free point near the character", "wld_isfpavailable", {npcArg(&a), s("FP_A")}, 1, {}},
      {"free point of another name", "wld_isfpavailable", {npcArg(&a), s("FP_NONE")}, 0, {}},
      {"free point without character", "wld_isfpavailable", {npcArg(nullptr), s("FP_A")}, 0, {}},
      {"next free point", "wld_isnextfpavailable", {npcArg(&a), s("FP_A")}, 1, {}},
      {"next free point without character", "wld_isnextfpavailable", {npcArg(nullptr), s("FP_A")}, 0, {}},
      {"portal guild without player", "wld_getplayerportalguild", {}, 0, {}},
      {"former portal guild without player", "wld_getformerplayerportalguild", {}, 0, {}},
      {"mob state without character", "wld_getmobstate", {npcArg(nullptr), s("BENCH")}, -1, {}},
      {"mob without character", "wld_ismobavailable", {npcArg(nullptr), s("BENCH")}, 0, {}},
      {"mob of the scheme near the character", "wld_ismobavailable", {npcArg(&a), s("BENCH")}, 1, {}},
      {"mob of another scheme", "wld_ismobavailable", {npcArg(&a), s("STOVE")}, 0, {}},
      {"mob of the scheme beyond ten metres", "wld_ismobavailable", {npcArg(&a), s("FORGE")}, 0, {}},
      {"state of the mob near", "wld_getmobstate", {npcArg(&a), s("BENCH")}, 2, {}},
      {"a state below zero reads as 0", "wld_getmobstate", {npcArg(&a), s("CAULDRON")}, 0, {}},
      {"state without a mob of the scheme", "wld_getmobstate", {npcArg(&a), s("STOVE")}, -1, {}},
      {"trigger", "wld_sendtrigger", {s("GATE")}, std::nullopt,
       [&] {
         const auto& q = world().objects().queuedEvents();
         ASSERT_EQ(q.size(), 1u);
         EXPECT_EQ(q[0].target, "GATE");
         EXPECT_EQ(q[0].emitter, "");
         // The message carries the tick count at which it was sent, here the 777 set before the
         // loop. The world is not ticked in this test, so messages stay queued and can be counted.
         EXPECT_EQ(q[0].timeBarrier, 777u);
         EXPECT_EQ(q[0].type, TriggerEvent::T_Trigger);
       }},
      {"trigger without name", "wld_sendtrigger", {s("")}, std::nullopt,
       [&] { EXPECT_EQ(world().objects().queuedEvents().size(), 1u); }},
      {"untrigger", "wld_senduntrigger", {s("GATE")}, std::nullopt,
       [&] {
         const auto& q = world().objects().queuedEvents();
         // The trigger from the earlier row is still at index 0, so the untrigger is found at
         // index 1.
         ASSERT_EQ(q.size(), 2u);
         EXPECT_EQ(q[1].type, TriggerEvent::T_Untrigger);
       }},
      {"untrigger without name", "wld_senduntrigger", {s("")}, std::nullopt,
       [&] { EXPECT_EQ(world().objects().queuedEvents().size(), 2u); }},
  };
  // Objects whose models name their schemes.
  std::vector<std::unique_ptr<game_kit::PoseModel>> models;
  // Declared after the models so that it is destroyed before them: each object shows a skeleton
  // that its model owns.
  std::vector<std::unique_ptr<Interactive>> mobs;
  // The bench is 200 units away and the cauldron 300, both within reach; the forge at 1200 is past
  // the ten metres, which are 1000 units. The cauldron's -1 must read as 0, because -1 is the
  // answer for "no such mob".
  for (const auto& [scheme, at, state] : {std::tuple{"BENCH", Vantor::Vec3{200, 0, 0}, 2},
                                          std::tuple{"CAULDRON", Vantor::Vec3{0, 0, 300}, -1},
                                          std::tuple{"FORGE", Vantor::Vec3{1200, 0, 0}, 1}}) {
    // The scheme goes in as the model's name, and the mob externals find the object by it.
    models.push_back(std::make_unique<game_kit::PoseModel>(std::vector<game_kit::AnimSpec>{},
                                                           game_kit::namedHierarchy({"BIP01"}), scheme));
    auto m = std::make_unique<Interactive>();
    m->setVisual(models.back()->skeleton());
    m->state = state;
    m->setPosition(at);
    // The world gets only the address; the object itself stays owned by the list above.
    world().addInteractive(m.get());
    mobs.push_back(std::move(m));
  }
  world().setTickCount(777);
  // Day 2 at 11:00, so the 10:30 asked for by the clock row has already passed on this day. That
  // row compares the time of day alone.
  world().setTime(2 * dayMs + 11 * hourMs);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(run(r.ext, r.args), r.result);
    if (r.check) r.check();
  }
  // The world must let go of these addresses before the list that owns the objects is destroyed at
  // the end of the test.
  for (const auto& m : mobs) world().removeInteractive(m.get());

  // The day changes exactly at midnight: 86399999 is still day 0, and three days and five hours is
  // day 3, with the rest dropped.
  for (const gtime t : {gtime(0), dayMs - 1, 3 * dayMs + 5 * hourMs}) {
    world().setTime(t);
    EXPECT_EQ(run("wld_getday", {}), int(t / dayMs));
  }
}

TEST_F(GameScriptWorld, TimeSpansOnWholeMinutes) {
  struct Case {
    gtime now;
    int h1, m1, h2, m2;
    bool inside;
  };
  // The start minute belongs to the span and the end minute does not. A start later than the end
  // runs over midnight, and equal ends make an empty span. Times are cut to whole minutes:
  // 21:59:59.999 is minute 1319, one before the start at 1320, and 5:59:59.999 is minute 359,
  // still before the end at 360.
  const Case cases[] = {
      {23 * hourMs + 30 * minuteMs, 22, 0, 6, 0, true},
      {5 * hourMs + 59 * minuteMs + 59999, 22, 0, 6, 0, true},
      {6 * hourMs, 22, 0, 6, 0, false},
      {22 * hourMs, 22, 0, 6, 0, true},
      {21 * hourMs + 59 * minuteMs + 59999, 22, 0, 6, 0, false},  // still the minute before
      {12 * hourMs, 22, 0, 6, 0, false},
      {8 * hourMs, 8, 0, 8, 0, false},
      {20 * hourMs, 8, 0, 8, 0, false},
      {8 * hourMs + 59 * minuteMs + 30000, 8, 0, 9, 0, true},
      {9 * hourMs, 8, 0, 9, 0, false},
      {4 * dayMs + 23 * hourMs + 30 * minuteMs, 22, 0, 6, 0, true},  // on a later day
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << " in " << c.h1 << ":" << c.m1 << "-" << c.h2 << ":" << c.m2);
    // The whole time is set, days included; the last case shows that only the time of day counts.
    world().setTime(c.now);
    EXPECT_EQ(run("wld_istime", {i(c.h1), i(c.m1), i(c.h2), i(c.m2)}), int(c.inside));
  }
}

TEST_F(GameScriptWorld, GuildAttitudesOneDirectionInsideTheTable) {
  ASSERT_EQ(gs->guildCount(), 4u);
  // The attitude is the middle argument: guild 1 gets attitude 3 towards guild 2.
  EXPECT_EQ(run("wld_setguildattitude", {i(1), i(3), i(2)}), std::nullopt);
  EXPECT_EQ(run("wld_getguildattitude", {i(1), i(2)}), 3);
  EXPECT_EQ(run("wld_getguildattitude", {i(2), i(1)}), 0) << "the other direction stays";
  // The table is flat, one row of four for each guild that holds the attitude, so 1 towards 2 sits
  // at index 1 * 4 + 2 = 6.
  EXPECT_EQ(gs->guildAttitudes()[1 * 4 + 2], 3);

  const std::vector<int> before = gs->guildAttitudes();
  // Each number has to be checked by itself, not just the combined index: 0 towards 4 would come
  // out as index 4, which is the valid place of 1 towards 0.
  const int outside[][2] = {{-1, 0}, {0, -1}, {4, 0}, {0, 4}, {1 << 20, 1 << 20}};
  for (const auto& g : outside) {
    SCOPED_TRACE(testing::Message() << g[0] << "," << g[1]);
    run("wld_setguildattitude", {i(g[0]), i(2), i(g[1])});
    // Compares the whole table with the copy taken before, so a write that landed in some other
    // guild's place would show as well.
    EXPECT_EQ(gs->guildAttitudes(), before);
    EXPECT_EQ(run("wld_getguildattitude", {i(g[0]), i(g[1])}), 0);
  }
}

// The distances from the searcher are hero 100, dead 150, b and tie 300, far 1500. Each filter
// takes away the nearer ones until the expected character is the nearest left.
TEST_F(GameScriptWorld, DetectionFindsTheNearestByFilters) {
  Npc& self = spawn(1, {0, 0, 0});
  Npc& hero = spawn(4, {100, 0, 0});
  // The player is known by this policy; the last argument of wld_detectnpcex decides whether he
  // may be found.
  hero.setProcessPolicy(NpcProcessPolicy::Player);
  Npc& dead = spawn(3, {150, 0, 0});
  // Nearer than b, so he would win the search without the player if the dead were not passed over.
  dead.dead = true;
  Npc& b    = spawn(2, {300, 0, 0});
  b.hnpc->guild = 2;
  // The state filter compares with this function, and b is the only character that has it.
  b.aiState.funcIni = ScriptFn(sym("ZS_SIT"));
  Npc& tie      = spawn(2, {0, 0, 300});  // as near as b, later in world order
  tie.hnpc->guild = 2;
  Npc& far = spawn(5, {1500, 0, 0});
  far.hnpc->guild = 3;

  auto marker = std::make_shared<skarda::INpc>();
  struct Case {
    const char* what;
    const char* ext;
    std::vector<Arg> args;
    const Npc* found;
  };
  // After the searcher come instance, state and guild, where -1 means that the filter is off. With
  // all three off the nearest living character wins; with several set to a value all would have to
  // fit.
  const std::vector<Case> cases = {
      {"any, the player included", "wld_detectnpc", {npcArg(&self), i(-1), i(-1), i(-1)}, &hero},
      {"any but the player", "wld_detectnpcex", {npcArg(&self), i(-1), i(-1), i(-1), i(0)}, &b},
      {"any with the player", "wld_detectnpcex", {npcArg(&self), i(-1), i(-1), i(-1), i(1)}, &hero},
      {"by guild, the first of two as near", "wld_detectnpc", {npcArg(&self), i(-1), i(-1), i(2)}, &b},
      {"by instance", "wld_detectnpc", {npcArg(&self), i(int(sym("NPC_4"))), i(-1), i(-1)}, &hero},
      {"by state", "wld_detectnpc", {npcArg(&self), i(-1), i(int(sym("ZS_SIT"))), i(-1)}, &b},
      {"a guild only beyond the senses", "wld_detectnpc", {npcArg(&self), i(-1), i(-1), i(3)}, nullptr},
      {"only the dead one's instance", "wld_detectnpc", {npcArg(&self), i(int(sym("NPC_3"))), i(-1), i(-1)}, nullptr},
      {"never the searcher", "wld_detectnpc", {npcArg(&self), i(int(sym("NPC_1"))), i(-1), i(-1)}, nullptr},
      {"without searcher", "wld_detectnpc", {npcArg(nullptr), i(-1), i(-1), i(-1)}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Put back before each case, since a successful search replaces OTHER and the next failed one
    // must be seen to leave it alone.
    gs->getVm().global_other()->set_instance(marker);
    EXPECT_EQ(run(c.ext, c.args), int(c.found != nullptr));
    EXPECT_EQ(other(), c.found != nullptr ? c.found->hnpc : marker) << "OTHER only set on success";
  }
}

TEST_F(GameScriptWorld, ItemDetectionByFlagsAndDistance) {
  Npc& self   = spawn(1, {0, 0, 0});
  Item& near  = item("IT_APPLE", {50, 0, 0}, 2);
  Item& mid   = item("IT_SWORD", {80, 0, 0}, 4 | 1);
  Item& far   = item("IT_SWORD", {2000, 0, 0}, 8);
  (void)far;
  auto marker = std::make_shared<skarda::IItem>();
  struct Case {
    int flags;
    const Item* found;
  };
  // An item fits when it shares at least one bit with the wanted flags, and the nearest fitting
  // one wins. The sword has 4 | 1 = 5, the apple 2: asking for 6 fits both and gives the apple at
  // 50, asking for 1 fits only the sword. The item with 8 lies at 2000, out of reach, and 0 shares
  // no bit with anything.
  const Case cases[] = {{4, &mid}, {6, &near}, {1, &mid}, {8, nullptr}, {0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    gs->getVm().global_item()->set_instance(marker);
    EXPECT_EQ(run("wld_detectitem", {npcArg(&self), i(c.flags)}), int(c.found != nullptr));
    EXPECT_EQ(itemSym(), c.found != nullptr ? c.found->hitem : marker);
  }
  gs->getVm().global_item()->set_instance(marker);
  // Here -1 has all bits set and would fit every item, so the 0 comes from the missing character
  // alone.
  EXPECT_EQ(run("wld_detectitem", {npcArg(nullptr), i(-1)}), 0);
  EXPECT_EQ(itemSym(), marker);
}

TEST_F(GameScriptWorld, SpawningAroundACharacter) {
  Npc& self = spawn(1, {10, 0, 20});
  self.setRotation(45);
  const size_t before = world().npcCount();
  struct Case {
    const char* what;
    std::vector<Arg> args;
    size_t added;
  };
  const std::vector<Case> cases = {
      {"four", {npcArg(&self), i(int(sym("NPC_3"))), i(4), f(5.f)}, 4},
      {"none", {npcArg(&self), i(int(sym("NPC_3"))), i(0), f(5.f)}, 0},
      {"a negative count", {npcArg(&self), i(int(sym("NPC_3"))), i(-2), f(5.f)}, 0},
      {"instance 0", {npcArg(&self), i(0), i(2), f(5.f)}, 0},
      {"without character", {npcArg(nullptr), i(int(sym("NPC_3"))), i(2), f(5.f)}, 0},
  };
  // Runs along with the cases: one character to begin with, five after the first case, and still
  // five after the refused ones.
  size_t total = before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    run("wld_spawnnpcrange", c.args);
    total += c.added;
    EXPECT_EQ(world().npcCount(), total);
  }
  // New characters get the next free ids in turn, so the ids from before up to total are exactly
  // the four spawned by the first case.
  for (size_t id = before; id < total; ++id) {
    const Npc* n = world().npcById(id);
    EXPECT_EQ(n->instanceSymbol(), sym("NPC_3"));
    ASSERT_NE(n->hnpc, nullptr);
    // A level without ground keeps them where the caller stands.
    EXPECT_EQ(n->position(), self.position());
  }

  game_kit::LogCapture log;
  // Asks for one more than a single call may create; the limit itself is still spawned and the cut
  // is logged.
  run("wld_spawnnpcrange", {npcArg(&self), i(int(sym("NPC_3"))), i(GameScript::maxSpawnPerCall + 1), f(0)});
  EXPECT_EQ(world().npcCount(), total + size_t(GameScript::maxSpawnPerCall));
  EXPECT_TRUE(logged(log, "characters in one call"));
}

// An item leaving the world takes its instance out of the script's symbol, so no later script
// call reaches the item once it is gone; the other item keeps its own.
TEST_F(GameScriptWorld, RemovedItemLeavesNoInstanceBehind) {
  Item& apple = item("IT_APPLE", {0, 0, 0}, 0);
  Item& sword = item("IT_SWORD", {50, 0, 0}, 0);
  // The item's initialisation left its record in the class's own symbol. Without this the null
  // check after the removal would prove nothing.
  ASSERT_EQ(gs->findSymbol("IT_APPLE")->get_instance(), apple.hitem);
  // The reference apple must not be used after this line; the checks below go through the script's
  // symbols.
  world().removeItem(apple);
  EXPECT_EQ(gs->findSymbol("IT_APPLE")->get_instance(), nullptr);
  EXPECT_EQ(gs->findSymbol("IT_SWORD")->get_instance(), sword.hitem);
  EXPECT_EQ(gs->findItemById(sym("IT_APPLE")), nullptr);
}

// Free ground: a spot on the floor where the body meets nobody, its own first, then the rings
// around it; one standing in the way sends the newcomer aside.
TEST_F(GameScriptWorld, PlacedOnFreeGroundBesideWhoStandsThere) {
  // Placing on the ground needs a physical world: the floor for the ray that finds the height, and
  // the bodies to test whether a spot is taken.
  world().setPhysic(std::make_unique<DynamicWorld>(world(), game_kit::physics::stoneFloor()));
  const auto withBody = [&](int id, Vantor::Vec3 at) -> Npc& {
    Npc& n   = spawn(id, at);
    n.physic = world().physic()->ghostObj(Vantor::Vec3{-30, 0, -30}, Vantor::Vec3{30, 180, 30});
    n.physic.setUserPointer(&n);
    // spawn() placed the character before it had a body, so the position is set once more to bring
    // the new body to the same spot.
    n.setPosition(at);
    return n;
  };
  // The ray meets the floor within a float's step of its height.
  const auto onFloorAt = [](const Npc& n, float x, float z) {
    EXPECT_NEAR(n.position().x, x, 1e-3f);
    EXPECT_NEAR(n.position().y, 0.f, 1e-3f);
    EXPECT_NEAR(n.position().z, z, 1e-3f);
  };
  // Starts 50 units above the floor, so ending at height 0 shows that it was moved down while x
  // and z stayed.
  Npc& first = withBody(1, {200, 50, 0});
  gs->fixNpcPosition(first, 0, 0);
  {
    SCOPED_TRACE("alone: down onto the floor where it stands");
    onFloorAt(first, 200, 0);
  }

  Npc& second = withBody(2, {200, 0, 0});
  gs->fixNpcPosition(second, 0, 0);
  // Whoever stood there first must not be pushed away; only the newcomer moves.
  onFloorAt(first, 200, 0);
  EXPECT_GT((second.position() - first.position()).length(), 1.f) << "the first one's spot is taken";
  EXPECT_NEAR(second.position().y, 0.f, 1e-3f);
  // Distance alone would not do: the bodies are 60 units wide, so a small step aside could still
  // leave them overlapping.
  EXPECT_FALSE(second.physic.hasCollision());
  EXPECT_LE((second.position() - first.position()).length(), 200.f) << "on a near ring";
}

TEST_F(GameScriptWorld, EffectsByKindOfSourceAndTarget) {
  // The caster has a model, so its visual can hold the effects it starts.
  const game_kit::PoseModel model(game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()),
                                  "HUMANS");
  Npc& a = spawn(1, {0, 0, 0});
  // The model has to be set before the first effect is started, because the visual holds the
  // effects of its character.
  a.visual.setVisual(model.skeleton());
  Npc& b     = spawn(2, {10, 0, 0});
  Item& from = item("IT_APPLE", {5, 6, 7}, 0);
  Item& to   = item("IT_SWORD", {0, 0, 0}, 0);
  // Stops the test if the effect script was not loaded; otherwise each case would fail for that
  // one reason.
  ASSERT_NE(morrak->loadVisualFx("SPELLFX_SPARK"), nullptr);

  struct Case {
    const char* what;
    std::shared_ptr<skarda::DaedalusInstance> src, dst;
    std::vector<int> extra;  // level, damage, damage type, projectile
    const char* logLine;
    // Totals after the case, not what it adds. Nothing ends an effect between the cases, so the 1
    // from the first case stays for the character and the 1 from the second stays for the world.
    size_t npcEffects, worldEffects;
  };
  // Only two pairs start something: character to character on the caster's visual, item to item in
  // the world. A character with an item or with nobody starts nothing, and a damage, a level or
  // the projectile flag ends in a log line without an effect.
  const std::vector<Case> cases = {
      {"character to character", a.hnpc, b.hnpc, {0, 0, 0, 0}, nullptr, 1, 0},
      {"item to item", from.hitem, to.hitem, {0, 0, 0, 0}, nullptr, 1, 1},
      {"character to item", a.hnpc, to.hitem, {0, 0, 0, 0}, nullptr, 1, 1},
      {"to nobody", a.hnpc, nullptr, {0, 0, 0, 0}, nullptr, 1, 1},
      {"with damage", a.hnpc, b.hnpc, {0, 5, 0, 0}, "effect not implemented [SPELLFX_SPARK]", 1, 1},
      {"with a level", a.hnpc, b.hnpc, {1, 0, 0, 0}, "effect not implemented [SPELLFX_SPARK]", 1, 1},
      {"as projectile", from.hitem, to.hitem, {0, 0, 0, 1}, "effect not implemented [SPELLFX_SPARK]", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, because three cases expect the same line and must not find an
    // earlier one's.
    game_kit::LogCapture log;
    run("wld_playeffect", {s("SPELLFX_SPARK"), inst(c.src), inst(c.dst), i(c.extra[0]), i(c.extra[1]), i(c.extra[2]),
                           i(c.extra[3])});
    EXPECT_EQ(a.visual.effectSlots().size(), c.npcEffects);
    EXPECT_EQ(world().objects().runningEffects().size(), c.worldEffects);
    if (c.logLine != nullptr) {
      EXPECT_TRUE(log.has(Vantor::Log::Info, c.logLine));
    }
  }
  const VisualFx* spark = morrak->loadVisualFx("SPELLFX_SPARK");
  // Between characters: the caster's visual runs it in a slot no other start takes, aimed at
  // the target, at the cast key.
  ASSERT_EQ(a.visual.effectSlots().size(), 1u);
  const auto& slot = a.visual.effectSlots()[0];
  EXPECT_TRUE(slot.view.is(*spark));
  EXPECT_EQ(slot.view.targetNpc(), &b);
  EXPECT_TRUE(slot.view.isActive());
  EXPECT_EQ(slot.view.activeKey(), spark->key(SpellFxKey::Cast));
  // Without this the comparison above would also hold if both keys were null.
  EXPECT_NE(slot.view.activeKey(), nullptr);
  EXPECT_EQ(slot.id, 0);
  EXPECT_TRUE(slot.noSlot);
  // Between items: the world runs the effect itself at the source, with no key.
  ASSERT_EQ(world().objects().runningEffects().size(), 1u);
  const Effect& placed = *world().objects().runningEffects()[0];
  EXPECT_TRUE(placed.is(*spark));
  EXPECT_TRUE(placed.isActive());
  EXPECT_EQ(placed.activeKey(), nullptr);
  // Row 3 of the matrix holds the position, which must be that of the source item at 5, 6, 7; the
  // target lies at the origin.
  EXPECT_EQ(placed.objMatrix().at(3, 0), 5.f);
  EXPECT_EQ(placed.objMatrix().at(3, 1), 6.f);
  EXPECT_EQ(placed.objMatrix().at(3, 2), 7.f);

  game_kit::LogCapture log;
  run("wld_playeffect", {s("SPELLFX_NONE"), inst(a.hnpc), inst(b.hnpc), i(0), i(0), i(0), i(0)});
  EXPECT_TRUE(log.has(Vantor::Log::Info, "invalid effect [SPELLFX_NONE]"));
  run("wld_stopeffect", {s("SPELLFX_OTHER")});
  EXPECT_TRUE(log.has(Vantor::Log::Info, "invalid effect [SPELLFX_OTHER]"));
  // Neither the unknown start nor the unknown stop may touch the effect that is already running on
  // the caster.
  EXPECT_EQ(a.visual.effectSlots().size(), 1u);
  // A known one ends on the characters; what the world runs by itself plays out its time.
  run("wld_stopeffect", {s("SPELLFX_SPARK")});
  EXPECT_TRUE(a.visual.effectSlots().empty());
  EXPECT_EQ(world().objects().runningEffects().size(), 1u);
}

}  // namespace
