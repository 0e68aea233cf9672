/*
 * Runs the script externals that ask about or change a character's weapons, items, spells, senses
 * and surroundings, and compares their answers with a small level made in code. NpcGearFixture
 * builds that level, its characters and the item classes; run(), runInstance() and runString()
 * push arguments and fetch a result of the matching type. runRows() sends a table of calls through
 * run() and repeats each call without a character, where the shared fallback must come back. Rows
 * act on the same characters one after another, so their order is part of the test.
 */
#include "gamescriptfixture.h"

#include "game/itmflags.h"
#include "physics/dynamicworld.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/logcapture.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/sensesscript.h>
#include <game_kit/world/characterstage.h>
#include <game_kit/world/waynets.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/script_errors.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

struct ItemDef {
  const char* name;
  uint32_t mainFlag;
  uint32_t flags;
  int32_t spell;
  const char* munition;  // null: none
};

// Characters NPC_1 to NPC_4 in a level made in code with a way net, the items a character
// carries in a fight (sword, two-hander, bow, arrows, armour, rune, scroll, food), the spells
// LIGHT (good) and FIREBOLT (bad), and every game external with its caller.
class NpcGearFixture : public gamescriptfixture::GameScriptFixture {
 protected:
  // Item classes, spells and the alarm function must be in the program before it is bound. The
  // world follows, since it is given the bound script, and the characters come after that because
  // npc() needs both.
  void SetUp() override {
    GameScriptFixture::SetUp();
    skarda_kit::ScriptBuilder s = game_kit::gameScript();
    game_kit::declareGameExternals(s);
    game_kit::addCharacters(s, 4);
    const uint32_t two = uint32_t(skarda::ItemFlag::TWO_HANDED_SWORD);
    // The values steer later expectations. ITEM_RUNE carries spell 1 and ITEM_SCROLL spell 0,
    // while ITEM_BADSPELL carries 2, one past the two spells added below. ITEM_FOOD has the
    // mission flag, which keeps it when the inventory is cleared.
    const std::vector<ItemDef> items = {
        {"ITEM_SWORD", ITM_CAT_NF, uint32_t(skarda::ItemFlag::SWORD), 0, nullptr},
        {"ITEM_2H", ITM_CAT_NF, two, 0, nullptr},
        {"ITEM_BOW", ITM_CAT_FF, uint32_t(skarda::ItemFlag::BOW), 0, "ITEM_ARROW"},
        {"ITEM_ARROW", ITM_CAT_MUN, 0, 0, nullptr},
        {"ITEM_ARMOR", ITM_CAT_ARMOR, 0, 0, nullptr},
        {"ITEM_RUNE", ITM_CAT_RUNE, 0, 1, nullptr},
        {"ITEM_SCROLL", ITM_CAT_RUNE, ITM_MULTI, 0, nullptr},
        {"ITEM_FOOD", ITM_CAT_FOOD, ITM_MISSION, 0, nullptr},
        {"ITEM_BADSPELL", ITM_CAT_RUNE, 0, 2, nullptr},
    };
    // Declared first, so the bow can name the arrows' index.
    for (const ItemDef& d : items) s.instance(d.name, "C_ITEM", d.name);
    for (const ItemDef& d : items) {
      auto& c = s.code().label(d.name);
      c.pushi(int32_t(d.mainFlag)).pushv("C_ITEM.MAINFLAG").op(Op::MOVI);
      c.pushi(int32_t(d.flags)).pushv("C_ITEM.FLAGS").op(Op::MOVI);
      c.pushi(d.spell).pushv("C_ITEM.SPELL").op(Op::MOVI);
      c.pushi(7).pushv("C_ITEM.OWNER").op(Op::MOVI);
      c.op(Op::RSR);
    }
    // The order gives the spell ids: LIGHT is 0 and FIREBOLT 1. The last argument is the category
    // that the spell externals report, 0 and 2.
    game_kit::addSpell(s, "LIGHT", 0);
    game_kit::addSpell(s, "FIREBOLT", 2);
    game_kit::addCountingFunction(s, "ON_ALARM");
    gs = bind(s);
    // The bow's munition and the owner index are only known now.
    for (const ItemDef& d : items)
      if (d.munition != nullptr) munition[d.name] = int32_t(gs->findSymbolIndex(d.munition));

    w = std::make_unique<World>("GEAR.ZEN");
    // From the origin WP_HALL is 300 away and WP_YARD 1000, the root of 600 squared plus 800
    // squared. The links run from WP_START to WP_HALL and on to WP_YARD.
    w->setWayNet(WorldKit::makeNet({{"WP_START", 0, 0, 0}, {"WP_HALL", 300, 0, 0}, {"WP_YARD", 600, 0, 800}},
                                   {{0, 1}, {1, 2}}));
    w->setScript(gs.get());
    a    = npc(1, {0, 0, 0});
    b    = npc(2, {0, 0, 400});
    hero = npc(4, {0, 0, -3});
    w->setPlayer(hero);
    lost = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(lost, gs->findSymbolIndex("NPC_3"));
  }

