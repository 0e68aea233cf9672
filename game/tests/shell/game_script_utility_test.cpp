// The model, utility, quest-log, sound and remaining externals: one row per external with its
// character and without, over the least character layer that keeps what it was asked.
#include "gamescriptfixture.h"

#include "game/itmflags.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

// Game times are in milliseconds, so a script's 20:30 is 20 * 3600000 + 30 * 60000 = 73800000.
constexpr gtime hourMs = 3600000, minuteMs = 60000;

// Each test gets a fresh script, a world bound to it and the character NPC_1. A test pushes its
// arguments, calls an external by name and then reads the game objects, so what is checked is the
// effect on them and not just the returned number.
class GameScriptUtility : public gamescriptfixture::GameScriptFixture {
 protected:
  // The order matters: the base sets up the session, the builder must hold every symbol before
  // bind() turns it into a GameScript, and the world must have its script and sit in the session
  // before spawn() can use either.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    s.function("ZS_SIT");
    // The body is a bare return. The routine test only passes this function's symbol number and
    // compares it, so the function never has to do anything.
    s.code().label("ZS_SIT").op(Op::RSR);
    s.int_var("MARKED");
    s.function("MARK");
    // Running this function leaves 1 in MARKED. InventoryAndItem passes its number as if it were
    // an item class and then reads MARKED, which stays 0 as long as the body was not run.
    s.code().label("MARK").pushi(1).pushv("MARKED").op(Op::MOVI).op(Op::RSR);
    // The sword is a melee weapon and the armour an armour, so using them puts them on.
    for (const auto& [it, mainFlag] : {std::pair{"IT_APPLE", 0}, std::pair{"IT_SWORD", int(ITM_CAT_NF)},
                                       std::pair{"IT_ARMOR", int(ITM_CAT_ARMOR)}}) {
      s.instance(it, "C_ITEM", it);
      // The item's initialiser stores only its main flag: 0 for the apple, a category bit for the
      // other two. It runs when an item of that class gets its script record.
      s.code().label(it).pushi(mainFlag).pushv("C_ITEM.MAINFLAG").op(Op::MOVI).op(Op::RSR);
    }
    // Only NPC_1 is spawned below. NPC_2 stays a known instance with no character behind it, which
    // hlp_getnpc must answer with null.
    game_kit::addCharacters(s, 2);
    // Plays a sound from inside a script call, for the far-away test.
    s.string_const("SOUND_NAME", {"menu_Select"});
    s.function("PLAY_SOUND");
    s.code().label("PLAY_SOUND").pushv("SOUND_NAME").be("SND_PLAY").op(Op::RSR);
    // Names are looked up in gs from here on, so a symbol that a test wants to use has to be
    // declared in the builder above this line.
    gs = bind(s);
    auto w = std::make_unique<World>("UTIL.ZEN");
    w->setScript(gs.get());
    session.setWorld(std::move(w));
    a = &spawn(1);
  }

  // Dereferences the session's current world, so it is valid only once SetUp has handed the world
  // over.
  World& world() { return *session.world(); }
  size_t sym(const std::string& name) { return gs->findSymbolIndex(name); }
  // Script arguments are plain ints while symbol indices are size_t; this form is for pushing an
  // index as an argument.
  int isym(const std::string& name) { return int(sym(name)); }
  // Adds the character at the origin, gives it a new script record and runs the instance's
  // initialiser on that record. The user_ptr set last ties the record back to its character; a
  // record without it counts as no valid character, as the lostNpc row below shows.
  Npc& spawn(int id) {
    Npc* n  = world().addNpc(sym("NPC_" + std::to_string(id)), Vantor::Vec3{});
    n->hnpc = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, sym("NPC_" + std::to_string(id)));
    n->hnpc->user_ptr = n;
    return *n;
  }
  // The handle is captured by value, so the record stays alive as long as the argument does. A
  // null handle pushes a null instance, which is how a script passes "no character".
  static Arg inst(std::shared_ptr<skarda::DaedalusInstance> h) {
    return [h](skarda::DaedalusVm& vm) { vm.push_instance(h); };
  }
  std::optional<int> run(const std::string& name, const std::vector<Arg>& args) { return runExternal(*gs, name, args); }
  // For an external whose result is an instance.
  std::shared_ptr<skarda::DaedalusInstance> runForInstance(const std::string& name, const std::vector<Arg>& args) {
    auto& vm = gs->getVm();
    // Arguments go onto the stack in script order, first one first, because the external takes its
    // parameters off the top in reverse.
    for (auto& p : args) p(vm);
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative char values
    // other than EOF. Symbol names are in upper case, while the tables write externals in lower
    // case.
    for (char ch : name) upper.push_back(char(std::toupper(static_cast<unsigned char>(ch))));
    call(vm, upper);
    // The external leaves its result on the machine's stack. It must be taken off as an instance
    // here, since run() deals only in int results.
    return vm.pop_instance();
  }
  std::shared_ptr<skarda::DaedalusInstance> itemSym() { return gs->getVm().global_item()->get_instance(); }

  // The world receives only the raw pointer from gs.get(); ownership of the script stays with the
  // fixture.
  std::unique_ptr<GameScript> gs;
  Npc* a = nullptr;
};

