/*
 * Tests how the player's focus is chosen and how perceptions reach script handlers, against a
 * small script built in memory. ScriptedLevel assembles the script, binds it and puts it into a
 * fresh world; the tests then add characters, items and mobs at chosen distances. The focus tests
 * go from the policy for a weapon to the search itself, with priorities, hidden bodies and a level
 * without a view. The perception tests send messages and read back counters and lists that the
 * script handlers fill.
 */
#include "gamescriptfixture.h"

#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <game_kit/gamescripts.h>
#include <game_kit/sensesscript.h>
#include <game_kit/world/characterstage.h>
#include <game_kit/world/heardperceptions.h>
#include <skarda/addon/focus.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Op  = skarda::DaedalusOpcode;
using Flg = WorldObjects::SearchFlg;

// A level with a script: the four focus records, the spells LIGHT (id 0, collecting all
// characters) and FIREBOLT (id 1), characters NPC_A to NPC_D and a few items.
class ScriptedLevel : public gamescriptfixture::GameScriptFixture {
 protected:
  // May be called repeatedly in one test. It replaces both the binding and the world, so pointers
  // returned by add or addItem before the call are dead after it. Whatever the caller wants in the
  // script has to go in through more, which runs before the script is bound.
  void build(const std::vector<game_kit::FocusRecord>& focus, const std::function<void(skarda_kit::ScriptBuilder&)>& more = {}) {
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    for (auto& f : focus) game_kit::addFocus(s, f);
    game_kit::addSpell(s, "LIGHT", 0, TARGET_COLLECT_ALL, TARGET_TYPE_NPCS);
    game_kit::addSpell(s, "FIREBOLT", 2);
    for (const char* n : {"NPC_A", "NPC_B", "NPC_C", "NPC_D"}) {
      // The instance's code returns at once, so initialising such a character sets nothing and the
      // tests control its values.
      s.instance(n, "C_NPC", n);
      s.code().label(n).op(Op::RSR);
    }
    for (const char* n : {"ITEM_LOOT", "ITEM_RUNE"}) {
      s.instance(n, "C_ITEM", n);
      s.code().label(n).op(Op::RSR);
    }
    game_kit::addCountingFunction(s, "ON_HEAR");
    // Kept before more runs, because the perception tests store this value in a script constant
    // from there.
    onMagic = game_kit::addCountingFunction(s, "ON_MAGIC");
    if (more) more(s);
    // The world first: it points at the binding.
    w.reset();
    gs.reset();
    gs = bind(s);
    w = std::make_unique<World>("LEVEL.ZEN");
    w->setScript(gs.get());
  }
  // Adds a character and ties it to a new script instance; user_ptr leads from that instance back
  // to the Npc. The senses range is set after the initialisation and reaches 2000, which the
  // perception test lowers to shut a hearer out.
  Npc* add(const char* inst, const Vantor::Vec3& at) {
    const size_t idx = gs->findSymbolIndex(inst);
    Npc* n           = w->addNpc(idx, at);
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr     = n;
    n->hnpc->senses_range = 2000;
    return n;
  }
  // Reads the counter that belongs to a function added with addCountingFunction.
  int runs(const std::string& fn) { return gs->findSymbol(fn + "_RUNS")->get_int(0); }
  size_t sym(const char* name) { return gs->findSymbolIndex(name); }

  uint32_t onMagic = 0;
  // Declared before the world, so that it is destroyed after it: members go in reverse order, and
  // the world points at the binding.
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
};

// A record with the same reach, 1000, and the same angle for the three kinds, so that only the
// priorities differ. Despite the 2 in their names the ranges are plain distances: with 200 a
// character at 150 is found and one at 500 is not.
game_kit::FocusRecord wide(const char* name, int32_t pn, int32_t pi, int32_t pm) {
  game_kit::FocusRecord f;
  f.name      = name;
  f.npcRange2 = f.itemRange2 = f.mobRange2 = 1000;
  f.npcAzi = f.itemAzi = f.mobAzi = 45;
  f.npcPrio                       = pn;
  f.itemPrio                      = pi;
  f.mobPrio                       = pm;
  return f;
}

class FocusPolicy : public ScriptedLevel {};

