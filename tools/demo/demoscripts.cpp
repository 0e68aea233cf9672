#include "demoscripts.h"

#include "demovideo.h"
#include "demoworld.h"

#include <game_kit/dialoguescript.h>
#include <game_kit/externaltable.h>
#include <game_kit/gamescripts.h>
#include <game_kit/scriptimages.h>
#include <game_kit/sensesscript.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/script_builder.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <variant>

namespace demo {
namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

// The perception a character gets when the player speaks to him, by the game's number for it.
constexpr std::int32_t kAssessTalk = 19;

// One member store of an initialiser: "CLASS.MEMBER"[index] = value.
struct Store {
  std::string member;
  std::variant<std::int32_t, float, std::string> value;
  std::uint8_t index = 0;
};

// Declares `name` as an instance of `parent` and writes its initialiser. String values become the
// nameless constants a compiler makes of literals.
class Initialisers {
 public:
  explicit Initialisers(skarda_kit::ScriptBuilder& s) : s(s) {}

  // `calls` adds code after the stores, such as the externals a character's initialiser calls.
  std::uint32_t instance(const std::string& name, const std::string& cls, const std::vector<Store>& stores,
                         const std::function<void(skarda_kit::ScriptAssembler&)>& calls = {}) {
    const std::uint32_t index = s.instance(name, cls, name);
    auto& code                = s.code();
    code.label(name);
    for (const Store& st : stores) {
      const std::string member = cls + "." + st.member;
      Op move                  = Op::MOVI;
      if (const auto* i = std::get_if<std::int32_t>(&st.value)) {
        code.pushi(*i);
      } else if (const auto* f = std::get_if<float>(&st.value)) {
        code.pushi(std::bit_cast<std::int32_t>(*f));
        move = Op::MOVF;
      } else {
        code.pushv(literal(std::get<std::string>(st.value)));
        move = Op::MOVS;
      }
      if (st.index == 0)
        code.pushv(member);
      else
        code.pushvv(member, st.index);
      code.op(move);
    }
    if (calls) calls(code);
    code.op(Op::RSR);
    return index;
  }

  // The nameless constant a compiler makes of a string literal.
  std::string literal(const std::string& text) {
    const std::string name = skarda_kit::ScriptBuilder::generated(std::to_string(10000 + literals++));
    s.string_const(name, {text});
    return name;
  }

 private:
  skarda_kit::ScriptBuilder& s;
  int literals = 0;
};

skarda_kit::ScriptBuilder withClasses(std::initializer_list<const char*> classes) {
  skarda_kit::ScriptBuilder s;
  for (const char* c : classes) skarda_kit::declare_addon_class(s, skarda_kit::addon_class(c));
  return s;
}

// Declares the externals the demo's code calls as the game's own script declares them, so the
// binding takes each of them.
void declareExternals(skarda_kit::ScriptBuilder& s, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const auto& game = game_kit::gameExternals();
    const auto g     = std::find_if(game.begin(), game.end(), [name](const auto& e) { return e.name == name; });
    if (g != game.end()) {
      const game_kit::ExternalDecl d = game_kit::declarationOf(*g);
      s.external(d.name, d.result, d.params);
      continue;
    }
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
    const auto& common = game_kit::commonExternals();
    const auto c = std::find_if(common.begin(), common.end(), [&upper](const auto& e) { return e.name == upper; });
    if (c == common.end()) throw std::logic_error(std::string("no external ") + name);
    s.external(c->name, c->result, c->params);
  }
}

// What a character's initialiser calls to wear the demo's one model and its body, as the game's
// characters do: without them a character has no visual and nothing of him is drawn.
void wearTheModel(Initialisers& init, skarda_kit::ScriptAssembler& c) {
  c.pushvi("SELF").pushv(init.literal("HUMANS.MDS")).be("MDL_SETVISUAL");
  c.pushvi("SELF").pushv(init.literal("HUM_BODY_NAKED0")).pushi(0).pushi(0).pushv(init.literal(""));
  c.pushi(0).pushi(0).pushi(-1).be("MDL_SETVISUALBODY");
}