// The rows share one character and run in order, so later rows build on earlier ones: the armour
// made by one row is found again by the next, and the overlay applied by one is removed by
// another.
TEST_F(GameScriptUtility, ModelCallsWithAndWithoutCharacter) {
  Npc& A = *a;
  // The models the script names, as files of the running resource manager.
  game_kit::ModelFiles files;
  // Makes a model file under the given name and returns its skeleton. The rows compare against
  // these pointers, so the models have to exist before the calls that name them with the ending
  // .MDS.
  auto model = [&](const char* name) {
    return files.character(name, game_kit::loopAnims({"S_RUN"}), game_kit::namedHierarchy(game_kit::characterNodes()));
  };
  const Skeleton* humans  = model("HUMANS");
  const Skeleton* militia = model("HUMANS_MILITIA");
  const Skeleton* drunken = model("HUMANS_DRUNKEN");
  ASSERT_NE(humans, nullptr);
  ASSERT_NE(militia, nullptr);
  ASSERT_NE(drunken, nullptr);
  struct Row {
    const char* ext;
    std::vector<Arg> args;  // after the character
    std::function<void()> check;
  };
  const std::vector<Row> rows = {
      {"mdl_setvisual", {s("HUMANS.MDS")}, [&] { EXPECT_EQ(A.visual.visualSkeleton(), humans); }},
      {"mdl_setvisualbody", {s("HUM_BODY"), i(1), i(2), s("HUM_HEAD"), i(3), i(4), i(0)},
       [&] {
         // The arguments are body, texture, colour, head, head texture, teeth and armour. Giving
         // the numbers 1 to 4 in turn makes a swapped pair show up in the fields below.
         EXPECT_EQ(A.body, "HUM_BODY");
         EXPECT_EQ(A.head, "HUM_HEAD");
         // The record keeps the body's texture number in bdColor and its colour in vColor.
         EXPECT_EQ(A.bdColor, 1);
         EXPECT_EQ(A.vColor, 2);
         EXPECT_EQ(A.vHead, 3);
         EXPECT_EQ(A.vTeeth, 4);
         EXPECT_TRUE(A.invent.isEmpty()) << "armour 0 makes none";
       }},
      {"mdl_setvisualbody", {s("B"), i(0), i(0), s("H"), i(0), i(0), i(isym("IT_ARMOR"))},
       [&] {
         // The character holds no armour yet, so this call has to make one and put it on. The next
         // row repeats the very same call, and the count must stay 1 instead of growing to 2.
         EXPECT_EQ(A.itemCount(sym("IT_ARMOR")), 1u);
         ASSERT_NE(A.currentArmor(), nullptr) << "put on";
         EXPECT_EQ(A.currentArmor()->clsId(), sym("IT_ARMOR"));
       }},
      {"mdl_setvisualbody", {s("B"), i(0), i(0), s("H"), i(0), i(0), i(isym("IT_ARMOR"))},
       [&] {
         EXPECT_EQ(A.itemCount(sym("IT_ARMOR")), 1u) << "held armour is only put on";
         ASSERT_NE(A.currentArmor(), nullptr) << "and stays on";
         EXPECT_EQ(A.currentArmor()->clsId(), sym("IT_ARMOR"));
       }},
      {"mdl_setmodelfatness", {f(1.5f)}, [&] { EXPECT_FLOAT_EQ(A.bdFatness, 1.5f); }},
      {"mdl_setmodelscale", {f(1.f), f(2.f), f(3.f)},
       [&] { EXPECT_EQ((Vantor::Vec3{A.sz[0], A.sz[1], A.sz[2]}), (Vantor::Vec3{1, 2, 3})); }},
      {"mdl_applyoverlaymds", {s("HUMANS_MILITIA.MDS")}, [&] { EXPECT_TRUE(A.hasOverlay(militia)); }},
      {"mdl_applyoverlaymdstimed", {s("HUMANS_DRUNKEN.MDS"), i(0)},
       [&] { EXPECT_FALSE(A.hasOverlay(drunken)) << "no time, no overlay"; }},
      {"mdl_applyoverlaymdstimed", {s("HUMANS_DRUNKEN.MDS"), i(-5)},
       [&] { EXPECT_FALSE(A.hasOverlay(drunken)); }},
      {"mdl_applyoverlaymdstimed", {s("HUMANS_DRUNKEN.MDS"), i(500)},
       [&] { EXPECT_TRUE(A.hasOverlay(drunken)); }},
      {"mdl_removeoverlaymds", {s("HUMANS_MILITIA.MDS")},
       [&] {
         EXPECT_FALSE(A.hasOverlay(militia));
         // The drunken overlay from the row with 500 ms must survive the removal of the other one.
         // Nothing in this test moves the world clock, so its time has not run out.
         EXPECT_TRUE(A.hasOverlay(drunken));
       }},
      {"ta_min", {i(8), i(0), i(20), i(30), i(isym("ZS_SIT")), s("WP_BENCH")},
       [&] {
         ASSERT_EQ(A.routines.size(), 1u);
         // The four leading arguments are start hour, start minute, end hour and end minute, so 8,
         // 0, 20, 30 become 28800000 and 73800000.
         EXPECT_EQ(A.routines[0].start, 8 * hourMs);
         EXPECT_EQ(A.routines[0].end, 20 * hourMs + 30 * minuteMs);
         EXPECT_EQ(A.routines[0].callback, ScriptFn(sym("ZS_SIT")));
         EXPECT_EQ(A.routines[0].wayPointName(), "WP_BENCH");
       }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ext);
    // Slot 0 is the character. The first call gets null there, then the same argument list is
    // reused with the real record, so both calls differ in nothing else.
    std::vector<Arg> args = {inst(nullptr)};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run(r.ext, args);  // nothing happens without character, and nothing breaks
    args[0] = inst(A.hnpc);
    run(r.ext, args);
    // Checked only after the second call, so the expected counts also cover the first: an item
    // made by the call without character would not fit them.
    r.check();
  }
}