  // The character's record is replaced by a fresh one, initialised from the script and linked back
  // through user_ptr. Senses are set after the initialiser, so they hold whatever it stored: a
  // range of 2000 and sense 1, which the tests use as sight. The record lost in SetUp gets no such
  // link.
  Npc* npc(int id, const Vantor::Vec3& at) {
    const size_t idx = gs->findSymbolIndex("NPC_" + std::to_string(id));
    Npc* n           = w->addNpc(idx, at);
    n->hnpc          = std::make_shared<skarda::INpc>();
    gs->initializeInstanceNpc(n->hnpc, idx);
    n->hnpc->user_ptr     = n;
    n->hnpc->senses_range = 2000;
    n->hnpc->senses       = 1;
    return n;
  }
  // Munition is known as a symbol index only after binding, so it is written into the item's
  // record here and not by the script initialiser. An item added without this helper lacks it.
  Item* give(Npc& n, const char* item, size_t count = 1) {
    Item* it = n.addItem(cls(item), count);
    if (auto m = munition.find(item); m != munition.end()) it->hitem->munition = m->second;
    return it;
  }
  int cls(const char* name) { return int(gs->findSymbolIndex(name)); }
  static Arg npcArg(Npc* n) {
    return [n](skarda::DaedalusVm& vm) { vm.push_instance(n != nullptr ? n->hnpc : nullptr); };
  }
  static Arg itemArg(Item* it) {
    return [it](skarda::DaedalusVm& vm) { vm.push_instance(it != nullptr ? it->hitem : nullptr); };
  }
  Arg lostArg() {
    return [r = lost](skarda::DaedalusVm& vm) { vm.push_instance(r); };
  }
  std::optional<int> run(const std::string& name, const std::vector<Arg>& args) { return runExternal(*gs, name, args); }
  // The callers of instance and string externals leave their result on the stack.
  std::shared_ptr<skarda::DaedalusInstance> runInstance(const std::string& name, const std::vector<Arg>& args) {
    for (auto& p : args) p(gs->getVm());
    call(gs->getVm(), upper(name));
    return gs->getVm().pop_instance();
  }
  std::string runString(const std::string& name, const std::vector<Arg>& args) {
    for (auto& p : args) p(gs->getVm());
    call(gs->getVm(), upper(name));
    return gs->getVm().pop_string();
  }
  static std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  std::shared_ptr<skarda::DaedalusInstance> itemGlobal() { return gs->getVm().global_item()->get_instance(); }
  std::shared_ptr<skarda::DaedalusInstance> otherGlobal() { return gs->getVm().global_other()->get_instance(); }

  // present is compared when it holds a value, so std::nullopt means the result is left unchecked.
  // check looks at side effects and may read the fixture as it stands right after the call.
  struct Row {
    const char* ext;
    std::vector<Arg> args;  // after the character
    std::optional<int> present;
    std::function<void()> check = {};
  };
  // Each row with the character, then with a null record and a record without character, which
  // must give the shared fallback.
  void runRows(Npc* self, const std::vector<Row>& rows) {
    // Rows run in order on the same character, and a change made by one row is seen by the next.
    for (const Row& r : rows) {
      SCOPED_TRACE(r.ext);
      std::vector<Arg> args = {npcArg(self)};
      args.insert(args.end(), r.args.begin(), r.args.end());
      const auto got = run(r.ext, args);
      if (r.present) {
        EXPECT_EQ(got, r.present);
      }
      // The check comes before the calls without a character, because those can overwrite what it
      // reads: npc_getinvitem with a null character, for example, clears ITEM.
      if (r.check) r.check();
      for (const Arg& missing : {npcArg(nullptr), lostArg()}) {
        std::vector<Arg> m = {missing};
        m.insert(m.end(), r.args.begin(), r.args.end());
        const auto res = run(r.ext, m);
        if (res) {
          EXPECT_EQ(*res, game_kit::missingFallback(r.ext));
        }
      }
    }
  }

  std::map<std::string, int32_t> munition;
  std::unique_ptr<GameScript> gs;
  std::unique_ptr<World> w;
  Npc *a = nullptr, *b = nullptr, *hero = nullptr;
  std::shared_ptr<skarda::INpc> lost;
};

class NpcExternalsEquipment : public NpcGearFixture {};

TEST_F(NpcExternalsEquipment, FightModesAndReadiedWeapons) {
  struct Mode {
    WeaponState st;
    std::vector<int> modes;  // npc_isinfightmode true for these of 0..8
    bool readied, melee, ranged;
  };
  // Both melee states answer to mode 2 and both bow states to mode 5. Fists and magic count as
  // fight modes but not as readied weapons. The loop also asks for mode -1, which no row lists and
  // which must be false.
  const std::vector<Mode> cases = {
      {WeaponState::NoWeapon, {0}, false, false, false}, {WeaponState::Fist, {1}, false, false, false},
      {WeaponState::W1H, {2}, true, true, false},         {WeaponState::W2H, {2}, true, true, false},
      {WeaponState::Bow, {5}, true, false, true},         {WeaponState::CBow, {5}, true, false, true},
      {WeaponState::Mage, {7}, false, false, false},
  };
  for (const Mode& c : cases) {
    SCOPED_TRACE(int(c.st));
    a->weaponSt = c.st;
    for (int m = -1; m <= 8; ++m) {
      const bool want = std::find(c.modes.begin(), c.modes.end(), m) != c.modes.end();
      EXPECT_EQ(run("npc_isinfightmode", {npcArg(a), i(m)}), int(want)) << m;
    }
    EXPECT_EQ(run("npc_hasreadiedweapon", {npcArg(a)}), int(c.readied));
    EXPECT_EQ(run("npc_hasreadiedmeleeweapon", {npcArg(a)}), int(c.melee));
    EXPECT_EQ(run("npc_hasreadiedrangedweapon", {npcArg(a)}), int(c.ranged));
  }

  // Into the fight with a weapon of a class: one is made when none is carried. The model shows it
  // at once, in hand, with no draw animation.
  static const game_kit::PoseModel model(game_kit::loopAnims({"S_RUN"}),
                                         game_kit::namedHierarchy(game_kit::characterNodes()));
  a->setVisual(model.skeleton());
  // The last row of the table left the character in the mage state, and that is the state the
  // refused call must leave untouched.
  run("npc_settofightmode", {npcArg(a), i(-1)});
  EXPECT_EQ(a->itemCount(size_t(cls("ITEM_2H"))), 0u);
  EXPECT_EQ(a->weaponState(), WeaponState::Mage) << "a negative instance does nothing";
  run("npc_settofightmode", {npcArg(a), i(cls("ITEM_2H"))});
  EXPECT_EQ(a->itemCount(size_t(cls("ITEM_2H"))), 1u);
  EXPECT_EQ(a->weaponState(), WeaponState::W2H);
  // The record's weapon number is finer than the fight mode: 4 stands for the two-hander, 3 for
  // the sword and 1 for fists, while npc_isinfightmode answers to 2 for the two-hander.
  EXPECT_EQ(a->hnpc->weapon, 4);
  EXPECT_EQ(run("npc_isinfightmode", {npcArg(a), i(2)}), 1);
  ASSERT_NE(a->currentMeleeWeapon(), nullptr);
  EXPECT_TRUE(a->currentMeleeWeapon()->isEquipped()) << "equipped by the rules, not only placed";
  EXPECT_EQ(a->activeWeapon(), a->currentMeleeWeapon());
  EXPECT_EQ(a->visual.fightMode(), WeaponState::W2H);
  EXPECT_EQ(a->visual.swordAttach().bone, "ZS_RIGHTHAND");
  Item* sword = give(*a, "ITEM_SWORD");
  run("npc_settofightmode", {npcArg(a), i(cls("ITEM_SWORD"))});
  EXPECT_EQ(a->itemCount(size_t(cls("ITEM_SWORD"))), 1u) << "the one carried is taken";
  EXPECT_EQ(a->currentMeleeWeapon(), sword);
  EXPECT_EQ(a->hnpc->weapon, 3);
  EXPECT_EQ(a->visual.fightMode(), WeaponState::W1H);
  EXPECT_EQ(a->visual.shieldAttach().bone, "ZS_LEFTARM") << "the one-handed stance takes the shield on the arm";
  run("npc_settofistmode", {npcArg(a)});
  EXPECT_EQ(a->weaponState(), WeaponState::Fist);
  EXPECT_EQ(a->activeWeapon(), nullptr);
  EXPECT_EQ(a->hnpc->weapon, 1);
  EXPECT_EQ(a->visual.fightMode(), WeaponState::Fist);
  EXPECT_EQ(a->visual.swordAttach().bone, "ZS_SWORD") << "the sword goes back to its sheath";
}