// The guide: a character of the hero's model standing by the middle of the room all day, and the
// one conversation he offers, whose line the dialogue library holds and which starts a mission in
// the quest log.
// The externals the characters' code calls, each declared once.
void declareCharacterExternals(skarda_kit::ScriptBuilder& s) {
  declareExternals(s, {"ta_min", "wld_insertnpc", "ai_output", "info_addchoice", "info_clearchoices", "printdebug",
                       "npc_settofightmode", "npc_isinfightmode", "mob_hasitems", "wld_ismobavailable",
                       "npc_playani", "wld_playeffect", "inttostring", "concatstrings", "log_createtopic",
                       "log_settopicstatus", "log_addentry", "npc_getdisttonpc", "npc_percenable",
                       "ai_processinfos", "npc_setattitude", "hlp_isvalidnpc", "npc_isdead",
                       "npc_getstatetime", "playvideo"});
  // The game's script declares how often a character's state loop runs; the kit's table does not
  // know it.
  s.external("NPC_SETPERCTIME", Type::VOID, {{"SELF", Type::INSTANCE}, {"SECONDS", Type::FLOAT}});
}

void addGuide(skarda_kit::ScriptBuilder& s, Initialisers& init, std::int32_t apple, std::int32_t sword,
              std::int32_t creature) {
  // What his loop saw last: the chest's apples, and whether the hero came near.
  s.int_var("DEMO_CHEST_APPLES_SEEN");
  s.int_var("DEMO_HERO_NEAR_SEEN");
  // Whether he has asked for the video of the rat's death, and what the player answered.
  s.int_var("DEMO_VIDEO_ASKED");
  s.int_var("DEMO_VIDEO_PLAYS");
  game_kit::SymbolIndexes symbols;
  // The state the routine names: its start says so in the script's debug output, arms him, tells
  // what he holds, what the chest holds and whether a chest is free for him, greets and lights up;
  // its loop watches the room for as long as the routine lasts.
  for (const char* f : {"ZS_DEMO_STAND", "ZS_DEMO_STAND_END", "B_DEMO_ASSESSTALK"}) symbols[f] = s.function(f);
  // Spoken to, he takes up the conversations he offers, as the game's characters do.
  s.code().label("B_DEMO_ASSESSTALK").pushv(init.literal("DEMO_GUIDE is spoken to")).be("PRINTDEBUG");
  s.code().pushvi("SELF").be("AI_PROCESSINFOS").op(Op::RSR);
  symbols["ZS_DEMO_STAND_LOOP"] = s.function("ZS_DEMO_STAND_LOOP", Type::INT);
  const std::string chest  = init.literal(kChest);
  const std::string apples = init.literal(kChestApples);
  auto& start = s.code().label("ZS_DEMO_STAND");
  start.pushv(init.literal(std::string(kGuide) + " stands at " + kGuidePoint)).be("PRINTDEBUG");
  start.pushvi("SELF").pushi(sword).be("NPC_SETTOFIGHTMODE");
  start.pushv(init.literal(kSwordInHand)).pushvi("SELF").pushi(2).be("NPC_ISINFIGHTMODE").be("INTTOSTRING");
  start.be("CONCATSTRINGS").be("PRINTDEBUG");
  start.pushv(chest).pushi(apple).be("MOB_HASITEMS").pushv("DEMO_CHEST_APPLES_SEEN").op(Op::MOVI);
  start.pushv(apples).pushv("DEMO_CHEST_APPLES_SEEN").be("INTTOSTRING").be("CONCATSTRINGS").be("PRINTDEBUG");
  start.pushv(init.literal(kChestFree)).pushvi("SELF").pushv(init.literal(kChestScheme)).be("WLD_ISMOBAVAILABLE");
  start.be("INTTOSTRING").be("CONCATSTRINGS").be("PRINTDEBUG");
  start.pushvi("SELF").pushv(init.literal(kGreeting)).be("NPC_PLAYANI");
  start.pushv(init.literal(kGuideEffect)).pushvi("SELF").pushvi("SELF");
  start.pushi(0).pushi(0).pushi(0).pushi(0).be("WLD_PLAYEFFECT");
  start.pushvi("SELF").pushi(kAssessTalk).pushi(std::int32_t(symbols.at("B_DEMO_ASSESSTALK"))).be("NPC_PERCENABLE");
  start.pushvi("SELF").pushi(std::bit_cast<std::int32_t>(kGuideWatchSeconds)).be("NPC_SETPERCTIME").op(Op::RSR);

  // The loop: the chest's apples when they differ from what he saw last, then the hero, once,
  // when he is near, then, once, the video when the rat has lain dead long enough (a rat not yet
  // in the world counts as dead, so it must be there first). Comparisons take the value pushed
  // last as their left side.
  auto& loop = s.code().label("ZS_DEMO_STAND_LOOP");
  loop.pushv("DEMO_CHEST_APPLES_SEEN").pushv(chest).pushi(apple).be("MOB_HASITEMS").op(Op::NEQ);
  loop.bz("ZS_DEMO_STAND_LOOP.HERO");
  loop.pushv(chest).pushi(apple).be("MOB_HASITEMS").pushv("DEMO_CHEST_APPLES_SEEN").op(Op::MOVI);
  loop.pushv(apples).pushv("DEMO_CHEST_APPLES_SEEN").be("INTTOSTRING").be("CONCATSTRINGS").be("PRINTDEBUG");
  s.code().label("ZS_DEMO_STAND_LOOP.HERO");
  loop.pushi(0).pushv("DEMO_HERO_NEAR_SEEN").op(Op::EQ).bz("ZS_DEMO_STAND_LOOP.VIDEO");
  loop.pushi(kHeroNearDistance).pushvi("SELF").pushvi("HERO").be("NPC_GETDISTTONPC").op(Op::LT);
  loop.bz("ZS_DEMO_STAND_LOOP.VIDEO");
  loop.pushi(1).pushv("DEMO_HERO_NEAR_SEEN").op(Op::MOVI).pushv(init.literal(kHeroNear)).be("PRINTDEBUG");
  s.code().label("ZS_DEMO_STAND_LOOP.VIDEO");
  loop.pushi(0).pushv("DEMO_VIDEO_ASKED").op(Op::EQ).bz("ZS_DEMO_STAND_LOOP.END");
  loop.pushvi(kCreature).be("HLP_ISVALIDNPC").bz("ZS_DEMO_STAND_LOOP.END");
  loop.pushvi(kCreature).be("NPC_ISDEAD").bz("ZS_DEMO_STAND_LOOP.END");
  loop.pushi(kVideoAfterDeathSeconds).pushvi(kCreature).be("NPC_GETSTATETIME").op(Op::GTE);
  loop.bz("ZS_DEMO_STAND_LOOP.END");
  loop.pushi(1).pushv("DEMO_VIDEO_ASKED").op(Op::MOVI);
  loop.pushv(init.literal(std::string(kVideoAsked) + kVideo)).be("PRINTDEBUG");
  loop.pushv(init.literal(kVideo)).be("PLAYVIDEO").pushv("DEMO_VIDEO_PLAYS").op(Op::MOVI);
  s.code().label("ZS_DEMO_STAND_LOOP.END");
  loop.pushi(0).op(Op::RSR);
  s.code().label("ZS_DEMO_STAND_END").op(Op::RSR);

  const std::string routine = "RTN_START_" + std::to_string(kGuideId);
  symbols[routine]          = s.function(routine);
  const std::string point   = init.literal(kGuidePoint);
  auto& rtn                 = s.code().label(routine);
  for (const auto& [from, to] : {std::pair{0, 12}, std::pair{12, 0}}) {
    rtn.pushvi("SELF").pushi(from).pushi(0).pushi(to).pushi(0).pushi(std::int32_t(symbols.at("ZS_DEMO_STAND")));
    rtn.pushv(point).be("TA_MIN");
  }
  rtn.op(Op::RSR);

  symbols[kGuide] = init.instance(
      kGuide, "C_NPC",
      {{"NAME", std::string("Guide")},
       {"ID", kGuideId},
       {"LEVEL", 3},
       {"GUILD", 1},
       {"VOICE", 1},
       {"ATTRIBUTE", 60, 0},
       {"ATTRIBUTE", 60, 1},
       {"DAILY_ROUTINE", std::int32_t(symbols.at(routine))}},
      [&init](skarda_kit::ScriptAssembler& c) { wearTheModel(init, c); });

  // The conversation: always offered, and saying so when it is; its information speaks the line and
  // offers two choices. Either choice takes the choices away again, which ends the talk.
  const std::string info = kGuideInfo;
  for (const std::string& f : {info + "_INFO", info + "_BYE", info + "_MORE"}) symbols[f] = s.function(f);
  symbols[info + "_CONDITION"] = s.function(info + "_CONDITION", Type::INT);
  s.code().label(info + "_CONDITION").pushv(init.literal(kGuideAsked)).be("PRINTDEBUG").pushi(1).op(Op::RSR);
  game_kit::addDialogueEntries(s,
                               {{.name        = info,
                                 .npc         = kGuide,
                                 .nr          = 1,
                                 .condition   = info + "_CONDITION",
                                 .information = info + "_INFO",
                                 .description = kGuideTopic}},
                               symbols);
  const std::int32_t entry = std::int32_t(symbols.at(info));
  auto& say                = s.code().label(info + "_INFO");
  say.pushvi("SELF").pushvi("OTHER").pushv(init.literal(kDialogueLine)).be("AI_OUTPUT");
  // The mission section and the running status, as the game's scripts name them.
  const std::string quest = init.literal(kGuideQuest);
  say.pushv(quest).pushi(0).be("LOG_CREATETOPIC");
  say.pushv(quest).pushi(1).be("LOG_SETTOPICSTATUS");
  say.pushv(quest).pushv(init.literal(kGuideQuestEntry)).be("LOG_ADDENTRY");
  say.pushi(entry).be("INFO_CLEARCHOICES");
  // A choice added later is listed before the ones added earlier.
  say.pushi(entry).pushv(init.literal(kGuideChoice)).pushi(std::int32_t(symbols.at(info + "_BYE")));
  say.be("INFO_ADDCHOICE");
  say.pushi(entry).pushv(init.literal(kGuideMoreChoice)).pushi(std::int32_t(symbols.at(info + "_MORE")));
  say.be("INFO_ADDCHOICE").op(Op::RSR);
  // Taking his leave, the hero finds the rat between him and the guide.
  const std::string creaturePoint = init.literal(kCreaturePoint);
  for (const auto& [fn, said] : {std::pair{info + "_BYE", kGuideFarewell}, std::pair{info + "_MORE", kGuideMore}}) {
    auto& c = s.code().label(fn);
    c.pushv(init.literal(said)).be("PRINTDEBUG").pushi(entry).be("INFO_CLEARCHOICES");
    if (fn == info + "_BYE") c.pushi(creature).pushv(creaturePoint).be("WLD_INSERTNPC");
    c.op(Op::RSR);
  }

  // The world's start-up puts him at his point; its init has nothing to do.
  s.function("STARTUP_NEWWORLD");
  s.code().label("STARTUP_NEWWORLD").pushi(std::int32_t(symbols.at(kGuide))).pushv(point).be("WLD_INSERTNPC");
  s.code().op(Op::RSR);
  s.function("INIT_NEWWORLD");
  s.code().label("INIT_NEWWORLD").op(Op::RSR);
}