TEST_F(GameScriptUtility, FaceAnimationDurations) {
  // The script gives seconds; the head's morph ends that many milliseconds after the world clock,
  // 0 ends it at once, and a duration past the end of time stops one short of the morph's own length.
  constexpr uint64_t now = 1000;
  world().setTickCount(now);
  struct Case {
    float seconds;
    // An absolute time on the world clock, not a length: 2.5 s at clock 1000 gives 3500.
    uint64_t until;
  };
  // Huge values are clamped to the int64 range before the clock is added, and the sum is unsigned:
  // 1e30 gives 9223372036854775807 + 1000, and -1e30 gives 9223372036854775808 + 1000.
  // Not-a-number is treated like 0.
  const Case cases[] = {
      {2.5f, now + 2500},
      {0.f, 0},
      {-1.f, std::numeric_limits<uint64_t>::max() - 1},  // the script's "for ever": -1000 ms wraps
      {1e30f, uint64_t(std::numeric_limits<int64_t>::max()) + now},
      {-1e30f, uint64_t(std::numeric_limits<int64_t>::min()) + now},
      {std::nanf(""), 0},
  };
  // Held by reference, so it shows the newest morph after each call without being fetched again.
  const auto& face = a->visual.headAttach().view.lastMorph();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    const size_t before = face.count;
    run("mdl_startfaceani", {inst(a->hnpc), s("S_FRIENDLY"), f(0.5f), f(c.seconds)});
    // All cases use the same name and intensity, so only the count proves that this call started a
    // morph and that the values below are not left over from the case before.
    ASSERT_EQ(face.count, before + 1);
    EXPECT_EQ(face.name, "S_FRIENDLY");
    EXPECT_FLOAT_EQ(face.intensity, 0.5f);
    EXPECT_EQ(face.timeUntil, c.until);
  }
  const size_t before = face.count;
  run("mdl_startfaceani", {inst(nullptr), s("S_FRIENDLY"), f(0.5f), f(1.f)});
  EXPECT_EQ(face.count, before);
}

