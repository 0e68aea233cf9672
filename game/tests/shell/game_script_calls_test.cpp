#include "gamescriptfixture.h"

#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/meshes/characterfixture.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

const std::string kLongSpell(200, 'Q');

// Calls of the player's keys, of interactive objects' messages and of spells, over a script whose
// functions record the ids of SELF and OTHER they ran with and the argument they got.
class GameScriptPlayerCalls : public gamescriptfixture::GameScriptFixture {
 protected:
  // The script: every function of `functions` (with the parameter and result its name asks for),
  // the spell table LIGHT, FIREBOLT, a 200-letter spell, TWOARGS, BADARG, and five characters; the
  // potion keys are on.
  std::unique_ptr<GameScript> script(const std::vector<std::string>& functions) {
    skarda_kit::ScriptBuilder s = game_kit::gameScript("spellFxInstanceNames");
    s.string_const("SPELLFXINSTANCENAMES", {"LIGHT", "FIREBOLT", kLongSpell, "TWOARGS", "BADARG"});
    for (const char* v : {"SEEN_SELF", "SEEN_OTHER", "SEEN_ARG", "CALLS"}) s.int_var(v);
    for (const std::string& f : functions) {
      const bool takesInt = f == "C_CANNPCCOLLIDEWITHSPELL" || f == "SPELL_CAST_LIGHT";
      const bool gives    = f == "C_CANNPCCOLLIDEWITHSPELL" || f == "PLAYER_HOTKEY_SCREEN_MAP";
      skarda_kit::ScriptBuilder::Parameters params;
      if (takesInt) params = {{"ARG", Type::INT}};
      if (f == "SPELL_CAST_TWOARGS") params = {{"A", Type::INT}, {"B", Type::INT}};
      if (f == "SPELL_CAST_BADARG") params = {{"A", Type::STRING}};
      s.function(f, gives ? Type::INT : Type::VOID, params);
      auto& a = s.code().label(f);
      for (auto p = params.rbegin(); p != params.rend(); ++p)
        a.pushv(f + "." + p->first).op(p->second == Type::STRING ? Op::MOVS : Op::MOVI);
      a.gmovi("SELF").pushv("C_NPC.ID").pushv("SEEN_SELF").op(Op::MOVI);
      a.gmovi("OTHER").pushv("C_NPC.ID").pushv("SEEN_OTHER").op(Op::MOVI);
      a.pushv("CALLS").pushi(1).op(Op::ADD).pushv("CALLS").op(Op::MOVI);
      if (takesInt) a.pushv(f + ".ARG").pushv("SEEN_ARG").op(Op::MOVI);
      if (f == "C_CANNPCCOLLIDEWITHSPELL") a.pushi(100).pushv(f + ".ARG").op(Op::ADD);
      if (f == "PLAYER_HOTKEY_SCREEN_MAP") a.pushi(7);
      a.op(Op::RSR);
    }
    game_kit::addCharacters(s, 5);
    auto gs = bind(s);
    Morrak::settingsSetI("GAME", "usePotionKeys", 1);
    return gs;
  }

  std::unique_ptr<Npc> npc(GameScript& gs, int32_t id, NpcProcessPolicy policy = NpcProcessPolicy::AiNormal) {
    auto n  = std::make_unique<Npc>(world, size_t(-1), "", policy);
    n->hnpc = std::make_shared<skarda::INpc>();
    gs.initializeInstanceNpc(n->hnpc, gs.findSymbolIndex("NPC_" + std::to_string(id)));
    n->hnpc->id       = id;
    n->hnpc->user_ptr = n.get();
    return n;
  }
  static int seen(GameScript& gs, const char* name) { return gs.findSymbol(name)->get_int(0); }