// The rat: a creature of the hero's model in a guild of creatures (whose hit points end at 0, not
// in a swoon), hostile to the hero, standing at its point all day. Its state says when it starts and
// watches its own hit points; the game's death state, which every character that dies enters, says
// who died and keeps the dead in it.
std::int32_t addCreature(skarda_kit::ScriptBuilder& s, Initialisers& init) {
  s.int_var("DEMO_RAT_HIT_POINTS_SEEN");
  game_kit::SymbolIndexes symbols;
  for (const char* f : {"ZS_DEMO_LURK", "ZS_DEMO_LURK_END", "ZS_DEAD"}) symbols[f] = s.function(f);
  symbols["ZS_DEMO_LURK_LOOP"] = s.function("ZS_DEMO_LURK_LOOP", Type::INT);
  symbols["ZS_DEAD_LOOP"]      = s.function("ZS_DEAD_LOOP", Type::INT);
  const std::string hitPoints  = init.literal(kCreatureHitPoints);
  constexpr std::int32_t kHostile = 0;
  // Member reads take the instance the last gmovi named; comparisons take the value pushed last as
  // their left side.
  const auto seeHitPoints = [&](skarda_kit::ScriptAssembler& c) {
    c.gmovi("SELF").pushv("C_NPC.ATTRIBUTE").pushv("DEMO_RAT_HIT_POINTS_SEEN").op(Op::MOVI);
    c.pushv(hitPoints).pushv("DEMO_RAT_HIT_POINTS_SEEN").be("INTTOSTRING").be("CONCATSTRINGS").be("PRINTDEBUG");
  };
  auto& start = s.code().label("ZS_DEMO_LURK");
  start.pushv(init.literal(kCreatureLurks)).be("PRINTDEBUG");
  start.pushvi("SELF").pushi(kHostile).be("NPC_SETATTITUDE");
  seeHitPoints(start);
  start.pushvi("SELF").pushi(std::bit_cast<std::int32_t>(kGuideWatchSeconds)).be("NPC_SETPERCTIME").op(Op::RSR);
  auto& loop = s.code().label("ZS_DEMO_LURK_LOOP");
  loop.pushv("DEMO_RAT_HIT_POINTS_SEEN").gmovi("SELF").pushv("C_NPC.ATTRIBUTE").op(Op::NEQ);
  loop.bz("ZS_DEMO_LURK_LOOP.END");
  seeHitPoints(loop);
  s.code().label("ZS_DEMO_LURK_LOOP.END");
  loop.pushi(0).op(Op::RSR);
  s.code().label("ZS_DEMO_LURK_END").op(Op::RSR);
  s.code().label("ZS_DEAD").gmovi("SELF").pushv("C_NPC.NAME").pushv(init.literal(kDies)).be("CONCATSTRINGS");
  s.code().be("PRINTDEBUG").op(Op::RSR);
  // The dead stay dead: a state without a loop ends after its first round, and the routine would
  // start the lurking again.
  s.code().label("ZS_DEAD_LOOP").pushi(0).op(Op::RSR);

  const std::string routine = "RTN_START_" + std::to_string(kCreatureId);
  symbols[routine]          = s.function(routine);
  const std::string point   = init.literal(kCreaturePoint);
  auto& rtn                 = s.code().label(routine);
  for (const auto& [from, to] : {std::pair{0, 12}, std::pair{12, 0}}) {
    rtn.pushvi("SELF").pushi(from).pushi(0).pushi(to).pushi(0).pushi(std::int32_t(symbols.at("ZS_DEMO_LURK")));
    rtn.pushv(point).be("TA_MIN");
  }
  rtn.op(Op::RSR);
  return std::int32_t(init.instance(kCreature, "C_NPC",
                                    {{"NAME", std::string(kCreatureName)},
                                     {"ID", kCreatureId},
                                     {"LEVEL", 1},
                                     {"GUILD", kCreatureGuild},
                                     {"VOICE", kCreatureVoice},
                                     {"ATTRIBUTE", kCreatureHitPointsMax, 0},
                                     {"ATTRIBUTE", kCreatureHitPointsMax, 1},
                                     {"DAILY_ROUTINE", std::int32_t(symbols.at(routine))}},
                                    [&init](skarda_kit::ScriptAssembler& c) { wearTheModel(init, c); }));
}

}  // namespace