TEST_F(GameScriptUtility, HelpersOverCharactersAndItems) {
  Item* apple = a->addItem(sym("IT_APPLE"), 1);
  ASSERT_NE(apple, nullptr);
  ASSERT_NE(apple->hitem, nullptr);
  // Two records that belong to no game object: they are not null, yet the validity externals must
  // answer 0 for them.
  auto lostNpc  = std::make_shared<skarda::INpc>();
  auto lostItem = std::make_shared<skarda::IItem>();

  struct Row {
    const char* what;
    const char* ext;
    std::vector<Arg> args;
    int result;
  };
  const std::vector<Row> rows = {
      {"a character", "hlp_isvalidnpc", {inst(a->hnpc)}, 1},
      {"a record without character", "hlp_isvalidnpc", {inst(lostNpc)}, 0},
      {"null", "hlp_isvalidnpc", {inst(nullptr)}, 0},
      {"an item", "hlp_isvaliditem", {inst(apple->hitem)}, 1},
      {"a record without item", "hlp_isvaliditem", {inst(lostItem)}, 0},
      {"null", "hlp_isvaliditem", {inst(nullptr)}, 0},
      {"its own instance", "hlp_isitem", {inst(apple->hitem), i(isym("IT_APPLE"))}, 1},
      {"another instance", "hlp_isitem", {inst(apple->hitem), i(isym("IT_SWORD"))}, 0},
      {"a negative instance", "hlp_isitem", {inst(apple->hitem), i(-1)}, 0},
      {"null", "hlp_isitem", {inst(nullptr), i(isym("IT_APPLE"))}, 0},
      {"an item's id", "hlp_getinstanceid", {inst(apple->hitem)}, isym("IT_APPLE")},
      {"a character's id", "hlp_getinstanceid", {inst(a->hnpc)}, isym("NPC_1")},
      {"null's id", "hlp_getinstanceid", {inst(nullptr)}, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.ext) + ": " + r.what);
    EXPECT_EQ(run(r.ext, r.args), r.result);
  }

  // The very record made by spawn() comes back, not a copy. NPC_2 is declared but not spawned,
  // IT_APPLE is no character and -1 is no symbol, so those three give null.
  EXPECT_EQ(runForInstance("hlp_getnpc", {i(isym("NPC_1"))}), a->hnpc);
  EXPECT_EQ(runForInstance("hlp_getnpc", {i(isym("NPC_2"))}), nullptr);
  EXPECT_EQ(runForInstance("hlp_getnpc", {i(isym("IT_APPLE"))}), nullptr);
  EXPECT_EQ(runForInstance("hlp_getnpc", {i(-1)}), nullptr);
}

TEST_F(GameScriptUtility, QuestLogSectionsAndStatuses) {
  const QuestLog& log = gs->questLog();
  struct Row {
    const char* ext;
    std::vector<Arg> args;
    // The number of quests after the row, not the number it adds.
    size_t quests;
    std::function<void()> check;
  };
  // Only sections 0 and 1 create a topic. Status 2 and 4 are taken, while 0 and 5 leave the old
  // one standing; those two rows come after the Success row so that an unchanged status can be
  // told from a fresh one. Setting status 0 on an unknown topic creates nothing.
  const std::vector<Row> rows = {
      {"log_createtopic", {s("MISSION"), i(0)}, 1, [&] { EXPECT_EQ(log.quest(0).section, QuestLog::Section::Mission); }},
      {"log_createtopic", {s("NOTE"), i(1)}, 2, [&] { EXPECT_EQ(log.quest(1).section, QuestLog::Section::Note); }},
      {"log_createtopic", {s("SECTION2"), i(2)}, 2, {}},
      {"log_createtopic", {s("SECTIONNEG"), i(-1)}, 2, {}},
      {"log_settopicstatus", {s("MISSION"), i(2)}, 2, [&] { EXPECT_EQ(log.quest(0).status, QuestLog::Status::Success); }},
      {"log_settopicstatus", {s("MISSION"), i(0)}, 2, [&] { EXPECT_EQ(log.quest(0).status, QuestLog::Status::Success); }},
      {"log_settopicstatus", {s("MISSION"), i(5)}, 2, [&] { EXPECT_EQ(log.quest(0).status, QuestLog::Status::Success); }},
      {"log_settopicstatus", {s("MISSION"), i(4)}, 2, [&] { EXPECT_EQ(log.quest(0).status, QuestLog::Status::Obsolete); }},
      {"log_settopicstatus", {s("FRESH"), i(0)}, 2, {}},
      {"log_addentry", {s("NOTE"), s("an entry")}, 2,
       [&] { EXPECT_EQ(log.quest(1).entry, (std::vector<std::string>{"an entry"})); }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ext);
    run(r.ext, r.args);
    EXPECT_EQ(log.questCount(), r.quests);
    // Rows written with {} hold an empty function, and calling that would throw.
    if (r.check) r.check();
  }
}