TEST_F(FocusPolicy, RecordAndOptionsByWeapon) {
  build({wide("Focus_Normal", 0, 0, 0), wide("Focus_Melee", 0, 0, 0), wide("Focus_Ranged", 0, 0, 0),
         wide("Focus_Magic", 0, 0, 0)});
  Npc* pl = add("NPC_A", {});
  Item* light = pl->addItem(sym("ITEM_RUNE"), 1);
  const auto none = WorldObjects::NoFlg;
  const auto both = WorldObjects::NoDeath | WorldObjects::NoUnconscious;
  struct Row {
    WeaponState st;
    int32_t spell;  // -1: nothing in hand
    const skarda::IFocus* record;
    Flg flags;
    TargetCollect coll;
    int32_t type;
  };
  // The id 65536 would turn into 0 if it were cut to 16 bits, and the row would then report the
  // collection of LIGHT.
  const std::vector<Row> rows = {
      {WeaponState::NoWeapon, -1, &gs->focusNorm(), none, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::Fist, -1, &gs->focusMelee(), WorldObjects::NoDeath, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::W1H, -1, &gs->focusMelee(), WorldObjects::NoDeath, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::W2H, -1, &gs->focusMelee(), WorldObjects::NoDeath, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::Bow, -1, &gs->focusRange(), both, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::CBow, -1, &gs->focusRange(), both, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::Mage, -1, &gs->focusMage(), both, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::Mage, 0, &gs->focusMage(), both, TARGET_COLLECT_ALL, TARGET_TYPE_NPCS},
      {WeaponState::Mage, 1, &gs->focusMage(), both, TARGET_COLLECT_NONE, 0},
      // An id the spell table lacks keeps the plain collection instead of throwing every frame.
      {WeaponState::Mage, 7, &gs->focusMage(), both, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
      {WeaponState::Mage, 65536, &gs->focusMage(), both, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << int(r.st) << " spell " << r.spell);
    pl->weaponSt                = r.st;
    pl->invent.setActive(r.spell >= 0 ? light : nullptr);
    light->hitem->spell         = r.spell;
    TargetCollect coll          = TARGET_COLLECT_NONE;
    // Type and flags start from values that the policy has to overwrite, so a call that left them
    // alone would show.
    int32_t type                = -1;
    Flg flags                   = WorldObjects::FcOverride;
    const skarda::IFocus& got   = w->searchPolicy(*pl, coll, type, flags);
    // Compares addresses, since the four records hold equal numbers and their contents could not
    // tell them apart.
    EXPECT_EQ(&got, r.record);
    EXPECT_EQ(flags, r.flags);
    EXPECT_EQ(coll, r.coll);
    EXPECT_EQ(type, r.type);
  }
}

TEST_F(FocusPolicy, LongRangeOnlyWithoutWeapon) {
  game_kit::FocusRecord norm = wide("Focus_Normal", 0, -1, -1);
  norm.npcRange2             = 100;
  norm.npcLongRange          = 800;
  game_kit::FocusRecord melee = wide("Focus_Melee", 0, -1, -1);
  melee.npcRange2             = 200;
  melee.npcLongRange          = 800;
  build({norm, melee});
  Npc* pl = add("NPC_A", {});
  // At 500 the character is beyond the normal range of 100 but inside the long range of 800. The
  // melee record has the same long range, which must not count once a weapon is drawn.
  Npc* b  = add("NPC_B", {500, 0, 0});
  w->setPlayer(pl);
  w->objects().tick(0, 0);
  EXPECT_EQ(w->findFocus(Focus()).npc, b);
  EXPECT_FALSE(w->testFocusNpc(b)) << "the single test leaves the long range out";
  pl->weaponSt = WeaponState::W1H;
  EXPECT_FALSE(w->findFocus(Focus())) << "drawn weapons see only their own range";
  b->setPosition({150, 0, 0});
  EXPECT_EQ(w->findFocus(Focus()).npc, b);
  EXPECT_TRUE(w->testFocusNpc(b));
  EXPECT_FALSE(w->testFocusNpc(nullptr));
}

TEST_F(FocusPolicy, PriorityChoice) {
  struct Row {
    int32_t pn, pi, pm;
    bool n, i, m;  // which of the three stand within reach
    char want;     // 'n', 'i', 'm' or '-' for none
  };
  // The choice is not simply the best kind present. With 0,1,1 a lone character gives nothing, and
  // with 2,0,1 a lone item gives nothing, yet with 1,0,2 a lone item is taken.
  const std::vector<Row> rows = {
      // A character below the item, the mob at least as high as the item.
      {0, 1, 1, true, true, true, 'm'},
      {0, 1, 1, true, true, false, 'i'},
      {0, 1, 1, true, false, false, '-'},
      // A character below the item, the mob below the item.
      {1, 2, 0, true, true, true, 'i'},
      {1, 2, 0, true, false, true, 'n'},
      {0, 2, 1, true, false, true, 'm'},
      {0, 2, 1, true, false, false, '-'},
      // The character at least as high as the item, below the mob.
      {1, 0, 2, true, true, true, 'm'},
      {1, 0, 2, true, true, false, 'n'},
      {1, 0, 2, false, true, false, 'i'},
      {1, 0, 2, false, false, false, '-'},
      // The character highest.
      {2, 1, 0, true, true, true, 'n'},
      {2, 1, 0, false, true, true, 'i'},
      {2, 0, 1, false, true, true, 'm'},
      {2, 0, 1, false, true, false, '-'},
      // A negative priority switches a kind off, whatever stands closest.
      {3, -1, 0, false, true, false, '-'},
      {3, -1, 0, true, true, false, 'n'},
      {-1, 0, 0, true, false, false, '-'},
  };
  // No row has these priorities, so the first row builds the level. Rows with equal priorities
  // stand together and share one build.
  std::tuple<int32_t, int32_t, int32_t> bound{-9, -9, -9};
  Npc *pl = nullptr, *n = nullptr;
  Item* it = nullptr;
  // Lives outside the loop and is added again to each new world, whereas the characters and the
  // item belong to the world and are created anew.
  Interactive mob;
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pn << "," << r.pi << "," << r.pm << " " << r.n << r.i << r.m);
    if (bound != std::tuple{r.pn, r.pi, r.pm}) {
      bound = {r.pn, r.pi, r.pm};
      build({wide("Focus_Normal", r.pn, r.pi, r.pm)});
      pl = add("NPC_A", {});
      n  = add("NPC_B", {});
      it = w->addItem(sym("ITEM_LOOT"), Vantor::Vec3{});
      w->addInteractive(&mob);
      w->setPlayer(pl);
    }
    // Well beyond the reach of 1000. The near places are 200 for the item, 300 for the character
    // and 400 for the mob, so wherever the mob wins it does so as the farthest.
    const Vantor::Vec3 away{5000, 0, 0};
    n->setPosition(r.n ? Vantor::Vec3{300, 0, 0} : away);
    it->setPosition(r.i ? 200.f : 5000.f, 0, 0);
    w->invalidateVobIndex();
    mob.setPosition(r.m ? Vantor::Vec3{400, 0, 0} : away);
    w->objects().tick(0, 0);
    const Focus f = w->findFocus(Focus());
    const char got = f.npc != nullptr ? 'n' : f.item != nullptr ? 'i' : f.interactive != nullptr ? 'm' : '-';
    EXPECT_EQ(got, r.want);
    // The letter above is taken from the first pointer set, which would hide a second one; this
    // makes sure that there is none.
    EXPECT_LE(int(f.npc != nullptr) + int(f.item != nullptr) + int(f.interactive != nullptr), 1);
  }
}