std::vector<std::byte> gameScriptFile() {
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  Initialisers init(s);
  declareExternals(s, {"mdl_setvisual", "mdl_setvisualbody", "equipitem"});
  // A one-handed sword of metal: a melee weapon of the sword kind that cuts (the edge's damage
  // bit), whose visual the compiled mesh stands for. Its range reaches the rat from where the
  // talk leaves the hero.
  constexpr std::int32_t kEdge = 1 << 2, kMetal = 2;
  const std::uint32_t sword = init.instance(kSword, "C_ITEM",
                                            {{"NAME", std::string("Sword")},
                                             {"VALUE", 40},
                                             {"MAINFLAG", 0x2},
                                             {"FLAGS", 0x4000},
                                             {"MATERIAL", kMetal},
                                             {"DAMAGETYPE", kEdge},
                                             {"DAMAGETOTAL", kSwordDamage},
                                             {"RANGE", 200},
                                             {"VISUAL", std::string(kSword) + ".3DS"}});
  init.instance("PC_HERO", "C_NPC",
                {{"NAME", std::string("Hero")},
                 {"ID", 0},
                 {"LEVEL", 1},
                 {"GUILD", 1},
                 {"VOICE", 15},
                 {"ATTRIBUTE", 40, 0},
                 {"ATTRIBUTE", 40, 1},
                 {"ATTRIBUTE", kHeroStrength, 4},
                 // Every blow of a one-handed weapon lands in full.
                 {"HITCHANCE", 100, 1},
                 // As far as he sees: what his action key reaches must be in sight.
                 {"SENSES_RANGE", 2000},
                 {"WP", std::string("WP_DEMO_START")}},
                [&init, sword](skarda_kit::ScriptAssembler& c) {
                  wearTheModel(init, c);
                  c.pushvi("SELF").pushi(std::int32_t(sword)).be("EQUIPITEM");
                });
  const std::uint32_t apple = init.instance(
      "ITFO_APPLE", "C_ITEM", {{"NAME", std::string("Apple")}, {"VALUE", 8}, {"VISUAL", std::string("ITFO_APPLE.3DS")}});
  // What the hero's action key reaches with no weapon drawn: a character ahead within 4 m before an
  // object ahead within 2 m (the chest by the start is in reach there, the guide is not yet), and
  // nothing lying about.
  game_kit::FocusRecord focus;
  focus.name      = "Focus_Normal";
  focus.npcRange2 = 400;
  focus.npcAzi    = 60;
  focus.npcPrio   = 1;
  focus.itemPrio  = -1;
  focus.mobRange2 = 200;
  focus.mobAzi    = 60;
  focus.mobPrio   = 0;
  game_kit::addFocus(s, focus);
  // With the sword drawn: a character ahead within 3 m, nothing else.
  game_kit::FocusRecord melee;
  melee.name      = "Focus_Melee";
  melee.npcRange2 = 300;
  melee.npcAzi    = 45;
  melee.npcPrio   = 1;
  melee.itemPrio  = -1;
  melee.mobPrio   = -1;
  game_kit::addFocus(s, melee);
  declareCharacterExternals(s);
  const std::int32_t creature = addCreature(s, init);
  addGuide(s, init, std::int32_t(apple), std::int32_t(sword), creature);
  return s.build();
}