TEST_F(GameScriptUtility, InventoryAndItem) {
  // A record that no external knows. If ITEM still holds it after a call, the call did not touch
  // ITEM.
  auto marker = std::make_shared<skarda::IItem>();
  gs->getVm().global_item()->set_instance(marker);
  struct Row {
    const char* what;
    const char* ext;
    std::vector<Arg> args;  // after the character
    // Totals held after the row: 1, then 2, then 2 + 3 = 5, which the later rows must leave alone.
    size_t apples, swords;
    bool itemIsApples;      // else ITEM stays as it was
  };
  const std::vector<Row> rows = {
      {"one", "createinvitem", {i(isym("IT_APPLE"))}, 1, 0, true},
      {"another onto the stack", "createinvitem", {i(isym("IT_APPLE"))}, 2, 0, true},
      {"three", "createinvitems", {i(isym("IT_APPLE")), i(3)}, 5, 0, true},
      {"none", "createinvitems", {i(isym("IT_APPLE")), i(0)}, 5, 0, false},
      {"fewer than none", "createinvitems", {i(isym("IT_APPLE")), i(-3)}, 5, 0, false},
      {"a negative class", "createinvitem", {i(-1)}, 5, 0, false},
      {"equip makes one", "equipitem", {i(isym("IT_SWORD"))}, 5, 1, false},
      {"equip of a held one", "equipitem", {i(isym("IT_SWORD"))}, 5, 1, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // A row that creates apples leaves ITEM pointing at them, so the marker is put back before
    // every row.
    gs->getVm().global_item()->set_instance(marker);
    std::vector<Arg> args = {inst(nullptr)};
    args.insert(args.end(), r.args.begin(), r.args.end());
    run(r.ext, args);
    EXPECT_EQ(itemSym(), marker) << "without character";
    args[0] = inst(a->hnpc);
    run(r.ext, args);
    EXPECT_EQ(a->itemCount(sym("IT_APPLE")), r.apples);
    EXPECT_EQ(a->itemCount(sym("IT_SWORD")), r.swords);
    Item* stack = a->getItem(sym("IT_APPLE"));
    // The first row already makes an apple, so the stack exists in every row. New apples join it,
    // and ITEM is the record of the whole stack.
    EXPECT_EQ(itemSym(), r.itemIsApples ? stack->hitem : marker);
    // Equipping takes the sword into the melee slot, made or held.
    if (r.swords > 0) {
      ASSERT_NE(a->currentMeleeWeapon(), nullptr);
      EXPECT_EQ(a->currentMeleeWeapon()->clsId(), sym("IT_SWORD"));
    }
  }

  // A function's number makes a stack without running the function as an initialiser.
  run("createinvitem", {inst(a->hnpc), i(isym("MARK"))});
  EXPECT_EQ(a->itemCount(sym("MARK")), 1u);
  EXPECT_EQ(gs->findSymbol("MARKED")->get_int(0), 0);

  game_kit::LogCapture log;
  run("createinvitems", {inst(a->hnpc), i(isym("IT_SWORD")), i(2147483647)});
  EXPECT_TRUE(logged(log, "items in one call"));
  // The request for 2147483647 is cut to one million, which joins the one sword held since the
  // equip rows: 1000001 in all.
  EXPECT_EQ(a->itemCount(sym("IT_SWORD")), 1u + 1000000u);
}

TEST_F(GameScriptUtility, RangesSessionAndSounds) {
  struct Range {
    int perc, range;
    bool kept;
  };
  // Numbers 0 to 32 are kept, both ends included; 33 and -1 are just outside. A range of 0 is
  // stored as it is, although reading it through at() treats it as unset.
  const Range ranges[] = {{0, 100, true}, {32, 3200, true}, {33, 5, false}, {-1, 5, false}, {7, 0, true}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.perc);
    run("perc_setrange", {i(r.perc), i(r.range)});
    // Refused numbers must not be looked up: -1 cast to size_t would index far outside the table.
    // For them it is enough that the call returns.
    if (r.kept) {
      EXPECT_EQ(gs->percRanges().range[size_t(r.perc)], r.range);
    }
  }
  EXPECT_EQ(gs->percRanges().at(7, 123), 123) << "a range below 1 gives the caller's";

  EXPECT_EQ(run("infomanager_hasfinished", {}), 1);
  // With this hook every character counts as being in a dialog, so the result turns to 0. It is
  // cleared again so the rest of the test runs without a dialog.
  morrak->isNpcInDialogFn = [](const Npc*) { return true; };
  EXPECT_EQ(run("infomanager_hasfinished", {}), 0);
  morrak->isNpcInDialogFn = nullptr;

  EXPECT_FALSE(session.isExitRequested());
  run("exitsession", {});
  EXPECT_TRUE(session.isExitRequested());

  EXPECT_EQ(run("game_initgerman", {}), 1);

  // Played by its upper-case name, unless the call runs for a character far away.
  for (const NpcProcessPolicy p : {NpcProcessPolicy::AiNormal, NpcProcessPolicy::AiFar2}) {
    SCOPED_TRACE(int(p));
    // A new capture for each policy, so the second pass cannot find the error line that the first
    // one wrote.
    game_kit::LogCapture log;
    a->aiPolicy = p;
    gs->invokeState(a, nullptr, nullptr, ScriptFn(sym("PLAY_SOUND")));
    // The failed load is the sign that playing was attempted: the script's "menu_Select" shows up
    // as MENU_SELECT. For the far policy the line must be missing, since no attempt is made.
    EXPECT_EQ(log.has(Vantor::Log::Error, "unable to load sound fx: MENU_SELECT"), p != NpcProcessPolicy::AiFar2);
  }
  run("snd_play3d", {inst(nullptr), s("x")});
  run("snd_play3d", {inst(a->hnpc), s("x")});
}