TEST_F(FocusPolicy, PlayerStateAndBow) {
  // Mobs are switched off for the bow, so the target can only be found because focOver lets it
  // past both the priority and the sight test.
  game_kit::FocusRecord ranged = wide("Focus_Ranged", 0, 0, -1);
  build({wide("Focus_Normal", 0, 0, 1), ranged});
  EXPECT_FALSE(w->findFocus(Focus())) << "no player";
  Npc* pl = add("NPC_A", {});
  w->setPlayer(pl);
  Interactive bench, target;
  bench.setPosition({100, 0, 0});
  // The target's one attach point lies in a crate: nobody sees it.
  target.setPosition({600, 30, 0});
  target.focOver = true;
  target.attPos.emplace_back();
  w->setPhysic(std::make_unique<DynamicWorld>(*w, game_kit::stage::crates({{600, 0, 0}}, 60)));
  w->addInteractive(&bench);
  w->addInteractive(&target);
  EXPECT_EQ(w->findFocus(Focus()).interactive, &bench);
  // Set directly, to put the player into the state of using the mob without playing out an
  // interaction.
  pl->currentInteract = &bench;
  EXPECT_FALSE(w->findFocus(Focus())) << "using a mob";
  pl->currentInteract = nullptr;
  pl->weaponSt        = WeaponState::Bow;
  EXPECT_EQ(w->findFocus(Focus()).interactive, &target) << "only mobs that take the focus, unseen, prio off";
  pl->weaponSt = WeaponState::CBow;
  EXPECT_EQ(w->findFocus(Focus(bench)).interactive, &target) << "the held mob does not override";
}