// The demo's menus: the main menu, and the save and load menus it opens, each with two slots.
std::vector<std::byte> menuScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_MENU", "C_MENU_ITEM"});
  Initialisers init(s);
  // Every menu covers the whole screen with the same picture; its items follow in their order.
  const auto menu = [&init](const char* name, const std::vector<const char*>& items) {
    std::vector<Store> stores = {{"BACKPIC", std::string("DEMO_MENU.TGA")},
                                 {"MUSICTHEME", std::string("DEMO_THEME")},
                                 {"DIMX", 8192},
                                 {"DIMY", 8192}};
    for (size_t i = 0; i < items.size(); ++i)
      stores.push_back({"ITEMS", std::string(items[i]), std::uint8_t(i)});
    init.instance(name, "C_MENU", stores);
  };
  menu("MENU_MAIN", {"MENUITEM_MAIN_TITLE", "MENUITEM_MAIN_START", "MENUITEM_MAIN_SAVE", "MENUITEM_MAIN_LOAD",
                     "MENUITEM_MAIN_EXIT"});
  menu(kSaveMenu, {"MENUITEM_SAVE_TITLE", "MENUITEM_SAVE_SLOT1", "MENUITEM_SAVE_SLOT2"});
  menu(kLoadMenu, {"MENUITEM_LOAD_TITLE", "MENUITEM_LOAD_SLOT1", "MENUITEM_LOAD_SLOT2",
                   "MENUITEM_LOADSAVE_LEVELNAME_VALUE", "MENUITEM_LOADSAVE_THUMBPIC"});

  // Titles, and items a player picks with the keys. In the main menu: a new game; the save menu,
  // only while a game runs; the load menu; and leaving the program. A save slot takes the save's
  // name as it is typed, then saves into its slot; a load slot loads its slot. The load menu shows
  // the selected slot's world and the picture taken when it was saved.
  constexpr std::int32_t kText = 1, kInput = 3, kImage = 0;
  constexpr std::int32_t kSelectable = 4, kCentered = 16, kOnlyInGame = 512;
  constexpr std::int32_t kStartMenu = 2, kClose = 4;
  struct Item {
    const char* name;
    const char* text;
    std::int32_t type;
    int posY;
    std::int32_t flags;
    std::int32_t action;
    std::uint8_t actionIndex;
    const char* actionText;
  };
  const int kDimY = 750;
  for (const Item& it : {
           Item{"MENUITEM_MAIN_TITLE", "Brisveldan", kText, 1000, kCentered, 0, 0, ""},
           Item{"MENUITEM_MAIN_START", "New game", kText, 2500, kCentered | kSelectable, kClose, 0,
                "NEW_GAME"},
           Item{"MENUITEM_MAIN_SAVE", "Save game", kText, 3250, kCentered | kSelectable | kOnlyInGame,
                kStartMenu, 0, kSaveMenu},
           Item{"MENUITEM_MAIN_LOAD", "Load game", kText, 4000, kCentered | kSelectable, kStartMenu, 0,
                kLoadMenu},
           Item{"MENUITEM_MAIN_EXIT", "Leave", kText, 4750, kCentered | kSelectable, kClose, 0, "LEAVE_GAME"},
           Item{"MENUITEM_SAVE_TITLE", "Save game", kText, 1000, kCentered, 0, 0, ""},
           // The game's own save slots name their action second: the first is the name's input.
           Item{"MENUITEM_SAVE_SLOT1", "", kInput, 2500, kCentered | kSelectable, kClose, 1, "SAVEGAME_SAVE"},
           Item{"MENUITEM_SAVE_SLOT2", "", kInput, 3250, kCentered | kSelectable, kClose, 1, "SAVEGAME_SAVE"},
           Item{"MENUITEM_LOAD_TITLE", "Load game", kText, 1000, kCentered, 0, 0, ""},
           Item{"MENUITEM_LOAD_SLOT1", "", kText, 2500, kCentered | kSelectable, kClose, 0, "SAVEGAME_LOAD"},
           Item{"MENUITEM_LOAD_SLOT2", "", kText, 3250, kCentered | kSelectable, kClose, 0, "SAVEGAME_LOAD"},
           Item{"MENUITEM_LOADSAVE_LEVELNAME_VALUE", "", kText, 4250, kCentered, 0, 0, ""},
       }) {
    std::vector<Store> stores = {{"FONTNAME", std::string("FONT_OLD_20_WHITE.TGA")},
                                 {"TEXT", std::string(it.text), 0},
                                 {"TYPE", it.type},
                                 {"FLAGS", it.flags},
                                 {"POSX", 1000},
                                 {"POSY", it.posY},
                                 {"DIMX", 6000},
                                 {"DIMY", kDimY}};
    if (it.action != 0) {
      stores.push_back({"ONSELACTION", it.action, it.actionIndex});
      stores.push_back({"ONSELACTION_S", std::string(it.actionText), it.actionIndex});
    }
    init.instance(it.name, "C_MENU_ITEM", stores);
  }
  // The slot's picture, below its world's name: an image the program fills in.
  init.instance("MENUITEM_LOADSAVE_THUMBPIC", "C_MENU_ITEM",
                {{"TYPE", kImage}, {"POSX", 2500}, {"POSY", 5000}, {"DIMX", 3000}, {"DIMY", 2400}});
  return s.build();
}