TEST_F(NpcExternalsEquipment, EachExternalWithItsCharacterAndWithout) {
  Item* sword = give(*a, "ITEM_SWORD");
  Item* bow   = give(*a, "ITEM_BOW");
  give(*a, "ITEM_ARROW", 20);
  Item* armor = give(*a, "ITEM_ARMOR");
  Item* rune  = give(*a, "ITEM_RUNE");
  give(*a, "ITEM_FOOD", 3);
  // Sword and armour are worn and the rune is in hand, but the bow is merely carried. Hence
  // npc_hasequippedrangedweapon gives 0 while npc_hasrangedweaponwithammo gives 1, for which
  // carrying bow and arrows is enough.
  a->invent.setMelee(sword);
  a->invent.setArmor(armor);
  a->invent.setActive(rune);
  a->lastHitSpell       = 1;
  a->castLevel          = Npc::CastState(18);

  // The arrows tie the rows together. There are 20 at first, removing 0 leaves 20, removing 5
  // leaves 15, and the single removal leaves 14. Asking for 100 then takes the rest instead of
  // failing. The slot rows have to come before this, as they expect 20 arrows in slot 3 of
  // category 1. Slots count from 1, so slot 0 finds nothing.
  const std::vector<Row> rows = {
      {"npc_hasequippedarmor", {}, 1},
      {"npc_hasequippedweapon", {}, 1},
      {"npc_hasequippedmeleeweapon", {}, 1},
      {"npc_hasequippedrangedweapon", {}, 0},
      {"npc_hasrangedweaponwithammo", {}, 1},
      {"npc_hasitems", {i(cls("ITEM_ARROW"))}, 20},
      {"npc_hasitems", {i(cls("ITEM_2H"))}, 0},
      {"npc_hasitems", {i(-5)}, 0},
      {"npc_hasspell", {i(1)}, 1},
      {"npc_hasspell", {i(0)}, 1},  // every plain item carries spell 0
      {"npc_hasspell", {i(2)}, 0},
      {"npc_getactivespell", {}, 1},
      {"npc_getactivespellcat", {}, 2},
      {"npc_getactivespellisscroll", {}, 0},
      {"npc_getactivespelllevel", {}, 3},
      {"npc_isdrawingspell", {}, 0},
      {"npc_isdrawingweapon", {}, 0},
      {"npc_getlasthitspellid", {}, 1},
      {"npc_getlasthitspellcat", {}, 2},
      {"npc_setactivespellinfo", {i(42)}, 0, [&] { EXPECT_EQ(a->spellInfo, 42); }},
      {"npc_getinvitem", {i(cls("ITEM_BOW"))}, cls("ITEM_BOW"), [&] { EXPECT_EQ(itemGlobal(), bow->hitem); }},
      {"npc_getinvitem", {i(cls("ITEM_2H"))}, -1, [&] { EXPECT_EQ(itemGlobal(), nullptr); }},
      {"npc_getinvitembyslot", {i(1), i(2)}, 1, [&] { EXPECT_EQ(itemGlobal(), bow->hitem); }},
      {"npc_getinvitembyslot", {i(1), i(3)}, 20},
      {"npc_getinvitembyslot", {i(1), i(4)}, 0, [&] { EXPECT_EQ(itemGlobal(), nullptr); }},
      {"npc_getinvitembyslot", {i(5), i(1)}, 3},
      {"npc_getinvitembyslot", {i(3), i(0)}, 0},
      {"npc_removeinvitems", {i(cls("ITEM_ARROW")), i(0)}, 0,
       [&] { EXPECT_EQ(a->itemCount(size_t(cls("ITEM_ARROW"))), 20u); }},
      {"npc_removeinvitems", {i(cls("ITEM_ARROW")), i(5)}, 0,
       [&] { EXPECT_EQ(a->itemCount(size_t(cls("ITEM_ARROW"))), 15u); }},
      {"npc_removeinvitem", {i(cls("ITEM_ARROW"))}, 0, [&] { EXPECT_EQ(a->itemCount(size_t(cls("ITEM_ARROW"))), 14u); }},
      {"npc_removeinvitems", {i(cls("ITEM_ARROW")), i(100)}, 0, [&] {
         EXPECT_EQ(a->getItem(size_t(cls("ITEM_ARROW"))), nullptr);
         EXPECT_EQ(run("npc_hasrangedweaponwithammo", {npcArg(a)}), 0) << "the arrows are gone";
       }},
  };
  runRows(a, rows);

  // ITEM is filled with the bow first, otherwise the null below could be left over from an earlier
  // call.
  gs->getVm().global_item()->set_instance(bow->hitem);
  EXPECT_EQ(run("npc_getinvitem", {npcArg(nullptr), i(cls("ITEM_BOW"))}), -1);
  EXPECT_EQ(itemGlobal(), nullptr) << "a missing character clears ITEM";

  // Instance results: the record of the item, null without one or without character.
  struct Inst {
    const char* ext;
    std::shared_ptr<skarda::IItem> want;
  };
  const std::vector<Inst> inst = {
      {"npc_getequippedarmor", armor->hitem},
      {"npc_getequippedmeleeweapon", sword->hitem},
      {"npc_getequippedrangedweapon", nullptr},
      {"npc_getreadiedweapon", rune->hitem},
  };
  for (const Inst& r : inst) {
    SCOPED_TRACE(r.ext);
    EXPECT_EQ(runInstance(r.ext, {npcArg(a)}), r.want);
    EXPECT_EQ(runInstance(r.ext, {npcArg(nullptr)}), nullptr);
    EXPECT_EQ(runInstance(r.ext, {lostArg()}), nullptr);
  }

  // Emptied but for what is worn, held or needed for a mission.
  run("npc_clearinventory", {npcArg(a)});
  EXPECT_EQ(a->invent.size(), 4u);
  for (const char* kept : {"ITEM_SWORD", "ITEM_ARMOR", "ITEM_RUNE", "ITEM_FOOD"})
    EXPECT_NE(a->getItem(size_t(cls(kept))), nullptr) << kept;
}