TEST_F(GameScriptUtility, ContainerItemsCountedByItsExactTag) {
  // Two containers of one tag: the first one registered answers, whatever the second holds.
  Interactive chest, twin, barrel;
  chest.vobName  = "CHEST_HUT";
  twin.vobName   = "CHEST_HUT";
  barrel.vobName = "BARREL";
  chest.inventory().addItem(sym("IT_APPLE"), 3, world());
  twin.inventory().addItem(sym("IT_APPLE"), 7, world());
  barrel.inventory().addItem(sym("IT_SWORD"), 1, world());
  // The order of registration decides between equal tags: chest comes before twin, so its 3 apples
  // are the answer, not 7 and not the sum of 10.
  for (Interactive* m : {&chest, &twin, &barrel}) world().addInteractive(m);

  struct Row {
    const char* what;
    std::string tag;
    int cls;
    int count;
  };
  // The tag must match as a whole and in the same case. An unknown tag, a class not held and a
  // negative class all read as 0, so a script cannot tell a missing container from an empty one.
  const std::vector<Row> rows = {
      {"the first container of the tag", "CHEST_HUT", isym("IT_APPLE"), 3},
      {"a class it does not hold", "CHEST_HUT", isym("IT_SWORD"), 0},
      {"another container", "BARREL", isym("IT_SWORD"), 1},
      {"the tag in other case", "chest_hut", isym("IT_APPLE"), 0},
      {"a part of the tag", "CHEST", isym("IT_APPLE"), 0},
      {"no container of the tag", "BOX", isym("IT_APPLE"), 0},
      {"a negative class", "CHEST_HUT", -1, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(run("mob_hasitems", {s(r.tag), i(r.cls)}), r.count);
  }
  // The containers are locals and the world holds only their addresses, so they have to be taken
  // out before they go out of scope. The loop above uses EXPECT, so a failing row still gets here.
  for (Interactive* m : {&chest, &twin, &barrel}) world().removeInteractive(m);
}

}  // namespace