std::vector<std::byte> fightScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_FIGHTAI"});
  s.int_const("MAX_FIGHTAI", {2});
  Initialisers init(s);
  // Id 1: attack when in range, run to the enemy when not.
  init.instance("FA_MY_W_COMBO_1", "C_FIGHTAI", {{"MOVE", 2, 0}, {"MOVE", 1, 1}});
  init.instance("FA_MY_W_RUNTO_1", "C_FIGHTAI", {{"MOVE", 1, 0}});
  return s.build();
}

std::vector<std::byte> cameraScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"CCAMSYS"});
  Initialisers init(s);
  struct Mode {
    const char* name;
    float range;
    float elevation;
  };
  for (const Mode& m : {Mode{"CAMMODNORMAL", 3.f, 30.f}, Mode{"CAMMODDIALOG", 2.f, 10.f},
                        Mode{"CAMMODFIRSTPERSON", 0.1f, 0.f}, Mode{"CAMMODDEATH", 4.f, 60.f},
                        Mode{"CAMMODMELEE", 3.f, 30.f}})
    init.instance(m.name, "CCAMSYS",
                  {{"BESTRANGE", m.range},
                   {"MINRANGE", m.range / 2},
                   {"MAXRANGE", m.range * 2},
                   {"BESTELEVATION", m.elevation},
                   {"MAXELEVATION", 89.f},
                   {"VELOTRANS", 40.f},
                   {"VELOROT", 2.f},
                   {"TRANSLATE", 1},
                   {"ROTATE", 1},
                   {"COLLISION", 1}});
  return s.build();
}