TEST_F(NpcExternalsEquipment, ItemsInHandPointTheirOwnSymbol) {
  Item* scroll = give(*a, "ITEM_SCROLL", 2);
  Item* rune   = give(*a, "ITEM_RUNE");
  auto& scrollSym = *gs->findSymbol(size_t(cls("ITEM_SCROLL")));
  auto& runeSym   = *gs->findSymbol(size_t(cls("ITEM_RUNE")));
  // Both symbols are emptied so that a record found in them later must have been put there by an
  // external. They are emptied again between calls for the same reason.
  scrollSym.set_instance(nullptr);
  runeSym.set_instance(nullptr);

  a->invent.setActive(scroll);
  EXPECT_EQ(run("npc_isdrawingspell", {npcArg(a)}), cls("ITEM_SCROLL"));
  EXPECT_EQ(scrollSym.get_instance(), scroll->hitem);
  scrollSym.set_instance(nullptr);
  EXPECT_EQ(run("npc_isdrawingweapon", {npcArg(a)}), cls("ITEM_SCROLL"));
  EXPECT_EQ(scrollSym.get_instance(), scroll->hitem);
  EXPECT_EQ(run("npc_getactivespellisscroll", {npcArg(a)}), 1);
  EXPECT_EQ(run("npc_getactivespell", {npcArg(a)}), 0);
  EXPECT_EQ(run("npc_getactivespellcat", {npcArg(a)}), 0);

  // With a rune in hand npc_isdrawingspell answers 0 and leaves the rune's symbol alone, whereas
  // npc_getactivespell returns the spell id 1 and does point the symbol at the record.
  a->invent.setActive(rune);
  EXPECT_EQ(run("npc_isdrawingspell", {npcArg(a)}), 0) << "a rune is no scroll";
  EXPECT_EQ(runeSym.get_instance(), nullptr);
  EXPECT_EQ(run("npc_getactivespell", {npcArg(a)}), 1);
  EXPECT_EQ(runeSym.get_instance(), rune->hitem);
  runeSym.set_instance(nullptr);
  EXPECT_EQ(runInstance("npc_getreadiedweapon", {npcArg(a)}), rune->hitem);
  EXPECT_EQ(runeSym.get_instance(), rune->hitem);

  a->invent.setActive(give(*a, "ITEM_SWORD"));
  EXPECT_EQ(run("npc_getactivespell", {npcArg(a)}), -1) << "a melee weapon drawn";
  EXPECT_EQ(run("npc_getactivespellcat", {npcArg(a)}), 0);
  a->invent.setActive(nullptr);
  EXPECT_EQ(runInstance("npc_getreadiedweapon", {npcArg(a)}), nullptr);
}