  // A character model that can shrug ("T_DONTKNOW" on a layer of its own).
  static std::unique_ptr<game_kit::PoseModel> shrugModel() {
    auto anims = game_kit::loopAnims({"S_RUN"});
    anims.push_back({.name = "T_DONTKNOW", .layer = 2});
    return std::make_unique<game_kit::PoseModel>(anims, game_kit::namedHierarchy(game_kit::characterNodes()));
  }
  // 1 while the character shrugs in its plain body state, 2 in another, 0 when it does not shrug.
  static int shrugging(const Npc& n) {
    for (const auto& l : n.visual.pose().layers())
      if (l.seq->name == "T_DONTKNOW") return l.bs == BS_NONE ? 1 : 2;
    return 0;
  }

  // The session's own world, so that its player is the one the world has, as in the game.
  World& world = [this]() -> World& {
    session.setWorld(std::make_unique<World>("TEST.ZEN"));
    return *session.world();
  }();
};

const std::vector<std::string> kAll = {"PLAYER_HOTKEY_LAME_POTION",
                                       "PLAYER_HOTKEY_LAME_HEAL",
                                       "PLAYER_HOTKEY_SCREEN_MAP",
                                       "PLAYER_MOB_MISSING_ITEM",
                                       "PLAYER_MOB_MISSING_KEY",
                                       "PLAYER_MOB_ANOTHER_IS_USING",
                                       "PLAYER_MOB_MISSING_KEY_OR_LOCKPICK",
                                       "PLAYER_MOB_MISSING_LOCKPICK",
                                       "PLAYER_MOB_TOO_FAR_AWAY",
                                       "PLAYER_PLUNDER_IS_EMPTY",
                                       "C_CANNPCCOLLIDEWITHSPELL",
                                       "SPELL_CAST_LIGHT",
                                       "SPELL_CAST_FIREBOLT",
                                       "SPELL_CAST_" + kLongSpell,
                                       "SPELL_CAST_TWOARGS",
                                       "SPELL_CAST_BADARG"};

TEST_F(GameScriptPlayerCalls, EachCallBindsItsCharactersAndRestoresTheGlobals) {
  auto gs     = script(kAll);
  auto& vm    = gs->getVm();
  Npc* hero   = world.insertPlayer(npc(*gs, 4), "");
  auto a      = npc(*gs, 1);
  auto target = npc(*gs, 2);
  // What the globals hold before each call: characters 3 and 5.
  auto kept3 = npc(*gs, 3), kept5 = npc(*gs, 5);
  const auto keepSelf = kept3->hnpc, keepOther = kept5->hnpc;
  vm.global_self()->set_instance(keepSelf);
  vm.global_other()->set_instance(keepOther);

  struct Case {
    const char* what;
    std::function<int()> call;  // the result, 0 for none
    int result, seenSelf, seenOther, seenArg;
  } cases[] = {
      {"potion key", [&] { gs->playerHotLamePotion(*hero); return 0; }, 0, 4, 5, -7},
      {"heal key", [&] { gs->playerHotLameHeal(*hero); return 0; }, 0, 4, 5, -7},
      {"map key", [&] { return gs->playerHotKeyScreenMap(*hero); }, 7, 4, 5, -7},
      {"missing item", [&] { gs->printMobMissingItem(*a); return 0; }, 0, 1, 5, -7},
      {"missing key", [&] { gs->printMobMissingKey(*a); return 0; }, 0, 1, 5, -7},
      {"another is using", [&] { gs->printMobAnotherIsUsing(*a); return 0; }, 0, 1, 5, -7},
      {"missing key or pick", [&] { gs->printMobMissingKeyOrLockpick(*a); return 0; }, 0, 1, 5, -7},
      {"missing pick", [&] { gs->printMobMissingLockpick(*a); return 0; }, 0, 1, 5, -7},
      {"too far", [&] { gs->printMobTooFar(*a); return 0; }, 0, 1, 5, -7},
      {"nothing to get: the player", [&] { gs->printNothingToGet(); return 0; }, 0, 4, 5, -7},
      {"spell collision", [&] { return gs->canNpcCollideWithSpell(*a, target.get(), 5); }, 105, 1, 2, 5},
      {"cast with one parameter gets 0", [&] { gs->invokeSpell(*a, target.get(), 0); return 0; }, 0, 1, 2, 0},
      {"cast without parameters", [&] { gs->invokeSpell(*a, target.get(), 1); return 0; }, 0, 1, 2, -7},
      {"a state by name", [&] { gs->invokeState(a->hnpc, target->hnpc, "player_mob_too_far_away"); return 0; }, 0, 1, 2, -7},
      {"cast of a 200-letter spell", [&] { gs->invokeSpell(*a, target.get(), 2); return 0; }, 0, 1, 2, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* v : {"SEEN_SELF", "SEEN_OTHER"}) gs->findSymbol(v)->set_int(-1);
    gs->findSymbol("SEEN_ARG")->set_int(-7);  // left alone by the functions without an argument
    gs->findSymbol("CALLS")->set_int(0);
    EXPECT_EQ(c.call(), c.result);
    EXPECT_EQ(seen(*gs, "CALLS"), 1);
    EXPECT_EQ(seen(*gs, "SEEN_SELF"), c.seenSelf);
    // OTHER is the one the script held when the call leaves it alone.
    EXPECT_EQ(seen(*gs, "SEEN_OTHER"), c.seenOther);
    EXPECT_EQ(seen(*gs, "SEEN_ARG"), c.seenArg);
    EXPECT_EQ(vm.global_self()->get_instance(), keepSelf);
    EXPECT_EQ(vm.global_other()->get_instance(), keepOther);
  }
}