TEST_F(FocusPolicy, HiddenFocusNeedsLoot) {
  // The pass without the option goes first, because the ini file stays on disk once written. It
  // has to be there before build, and the assertion confirms that the option took effect.
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide);
    if (hide) put("system/SystemPack.ini", "[PARAMETERS]\nHideFocus=1\n");
    build({wide("Focus_Normal", 0, -1, -1)});
    ASSERT_EQ(Morrak::options().hideFocus, hide);
    Npc* pl   = add("NPC_A", {});
    Npc* dead = add("NPC_B", {300, 0, 0});
    dead->dead = true;
    w->setPlayer(pl);
    w->objects().tick(0, 0);
    EXPECT_EQ(w->findFocus(Focus()).npc, hide ? nullptr : dead) << "nothing to take";
    Item* worn = dead->addItem(sym("ITEM_LOOT"), 1);
    // Worn armour alone does not make a body worth showing, even though the inventory is no longer
    // empty.
    dead->invent.setArmor(worn);
    EXPECT_EQ(w->findFocus(Focus()).npc, hide ? nullptr : dead) << "only what it wears";
    dead->addItem(sym("ITEM_RUNE"), 2);
    EXPECT_EQ(w->findFocus(Focus()).npc, dead) << "something to take";
  }
}

TEST_F(FocusPolicy, NothingIsSearchedWithoutAView) {
  build({wide("Focus_Normal", 0, 0, 0)});
  // A level whose file is missing has no scene view: held objects stay, nothing new is found.
  World blind(session, "MISSING.ZEN", false, [](int) {});
  ASSERT_EQ(blind.view(), nullptr);
  Npc* s   = blind.addNpc(1, {0, 0, 0});
  Npc* c   = blind.addNpc(2, {300, 0, 0});
  Item* it = blind.addItem(3, Vantor::Vec3{200, 0, 0});
  Interactive mob;
  mob.setPosition({100, 0, 0});
  blind.addInteractive(&mob);
  blind.objects().tick(0, 0);
  auto& o = blind.objects();
  // The three objects, at 100, 200 and 300, are inside the 500 given here, so distance is not what
  // keeps them from being found.
  const WorldObjects::SearchOpt opt{0, 500, 30, TARGET_COLLECT_FOCUS, TARGET_TYPE_ALL, WorldObjects::NoFlg};
  EXPECT_EQ(o.findNpcNear(*s, nullptr, opt), nullptr);
  EXPECT_EQ(o.findItem(*s, nullptr, opt), nullptr);
  EXPECT_EQ(o.findInteractive(*s, nullptr, opt), nullptr);
  // With a held object passed in, the same searches return it, which shows that the test of a held
  // object does without the view.
  EXPECT_EQ(o.findNpcNear(*s, c, opt), c);
  EXPECT_EQ(o.findItem(*s, it, opt), it);
  EXPECT_EQ(o.findInteractive(*s, &mob, opt), &mob);
  EXPECT_TRUE(o.testFocusNpc(*s, c, opt));
}

class PerceptionScript : public ScriptedLevel {
 protected:
  void SetUp() override {
    ScriptedLevel::SetUp();
    build({}, [this](skarda_kit::ScriptBuilder& s) {
      // The constant holds the counting handler, which is how the player gets an answer to
      // perception 27 without enabling one. The lambda reads onMagic when build calls it, by which
      // time it is set.
      s.int_const("PLAYER_PERC_ASSESSMAGIC", {int32_t(onMagic)});
      game_kit::addHeardHandlers(s);
    });
  }
};