std::vector<std::byte> sfxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_SFX"});
  Initialisers init(s);
  init.instance("DEMO_WIND", "C_SFX", {{"FILE", std::string("DEMO_WIND.WAV")}, {"VOL", 90}, {"LOOP", 1}});
  init.instance("DEMO_STEP", "C_SFX", {{"FILE", std::string("DEMO_STEP.WAV")}, {"VOL", 127}});
  init.instance(kFootstep, "C_SFX", {{"FILE", std::string(kFootstep) + ".WAV"}, {"VOL", 127}});
  init.instance(kSwordHitsFlesh, "C_SFX", {{"FILE", std::string(kHitSound) + ".WAV"}, {"VOL", 127}});
  init.instance(kDeathCry, "C_SFX", {{"FILE", std::string(kDeathCrySound) + ".WAV"}, {"VOL", 127}});
  init.instance("MENU_CLICK", "C_SFX", {{"FILE", std::string("DEMO_CLICK.WAV")}, {"VOL", 100}});
  // What the menus play as a player moves through them, picks an item and leaves one.
  for (const char* menuSound : {"MENU_BROWSE", "MENU_SELECT", "MENU_ESC"})
    init.instance(menuSound, "C_SFX", {{"FILE", std::string("DEMO_CLICK.WAV")}, {"VOL", 100}});
  return s.build();
}