TEST_F(GameScriptPlayerCalls, PotionKeysWaitForTheirSetting) {
  auto gs   = script(kAll);
  auto hero = npc(*gs, 4, NpcProcessPolicy::Player);
  Morrak::settingsSetI("GAME", "usePotionKeys", 0);
  gs->playerHotLamePotion(*hero);
  gs->playerHotLameHeal(*hero);
  EXPECT_EQ(seen(*gs, "CALLS"), 0);
  Morrak::settingsSetI("GAME", "usePotionKeys", 1);
  gs->playerHotLameHeal(*hero);
  EXPECT_EQ(seen(*gs, "CALLS"), 1);
}

TEST_F(GameScriptPlayerCalls, WithoutTheScriptsFunctions) {
  auto gs = script({});
  // Without a player the plunder message finds nobody to bind, and still runs nothing.
  gs->printNothingToGet();
  Npc* hero = world.insertPlayer(npc(*gs, 4), "");
  auto a    = npc(*gs, 1);
  game_kit::LogCapture log;
  EXPECT_EQ(gs->playerHotKeyScreenMap(*hero), -1);
  EXPECT_EQ(gs->canNpcCollideWithSpell(*a, hero, 1), 1);  // every effect
  gs->playerHotLamePotion(*hero);
  gs->playerHotLameHeal(*hero);
  gs->printMobMissingItem(*a);
  gs->printMobMissingKey(*a);
  gs->printMobAnotherIsUsing(*a);
  gs->printMobMissingKeyOrLockpick(*a);
  gs->printMobMissingLockpick(*a);
  gs->printMobTooFar(*a);
  gs->printNothingToGet();
  gs->invokeSpell(*a, nullptr, 1);
  EXPECT_EQ(seen(*gs, "CALLS"), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(GameScriptPlayerCalls, SpellCastsThatCannotRunAreOnlyLogged) {
  auto gs  = script(kAll);
  auto& vm = gs->getVm();
  auto a   = npc(*gs, 1);
  struct Case {
    int32_t id;
    const char* function;
  } cases[] = {{3, "Spell_Cast_TWOARGS"}, {4, "Spell_Cast_BADARG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    game_kit::LogCapture log;
    EXPECT_NO_THROW(gs->invokeSpell(*a, nullptr, c.id));
    EXPECT_TRUE(log.has(Vantor::Log::Debug, std::string("unable to call spell-script: \"") + c.function + "'"));
    EXPECT_EQ(vm.global_self()->get_instance(), nullptr);
  }
  // An id outside the spell table runs nothing and is logged once.
  for (int32_t id : {-1, 5, 65536}) {
    SCOPED_TRACE(id);
    game_kit::LogCapture log;
    EXPECT_NO_THROW(gs->invokeSpell(*a, nullptr, id));
    EXPECT_NO_THROW(gs->invokeSpell(*a, nullptr, id));
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(vm.global_self()->get_instance(), nullptr);
  }
}

TEST_F(GameScriptPlayerCalls, TheFirstEditionDecidesSpellCollisionsItself) {
  firstEdition();
  auto gs = script(kAll);
  ASSERT_EQ(Morrak::inst()->version().game, 1);
  auto a = npc(*gs, 1), b = npc(*gs, 2);
  // The script's collision function is not asked; a spell without an instance takes in no kind
  // of target.
  EXPECT_EQ(gs->canNpcCollideWithSpell(*a, b.get(), 1), 0);
  EXPECT_EQ(seen(*gs, "CALLS"), 0);
  EXPECT_EQ(gs->canNpcCollideWithSpell(*a, b.get(), 5), 0) << "an id outside the table";
  // The messages the script has still run.
  gs->printMobTooFar(*a);
  EXPECT_EQ(seen(*gs, "CALLS"), 1);
  EXPECT_EQ(seen(*gs, "SEEN_SELF"), 1);
}

// The messages of interactive objects and of plunder that the script lacks: the first edition has
// the player shrug, whoever the message was for; the second shows nothing. A script that has them
// runs them in both.
TEST_F(GameScriptPlayerCalls, MissingMessagesMakeTheFirstEditionsPlayerShrug) {
  const std::vector<std::pair<const char*, std::function<void(GameScript&, Npc&)>>> calls = {
      {"missing item", [](GameScript& gs, Npc& n) { gs.printMobMissingItem(n); }},
      {"missing key", [](GameScript& gs, Npc& n) { gs.printMobMissingKey(n); }},
      {"another is using", [](GameScript& gs, Npc& n) { gs.printMobAnotherIsUsing(n); }},
      {"missing key or pick", [](GameScript& gs, Npc& n) { gs.printMobMissingKeyOrLockpick(n); }},
      {"missing pick", [](GameScript& gs, Npc& n) { gs.printMobMissingLockpick(n); }},
      {"too far", [](GameScript& gs, Npc& n) { gs.printMobTooFar(n); }},
      {"nothing to get", [](GameScript& gs, Npc&) { gs.printNothingToGet(); }},
  };
  struct Case {
    bool first;
    bool withFunctions;
    bool shrugs;
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};  // the first edition stays
  // Both can shrug: who does shows on the models.
  const auto model = shrugModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first ? "first" : "second") + (c.withFunctions ? ", with" : ", without") +
                 " the functions");
    if (c.first) firstEdition();
    auto gs   = script(c.withFunctions ? kAll : std::vector<std::string>{});
    Npc* hero = world.insertPlayer(npc(*gs, 4), "");
    auto a    = npc(*gs, 1);
    hero->setVisual(model->skeleton());
    a->setVisual(model->skeleton());
    for (const auto& [what, call] : calls) {
      SCOPED_TRACE(what);
      hero->stopAnim("T_DONTKNOW");
      call(*gs, *a);
      EXPECT_EQ(shrugging(*a), 0);
      EXPECT_EQ(shrugging(*hero), c.shrugs ? 1 : 0) << "1: the plain body state";
    }
  }
}