TEST_F(PerceptionScript, HandlersRunWithinRange) {
  Npc* pl     = add("NPC_A", {0, 0, -100});
  Npc* sender = add("NPC_B", {});
  // At 1500 this hearer is inside its senses of 2000, and outside once they are cut to 1400 below.
  // The other one, at 900, would hear in both cases.
  Npc* hearer = add("NPC_C", {0, 0, 1500});
  Npc* other  = add("NPC_D", {0, 0, 900});
  w->setPlayer(pl);
  hearer->setPerceptionEnable(5, sym("ON_HEAR"));
  game_kit::listen(*other, *gs, {5});
  w->objects().tick(0, 0);

  // Delivered on the next tick, once, to each within range, each to its own handler.
  w->sendPassivePerc(*sender, *pl, 5);
  w->objects().tick(0, 0);
  EXPECT_EQ(runs("ON_HEAR"), 1);
  EXPECT_EQ(game_kit::heard(*other), std::vector<int32_t>{5});
  hearer->hnpc->senses_range = 1400;
  w->sendPassivePerc(*sender, *pl, 5);
  w->objects().tick(0, 0);
  EXPECT_EQ(runs("ON_HEAR"), 1) << "beyond the hearer's senses";
  // The third argument is a squared distance, compared with the square of the senses range. The
  // limit itself still counts: 1400 is heard and 1401 is not.
  EXPECT_FALSE(hearer->perceptionProcess(*sender, nullptr, 1401.f * 1401.f, 5));
  EXPECT_TRUE(hearer->perceptionProcess(*sender, nullptr, 1400.f * 1400.f, 5));
  EXPECT_EQ(runs("ON_HEAR"), 2);

  // A disabled handler is gone; enabling brings it back.
  hearer->setPerceptionDisable(5);
  EXPECT_FALSE(hearer->perceptionProcess(*sender, nullptr, 0, 5));
  hearer->setPerceptionEnable(5, sym("ON_HEAR"));
  EXPECT_TRUE(hearer->perceptionProcess(*sender, nullptr, 0, 5));
  EXPECT_EQ(runs("ON_HEAR"), 3);
  // Numbers outside the perception kinds are refused, without running a handler.
  for (int32_t kind : {0, 33, -1}) EXPECT_FALSE(hearer->perceptionProcess(*sender, nullptr, 0, kind)) << kind;

  // The player answers a spell without a handler of its own, through the script's constant.
  EXPECT_TRUE(pl->perceptionProcess(*sender, nullptr, 0, 27));
  EXPECT_EQ(runs("ON_MAGIC"), 1);
  EXPECT_FALSE(other->perceptionProcess(*sender, nullptr, 0, 27)) << "only the player goes without a handler";
  EXPECT_EQ(runs("ON_MAGIC"), 1);
}

TEST_F(PerceptionScript, ItemMessagesBindTheOthersItem) {
  Npc* pl     = add("NPC_A", {0, 0, -100});
  Npc* sender = add("NPC_B", {});
  Npc* hearer = add("NPC_C", {0, 0, 300});
  game_kit::listen(*hearer, *gs, {6});
  w->setPlayer(pl);
  w->objects().tick(0, 0);
  Item* loot = sender->addItem(sym("ITEM_LOOT"), 1);
  // Of the same class as the sender's item but a separate object, so the check can tell whether
  // the message bound the carried item or the one passed in.
  Item lying(*w, sym("ITEM_LOOT"), Item::T_World);
  auto& itemSym = *gs->getVm().global_item();
  // Cleared first, so that a value left from earlier cannot satisfy the check.
  itemSym.set_instance(nullptr);
  w->sendImmediatePerc(*sender, *sender, *hearer, &lying, 6);
  EXPECT_EQ(itemSym.get_instance(), loot->hitem) << "the other's item of that class";
  // The symbol still holds the loot from the first message, so finding it empty proves that it was
  // reset. Both messages run at once, with no tick in between, and the handler hears both even
  // when no item is bound.
  w->sendImmediatePerc(*sender, *pl, *hearer, &lying, 6);
  EXPECT_EQ(itemSym.get_instance(), nullptr) << "the other carries none";
  EXPECT_EQ(game_kit::heard(*hearer), (std::vector<int32_t>{6, 6}));
}

}  // namespace