TEST_F(NpcExternalsEquipment, CategoriesSlotsAndTheirErrors) {
  for (const char* it : {"ITEM_SWORD", "ITEM_BOW", "ITEM_ARROW", "ITEM_ARMOR", "ITEM_RUNE", "ITEM_SCROLL", "ITEM_FOOD"})
    give(*a, it, 2);
  // Each class is given twice, so a filled slot answers 2, the count in that slot. Category 1
  // lists sword, bow and arrows in this order, and category 3 the rune before the scroll. A slot
  // past the end, slot 0 and slot -1 answer 0 and leave ITEM empty.
  struct Case {
    int category, slot;
    const char* item;  // null: none
  } cases[] = {
      {1, 1, "ITEM_SWORD"}, {1, 2, "ITEM_BOW"},    {1, 3, "ITEM_ARROW"}, {1, 4, nullptr},
      {2, 1, "ITEM_ARMOR"}, {3, 1, "ITEM_RUNE"},   {3, 2, "ITEM_SCROLL"}, {4, 1, nullptr},
      {5, 1, "ITEM_FOOD"},  {6, 1, nullptr},       {1, -1, nullptr},     {1, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.slot);
    gs->getVm().global_item()->set_instance(a->hnpc);  // anything: must be replaced
    const auto got = run("npc_getinvitembyslot", {npcArg(a), i(c.category), i(c.slot)});
    EXPECT_EQ(got, c.item != nullptr ? 2 : 0);
    EXPECT_EQ(itemGlobal(), c.item != nullptr ? a->getItem(size_t(cls(c.item)))->hitem : nullptr);
  }
  for (int bad : {0, 9, -1, 2147483647}) {
    SCOPED_TRACE(bad);
    // A new capture for each category, so a message logged for an earlier value cannot satisfy
    // this one.
    game_kit::LogCapture log;
    gs->getVm().global_item()->set_instance(a->hnpc);
    EXPECT_EQ(run("npc_getinvitembyslot", {npcArg(a), i(bad), i(1)}), 0);
    EXPECT_EQ(itemGlobal(), nullptr);
    EXPECT_TRUE(logged(log, "Unknown item category " + std::to_string(bad)));
  }
  // Category 9 would be logged for a present character, as the loop above shows. Its silence here
  // means the missing character is dealt with before the category is examined.
  game_kit::LogCapture quiet;
  gs->getVm().global_item()->set_instance(a->hnpc);
  EXPECT_EQ(run("npc_getinvitembyslot", {npcArg(nullptr), i(9), i(1)}), 0);
  EXPECT_EQ(itemGlobal(), nullptr) << "a missing character clears ITEM too";
  EXPECT_FALSE(logged(quiet, "Unknown item category")) << "and logs nothing";
}