// Without a player nobody shrugs, in the edition whose player would.
TEST_F(GameScriptPlayerCalls, WithoutAPlayerNobodyShrugs) {
  firstEdition();
  auto gs          = script({});
  const auto model = shrugModel();
  auto a           = npc(*gs, 1);
  a->setVisual(model->skeleton());
  gs->printMobTooFar(*a);
  gs->printNothingToGet();
  EXPECT_EQ(shrugging(*a), 0);
}

// The map key: the script's function names the item class the player then uses; without it the
// first edition picks the orc's map when held, else the plain map, and the second gives -1.
TEST_F(GameScriptPlayerCalls, MapKeyUsesTheMapItNames) {
  enum Map { None, Plain, Orc };
  struct Case {
    const char* what;
    bool first;
    bool withFunction;  // returns the plain map's class
    bool orcSymbol, plainSymbol;
    bool holdsOrc, holdsPlain;
    Map result;
    Map used;
  } cases[] = {
      {"second: the script's class, held", false, true, true, true, false, true, Plain, Plain},
      {"second: the script's class, not held", false, true, true, true, true, false, Plain, None},
      {"second: no function", false, false, true, true, true, true, None, None},
      {"first: the script's function comes first", true, true, true, true, true, true, Plain, Plain},
      {"first: the orc's map before the plain one", true, false, true, true, true, true, Orc, Orc},
      {"first: the plain map when no orc's map is held", true, false, true, true, false, true, Plain, Plain},
      {"first: no plain map to fall back on", true, false, true, false, false, false, None, None},
      {"first: the orc's map alone", true, false, true, false, true, false, Orc, Orc},
      {"first: no orc's map in the script", true, false, false, true, false, true, Plain, Plain},
      {"first: neither held", true, false, true, true, false, false, None, None},
      {"first: neither in the script", true, false, false, false, false, false, None, None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.first) firstEdition();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    int32_t plainIndex          = -1;
    // Each map's use function writes its number, so the map the player used shows in MAP_USED.
    s.int_var("MAP_USED");
    for (const auto& [name, present, number] :
         {std::tuple{"ITWRWORLDMAP_ORC", c.orcSymbol, int(Orc)}, std::tuple{"ITWRWORLDMAP", c.plainSymbol, int(Plain)}}) {
      if (!present) continue;
      const std::string use = std::string("USE_") + name;
      const uint32_t useFn  = s.function(use);
      s.code().label(use).pushi(number).pushv("MAP_USED").op(Op::MOVI).op(Op::RSR);
      plainIndex = int32_t(s.instance(name, "C_ITEM", name));
      s.code().label(name).pushi(int32_t(useFn)).pushv("C_ITEM.ON_STATE").op(Op::MOVI).op(Op::RSR);
    }
    if (c.withFunction) {
      s.function("PLAYER_HOTKEY_SCREEN_MAP", Type::INT);
      s.code().label("PLAYER_HOTKEY_SCREEN_MAP").pushi(plainIndex).op(Op::RSR);
    }
    auto gs   = bind(s);
    // The used item's function runs in its owner's world's script.
    world.setScript(gs.get());
    auto hero = std::make_unique<Npc>(world, size_t(-1), "", NpcProcessPolicy::Player);
    hero->hnpc           = std::make_shared<skarda::INpc>();
    hero->hnpc->user_ptr = hero.get();
    const size_t orc   = gs->findSymbolIndex("ITWRWORLDMAP_ORC");
    const size_t plain = gs->findSymbolIndex("ITWRWORLDMAP");
    if (c.holdsOrc) hero->addItem(orc, 1);
    if (c.holdsPlain) hero->addItem(plain, 1);
    const auto classOf = [&](Map m) { return m == Orc ? int(orc) : m == Plain ? int(plain) : -1; };
    EXPECT_EQ(gs->playerHotKeyScreenMap(*hero), classOf(c.result));
    EXPECT_EQ(gs->findSymbol("MAP_USED")->get_int(0), int(c.used));
    hero.reset();
    world.setScript(nullptr);
  }
}

}  // namespace