std::vector<std::byte> particleFxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"C_PARTICLEFX"});
  Initialisers init(s);
  // Dust rising from a small disc on the floor and fading as it drifts up: a looping emitter of a
  // textured, additive quad per particle, so the world's particle bucket has something to draw.
  init.instance("PFX_DEMO_DUST", "C_PARTICLEFX",
                {{"PPSVALUE", 20.f},
                 {"PPSISLOOPING", 1},
                 {"PPSFPS", 25.f},
                 {"SHPTYPE_S", std::string("CIRCLE")},
                 {"SHPFOR_S", std::string("OBJECT")},
                 {"SHPOFFSETVEC_S", std::string("0 0 0")},
                 {"SHPDISTRIBTYPE_S", std::string("RAND")},
                 {"SHPDIM_S", std::string("60")},
                 {"DIRMODE_S", std::string("DIR")},
                 {"DIRFOR_S", std::string("OBJECT")},
                 {"DIRANGLEHEAD", 0.f},
                 {"DIRANGLEHEADVAR", 180.f},
                 {"DIRANGLEELEV", 90.f},
                 {"DIRANGLEELEVVAR", 15.f},
                 {"VELAVG", 0.08f},
                 {"VELVAR", 0.02f},
                 {"LSPPARTAVG", 1500.f},
                 {"LSPPARTVAR", 300.f},
                 {"FLYGRAVITY_S", std::string("0 0.00002 0")},
                 {"VISNAME_S", std::string(kDustTexture)},
                 {"VISORIENTATION_S", std::string("NONE")},
                 {"VISTEXISQUADPOLY", 1},
                 {"VISTEXCOLORSTART_S", std::string("255 220 160")},
                 {"VISTEXCOLOREND_S", std::string("255 255 255")},
                 {"VISSIZESTART_S", std::string("12 12")},
                 {"VISSIZEENDSCALE", 3.f},
                 {"VISALPHAFUNC_S", std::string("ADD")},
                 {"VISALPHASTART", 255.f},
                 {"VISALPHAEND", 0.f}});
  return s.build();
}

std::vector<std::byte> visualFxScriptFile() {
  skarda_kit::ScriptBuilder s = withClasses({"CFX_BASE"});
  Initialisers init(s);
  init.instance(
      "SPELLFX_LIGHT", "CFX_BASE",
      {{"VISNAME_S", std::string("PFX_DEMO_DUST")},
       {"VISALPHA", 1.f},
       {"EMFXCREATE_S", std::string("")},
       {"EMFXLIFESPAN", 5.f}});
  return s.build();
}

std::vector<std::byte> musicScriptFile(const std::string& themeFile) {
  skarda_kit::ScriptBuilder s = withClasses({"C_MUSICTHEME"});
  Initialisers init(s);
  init.instance("DEMO_THEME", "C_MUSICTHEME",
                {{"FILE", themeFile}, {"VOL", 0.8f}, {"LOOP", 1}, {"TRANSTYPE", 1}, {"TRANSSUBTYPE", 2}});
  return s.build();
}

std::vector<std::byte> dialogueLibrary() {
  std::vector<skarda_kit::ArchiveObjectNode> lines = {skarda_kit::line_object(10, kDialogueLine, false)};
  return skarda_kit::one_object_document(skarda_kit::ArchiveEncoding::BINARY,
                                         skarda_kit::library_object(1, std::move(lines)))
      .write();
}

}  // namespace demo