TEST_F(NpcExternalsEquipment, OwnershipAndSpellIds) {
  Item* sword = give(*a, "ITEM_SWORD");
  // The owner member names a symbol whose current record must be the character's own.
  auto& owner = *gs->findSymbol("NPC_2");
  // Ownership is decided by the very record the symbol holds at the time of the call. A second
  // record placed in the symbol of NPC_2 therefore does not make b the owner. Indexes outside the
  // symbol table, 5 past its size or -1, give 0 and no error.
  struct Case {
    const char* what;
    int32_t ownerSym;
    std::shared_ptr<skarda::DaedalusInstance> held;
    Npc* asked;
    bool owned;
  };
  auto another = std::make_shared<skarda::INpc>();
  const std::vector<Case> cases = {
      {"the owner", int32_t(owner.index()), b->hnpc, b, true},
      {"another character", int32_t(owner.index()), b->hnpc, a, false},
      {"another record of the instance", int32_t(owner.index()), another, b, false},
      {"no such symbol", int32_t(gs->symbolsCount() + 5), b->hnpc, b, false},
      {"a negative owner", -1, b->hnpc, b, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sword->hitem->owner = c.ownerSym;
    owner.set_instance(c.held);
    EXPECT_EQ(run("npc_ownedbynpc", {itemArg(sword), npcArg(c.asked)}), int(c.owned));
  }
  // The last case left a negative owner. A valid one is restored, so the two zeros below are due
  // to the null item and the null character alone.
  sword->hitem->owner = int32_t(owner.index());
  owner.set_instance(b->hnpc);
  EXPECT_EQ(run("npc_ownedbynpc", {itemArg(nullptr), npcArg(b)}), 0);
  EXPECT_EQ(run("npc_ownedbynpc", {itemArg(sword), npcArg(nullptr)}), 0);

  // Spell ids beyond the name table read as the empty record, of category 0, and the script goes
  // on.
  a->lastHitSpell = 0x10001;
  // 0x10001 is 65537, whose low 16 bits are 1, the id of FIREBOLT with category 2.
  // npc_getlasthitspellid returns the number uncut.
  EXPECT_EQ(run("npc_getlasthitspellcat", {npcArg(a)}), 2) << "the low 16 bits index the table";
  EXPECT_EQ(run("npc_getlasthitspellid", {npcArg(a)}), 0x10001);
  Item* bad               = give(*a, "ITEM_BADSPELL");
  a->invent.setActive(bad);
  // The table holds ids 0 and 1, so 2 is the first one beyond it. The active spell's id is not cut
  // to 16 bits as the last hit one is: 65537 gives category 0 here, not 2.
  for (int32_t id : {2, -1, 65536 + 1}) {
    SCOPED_TRACE(id);
    bad->hitem->spell = id;
    std::optional<int> got;
    EXPECT_NO_THROW(got = run("npc_getactivespellcat", {npcArg(a)}));
    EXPECT_EQ(got, 0) << "the empty record's category";
    EXPECT_EQ(run("npc_getlasthitspellid", {npcArg(a)}), 0x10001) << "the script goes on";
  }
}

class NpcExternalsSenses : public NpcGearFixture {
 protected:
  // A crate around the character as the level's physics: it sees nothing outside.
  void shutIn(const Npc& n) {
    w->setPhysic(std::make_unique<DynamicWorld>(*w, game_kit::stage::crates({n.position()}, 400)));
  }
};

TEST_F(NpcExternalsSenses, EachExternalWithItsCharacterAndWithout) {
  Item* lying = w->addItem(size_t(cls("ITEM_SWORD")), Vantor::Vec3{300, -40, 400});
  lying->hitem = std::make_shared<skarda::IItem>();
  gs->initializeInstanceItem(lying->hitem, size_t(cls("ITEM_SWORD")));
  lying->hitem->user_ptr = lying;
  b->setPosition({0, 75, 400});
  a->currentLookAtNpc = b;
  // Facing b, which sight requires.
  a->setDirection(90.f);
  // Expected distances are cut to whole numbers. b is 75 up and 400 away, the root of 165625,
  // about 406.97, so 406; the item at 300, -40, 400 gives about 501.6, so 501, and its height
  // counts as 40 without the sign. Without the second object distances read 2147483647. For
  // perceptions 256 + 5 addresses number 5, 33 is refused, and a handler of -1 leaves none set.
  // The target rows build on each other: none, then b, then none again.
  const std::vector<Row> rows = {
      {"npc_canseenpc", {npcArg(b)}, 1},
      {"npc_canseenpc", {npcArg(nullptr)}, 0},
      {"npc_canseenpcfreelos", {npcArg(b)}, 1},
      {"npc_canseeitem", {itemArg(lying)}, 1},
      {"npc_canseeitem", {itemArg(nullptr)}, 0},
      {"npc_canseesource", {}, 1},
      {"npc_getdisttonpc", {npcArg(b)}, 406},
      {"npc_getdisttonpc", {npcArg(nullptr)}, 2147483647},
      {"npc_getdisttoitem", {itemArg(lying)}, 501},
      {"npc_getdisttoitem", {itemArg(nullptr)}, 2147483647},
      {"npc_getdisttoplayer", {}, 3},
      {"npc_getdisttowp", {s("WP_HALL")}, 300},
      {"npc_getdisttowp", {s("WP_YARD")}, 1000},
      {"npc_getdisttowp", {s("WP_NOWHERE")}, 2147483647},
      {"npc_getheighttonpc", {npcArg(b)}, 75},
      {"npc_getheighttonpc", {npcArg(nullptr)}, 0},
      {"npc_getheighttoitem", {itemArg(lying)}, 40},
      {"npc_getheighttoitem", {itemArg(nullptr)}, 2147483647},
      {"npc_isonfp", {s("BENCH")}, 0},
      {"npc_isinplayersroom", {}, 1},
      {"npc_getportalguild", {}, -1},
      {"npc_gettarget", {}, 0, [&] { EXPECT_EQ(otherGlobal(), nullptr); }},
      {"npc_settarget", {npcArg(b)}, std::nullopt, [&] { EXPECT_EQ(a->target(), b); }},
      {"npc_gettarget", {}, 1, [&] { EXPECT_EQ(otherGlobal(), b->hnpc); }},
      {"npc_settarget", {npcArg(nullptr)}, std::nullopt, [&] { EXPECT_EQ(a->target(), nullptr); }},
      {"npc_setperctime", {f(2.5f)}, std::nullopt, [&] { EXPECT_EQ(a->perceptionTime, 2500u); }},
      {"npc_percenable", {i(256 + 5), i(cls("ON_ALARM"))}, std::nullopt,
       [&] { EXPECT_EQ(a->perceptionHandler(5), ScriptFn(size_t(cls("ON_ALARM")))); }},
      {"npc_percenable", {i(6), i(-1)}, std::nullopt, [&] { EXPECT_FALSE(a->perceptionHandler(6).isValid()); }},
      {"npc_percenable", {i(33), i(cls("ON_ALARM"))}, std::nullopt,
       [&] { EXPECT_FALSE(a->perceptionHandler(33).isValid()); }},
      {"npc_percdisable", {i(5)}, std::nullopt, [&] { EXPECT_FALSE(a->perceptionHandler(5).isValid()); }},
      {"npc_perceiveall", {}, std::nullopt},
      // Without a guild table everyone is hostile: the player stands nearest.
      {"npc_getnexttarget", {}, 1, [&] {
         EXPECT_EQ(otherGlobal(), hero->hnpc);
         EXPECT_EQ(a->target(), hero);
       }},
      {"npc_isdetectedmobownedbynpc", {npcArg(b)}, 0},
  };
  runRows(a, rows);

  struct Text {
    const char* ext;
    std::vector<Arg> args;
    std::string want;
  };
  const std::vector<Text> texts = {
      {"npc_getnearestwp", {}, "WP_START"},
      {"npc_getnextwp", {}, "WP_HALL"},
      {"npc_getdetectedmob", {}, ""},
  };
  for (const Text& t : texts) {
    SCOPED_TRACE(t.ext);
    std::vector<Arg> args = {npcArg(a)};
    args.insert(args.end(), t.args.begin(), t.args.end());
    EXPECT_EQ(runString(t.ext, args), t.want);
    EXPECT_EQ(runString(t.ext, {npcArg(nullptr)}), "");
    EXPECT_EQ(runString(t.ext, {lostArg()}), "");
  }
  EXPECT_EQ(runInstance("npc_getlookattarget", {npcArg(a)}), b->hnpc);
  EXPECT_EQ(runInstance("npc_getlookattarget", {npcArg(b)}), nullptr);
  EXPECT_EQ(runInstance("npc_getlookattarget", {npcArg(nullptr)}), nullptr);
}

TEST_F(NpcExternalsSenses, DistancesThatDoNotFit) {
  // The searcher stands at the origin. For 0.9 and -0.9 the distance is about 1.27 and becomes 1,
  // while the height 0.9 becomes 0. 1073741824 is a power of two, so a float holds it exactly.
  // Larger, infinite and undefined distances give the largest int; the infinite case still has
  // height 0, as its y is 0. With an undefined x the height is not compared.
  struct Case {
    const char* what;
    Vantor::Vec3 at;
    int dist, height;
  } cases[] = {
      {"truncated toward zero", {0.9f, -0.9f, 0}, 1, 0},
      {"far, but it fits", {1073741824.f, 0, 0}, 1073741824, 0},
      {"beyond an int", {3e9f, 3e9f, 0}, 2147483647, 2147483647},
      {"infinite", {std::numeric_limits<float>::infinity(), 0, 0}, 2147483647, 0},
      {"not a number", {std::nanf(""), 0, 0}, 2147483647, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b->setPosition(c.at);
    EXPECT_EQ(run("npc_getdisttonpc", {npcArg(a), npcArg(b)}), c.dist);
    if (!std::isnan(c.at.x)) {
      EXPECT_EQ(run("npc_getheighttonpc", {npcArg(a), npcArg(b)}), c.height);
    }
  }
  w->setPlayer(b);
  b->setPosition({5e9f, 0, 0});
  EXPECT_EQ(run("npc_getdisttoplayer", {npcArg(a)}), 2147483647);

  // Seconds become whole milliseconds: 1.2345 gives 1234. Negative and undefined values end as 0,
  // and one too large for the type as its maximum. The 77 set before each call shows that a result
  // of 0 was really written.
  struct Period {
    float seconds;
    uint64_t ms;
  } periods[] = {
      {1.2345f, 1234}, {0, 0}, {-3, 0}, {std::nanf(""), 0}, {1e30f, std::numeric_limits<uint64_t>::max()},
  };
  for (const Period& p : periods) {
    a->perceptionTime = 77;
    run("npc_setperctime", {npcArg(a), f(p.seconds)});
    EXPECT_EQ(a->perceptionTime, p.ms) << p.seconds;
  }
}

TEST_F(NpcExternalsSenses, NextTargetIsTheNearestSensedEnemy) {
  // The player searches: toward it a character's own attitude counts, so each row sets who is
  // hostile without a guild table.
  Npc* c = npc(3, {0, 0, 300});
  // c and d stand 300 to either side of the player's new place at the origin, and b stays 400
  // away. c was made first, which decides the tie.
  Npc* d = npc(3, {0, 0, -300});
  hero->setPosition({0, 0, 0});
  struct Row {
    const char* what;
    std::function<void()> setup;
    Npc* want;  // null: none, the old target kept
  };
  // With c out of action d wins at the same distance, and with both out, or both friendly, b at
  // 400 is next. A sense range of exactly 300 leaves out even c and d, who stand right at 300.
  // Inside the crate sight reaches nobody, but sense value 4, used as smell, still finds c. Where
  // nobody is wanted, the call must return 0 and clear OTHER.
  const std::vector<Row> rows = {
      {"the two nearest tie: the first reported", [] {}, c},
      {"the first one down", [&] { c->down = true; }, d},
      {"both down", [&] { c->dead = d->down = true; }, b},
      {"a friend nearer", [&] { c->permAttitude = d->permAttitude = ATT_FRIENDLY; }, b},
      {"out of the senses", [&] { hero->hnpc->senses_range = 300; }, nullptr},
      {"not seen, and no smell", [&] { shutIn(*hero); }, nullptr},
      {"smelled through the wall", [&] {
         shutIn(*hero);
         hero->hnpc->senses = 4;
       }, c},
      {"friends only", [&] { b->permAttitude = c->permAttitude = d->permAttitude = ATT_FRIENDLY; }, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Each row starts from the same state, because the setups change characters, senses and
    // physics. setup() has to run after these defaults to override them. a stands at the player's
    // own position and is made friendly, or it would be the nearest enemy, and it is the old
    // target that must survive a failed search.
    for (Npc* n : {b, c, d}) {
      n->down = n->dead = false;
      n->permAttitude   = ATT_HOSTILE;
    }
    a->permAttitude          = ATT_FRIENDLY;
    hero->hnpc->senses_range = 2000;
    hero->hnpc->senses       = 1;
    w->setPhysic(nullptr);
    hero->setTarget(a);
    r.setup();
    gs->getVm().global_other()->set_instance(a->hnpc);
    EXPECT_EQ(run("npc_getnexttarget", {npcArg(hero)}), int(r.want != nullptr));
    EXPECT_EQ(hero->target(), r.want != nullptr ? r.want : a);
    EXPECT_EQ(otherGlobal(), r.want != nullptr ? r.want->hnpc : nullptr);
  }
  gs->getVm().global_other()->set_instance(a->hnpc);
  EXPECT_EQ(run("npc_getnexttarget", {npcArg(nullptr)}), 0);
  EXPECT_EQ(otherGlobal(), nullptr) << "a missing searcher clears OTHER";
}

TEST_F(NpcExternalsSenses, PerceptionsFromTheScript) {
  Npc* c = npc(3, {0, 0, 800});
  c->setPerceptionEnable(9, size_t(cls("ON_ALARM")));
  w->objects().tick(0, 0);
  auto runs = [&] { return gs->findSymbol("ON_ALARM_RUNS")->get_int(0); };

  // Arguments are the sender, the perception number, the victim and the other. The null is the
  // victim here, which is allowed; a null other or sender in the calls further down sends nothing.
  run("npc_sendpassiveperc", {npcArg(a), i(9), npcArg(nullptr), npcArg(b)});
  EXPECT_EQ(runs(), 0) << "waits for the tick";
  w->objects().tick(0, 0);
  EXPECT_EQ(runs(), 1) << "no victim still sends";
  run("npc_sendpassiveperc", {npcArg(a), i(9), npcArg(b), npcArg(nullptr)});
  run("npc_sendpassiveperc", {npcArg(nullptr), i(9), npcArg(b), npcArg(b)});
  w->objects().tick(0, 0);
  EXPECT_EQ(runs(), 1) << "no other, or no sender: nothing";

  // At once, whatever the distance; a target without a handler runs nothing.
  c->setPosition({0, 0, 50000});
  // No tick is needed for this form, and c reacts from 50000 away. The calls after it find no
  // handler on b, none on c for number 10, or no target, so the count stays at 2.
  run("npc_sendsingleperc", {npcArg(a), npcArg(c), i(9)});
  EXPECT_EQ(runs(), 2);
  run("npc_sendsingleperc", {npcArg(a), npcArg(b), i(9)});
  run("npc_sendsingleperc", {npcArg(a), npcArg(c), i(10)});
  run("npc_sendsingleperc", {npcArg(a), npcArg(nullptr), i(9)});
  EXPECT_EQ(runs(), 2);
}

TEST_F(NpcExternalsSenses, PlacesRoomsAndMobs) {
  const WayPoint& fp = w->addFreePoint({100, 0, 0}, {1, 0, 0}, "FP_BENCH_01");
  // The free point lies at 100, 0, 0, so the first position is 100 away from it. 164.9 still
  // counts as on it and 166 does not. Both the point held and the name must fit: a held way point
  // does not count, nor does standing on the spot with none held.
  struct Case {
    const char* what;
    const WayPoint* held;
    Vantor::Vec3 at;
    const char* name;
    bool on;
  } cases[] = {
      {"close, a part of the name", &fp, {200, 0, 0}, "BENCH", true},
      {"the whole name", &fp, {200, 0, 0}, "FP_BENCH_01", true},
      {"100 cm off", &fp, {100, 0, 100}, "BENCH", true},
      {"just inside", &fp, {100, 0, 164.9f}, "BENCH", true},
      {"166 cm off", &fp, {100, 0, 166}, "BENCH", false},
      {"another name", &fp, {200, 0, 0}, "STOOL", false},
      {"the empty name", &fp, {200, 0, 0}, "", false},
      {"a way point is no free point", w->findWayPoint("WP_HALL"), {300, 0, 0}, "HALL", false},
      {"no point held", nullptr, {100, 0, 0}, "BENCH", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    a->currentFp = c.held;
    a->setPosition(c.at);
    EXPECT_EQ(run("npc_isonfp", {npcArg(a), s(c.name)}), int(c.on));
  }

  // Rooms: exact names; outside every room both names are empty.
  skarda::BspTree t;
  t.sectors.push_back({"HUT", {}, {}});
  w->setBsp(t);
  w->assignRoomToGuild("HUT", 9);
  // Portal names are compared exactly, including case, to tell whether a room is shared. The guild
  // goes by the sector: both HUT portals give the 9 assigned to it, the lower-case name matches no
  // sector and gives 0, and being outside gives -1. The player's portal has no influence on the
  // guild.
  struct Room {
    const char* mine;
    const char* players;
    bool same;
    int guild;
  } rooms[] = {
      {"P:HUT_INNER", "P:HUT_INNER", true, 9}, {"P:HUT_INNER", "P:HUT_OUTER", false, 9},
      {"p:hut_inner", "P:HUT_INNER", false, 0}, {"", "", true, -1},
      {"", "P:HUT_INNER", false, -1},
  };
  for (const Room& r : rooms) {
    SCOPED_TRACE(testing::Message() << r.mine << " / " << r.players);
    a->portal    = r.mine;
    hero->portal = r.players;
    EXPECT_EQ(run("npc_isinplayersroom", {npcArg(a)}), int(r.same));
    EXPECT_EQ(run("npc_getportalguild", {npcArg(a)}), r.guild);
  }

  // A level without player: no room to share, no distance to it.
  World alone("ALONE.ZEN");
  Npc* lone       = alone.addNpc(size_t(cls("NPC_3")), {0, 0, 0});
  lone->hnpc      = std::make_shared<skarda::INpc>();
  gs->initializeInstanceNpc(lone->hnpc, size_t(cls("NPC_3")));
  lone->hnpc->user_ptr = lone;
  EXPECT_EQ(run("npc_isinplayersroom", {npcArg(lone)}), 0);
  EXPECT_EQ(run("npc_getdisttoplayer", {npcArg(lone)}), 2147483647);

  // Mobs: the one in use, else the one run into while still where it was found; its model names
  // the scheme.
  const game_kit::PoseModel benchModel({}, game_kit::namedHierarchy({"BIP01"}), "BENCH");
  Interactive bench;
  bench.setVisual(benchModel.skeleton());
  bench.owner = "NPC_2";
  a->moveMob      = &bench;
  // The mob run into counts while the character is less than 10 away from where it was found: 9.9
  // still names it, 10 does not.
  a->moveMobAt    = a->position() + Vantor::Vec3{9.9f, 0, 0};
  EXPECT_EQ(runString("npc_getdetectedmob", {npcArg(a)}), "BENCH");
  EXPECT_EQ(run("npc_isdetectedmobownedbynpc", {npcArg(a), npcArg(b)}), 0) << "only a mob in use";
  a->moveMobAt = a->position() + Vantor::Vec3{10, 0, 0};
  EXPECT_EQ(runString("npc_getdetectedmob", {npcArg(a)}), "");
  // The mob in use is reported although the remembered spot is still 10 away, and the owner is now
  // compared: NPC_2 is the symbol name of b.
  a->currentInteract = &bench;
  EXPECT_EQ(runString("npc_getdetectedmob", {npcArg(a)}), "BENCH");
  EXPECT_EQ(run("npc_isdetectedmobownedbynpc", {npcArg(a), npcArg(b)}), 1);
  EXPECT_EQ(run("npc_isdetectedmobownedbynpc", {npcArg(a), npcArg(hero)}), 0);
  bench.owner = "npc_2";
  EXPECT_EQ(run("npc_isdetectedmobownedbynpc", {npcArg(a), npcArg(b)}), 0) << "the name as written";
  bench.owner = "NPC_2X";
  EXPECT_EQ(run("npc_isdetectedmobownedbynpc", {npcArg(a), npcArg(b)}), 0);
  // The bench goes before the character, which would otherwise leave it on its way out.
  a->currentInteract = nullptr;
  a->moveMob         = nullptr;
}

}  // namespace
