// Builds the game-script binding and the side-script tables from kit scripts whose start-up
// constants and arrays (guilds, attitude table, spell tables), looked-up symbols, fight-AI count and
// side-script instances the input chooses, then asks every lookup the game makes of them: the
// guild attitudes over all guilds, the spell lookups by the input's ids, the voice messages and the
// table getters. A script the binding refuses must say so with the script library's error or one
// of the binding's own messages; nothing may crash, and what the binding keeps must match what the
// script declared.
#include "default_flags.h"
#include "gamescript_startup_input.h"

#include "commandline.h"
#include "game/definitions/cameradefinitions.h"
#include "game/definitions/fightai.h"
#include "game/definitions/musicdefinitions.h"
#include "game/definitions/sounddefinitions.h"
#include "game/definitions/spelldefinitions.h"
#include "game/definitions/svmdefinitions.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <skarda/addon/npc.h>
#include <skarda/script_errors.h>
#include <skarda_kit/addon_classes.h>
#include <skarda_kit/script_builder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace gamescript_fuzz;
using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

const char* const kCompiled = "_work/Data/Scripts/_compiled/";
// The most guilds a script of this target declares.
constexpr int32_t kMaxGuilds = 64;
// The largest fight-AI count a script of this target declares.
constexpr int32_t kMaxFightAi = 256;
const char* const kSideScripts[] = {"Fight.dat", "Camera.dat", "Sfx.dat", "ParticleFx.dat", "VisualFx.dat",
                                    "Music.dat"};

// Names the scripts may take: letters, digits and '_' (a compiled script keeps one name per line).
std::string symbolName(const std::string& raw, const char* fallback) {
  std::string s;
  for (unsigned char c : raw) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
      s += char(c);
    else
      s += char('A' + c % 26);
  }
  return s.empty() ? fallback : s;
}

// Script text: printable characters, so the file's value lines stay whole (a broken file is the
// script reader's target, not this one's).
std::string scriptText(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = char(' ' + (static_cast<unsigned char>(c) % 95));
  return s;
}

class Labels {
 public:
  std::string next() { return "L" + std::to_string(n++); }

 private:
  int n = 0;
};

// An instance whose initialiser stores `text` in a string member of its class.
void textInstance(skarda_kit::ScriptBuilder& s, Labels& labels, const std::string& name, const std::string& cls,
                  const std::string& member, const std::string& text) {
  const std::string label = labels.next(), value = label + "_TEXT";
  s.string_const(value, {scriptText(text)});
  s.instance(name, cls, label);
  s.code().label(label).pushv(value).pushv(cls + "." + member).op(Op::MOVS).op(Op::RSR);
}

// An instance whose initialiser stores `value` in an int member of its class.
void intInstance(skarda_kit::ScriptBuilder& s, Labels& labels, const std::string& name, const std::string& cls,
                 const std::string& member, int32_t value) {
  const std::string label = labels.next();
  s.instance(name, cls, label);
  s.code().label(label).pushi(value).pushv(cls + "." + member).op(Op::MOVI).op(Op::RSR);
}

// An instance whose code lies past the end of the script, so running it is a script fault.
void faultingInstance(skarda_kit::ScriptBuilder& s, const std::string& name, const std::string& cls) {
  const uint32_t i          = s.instance(name, cls, {});
  s.record(i).address_label = {};
  s.record(i).word          = 0x7FFFF000;
}

void intSymbol(skarda_kit::ScriptBuilder& s, const StartupInput& in, uint32_t bit, const std::string& name,
               std::vector<int32_t> values) {
  if (!(in.present & bit)) return;
  if (in.retyped & bit)
    s.string_const(name, {"7"});
  else
    s.int_const(name, std::move(values));
}

void floatSymbol(skarda_kit::ScriptBuilder& s, const StartupInput& in, uint32_t bit, const std::string& name,
                 float value) {
  if (!(in.present & bit)) return;
  int32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  if (in.retyped & bit)
    s.int_const(name, {bits});
  else
    s.float_const(name, {value});
}

// A builder that has declared a script's classes, the same for every input: declaring a class
// looks up each member among all records before it, and copying the declarations for every input
// took a few hundred allocations. Each input adds its own symbols and code after them; the scope
// of `Input` takes them away again and checks that what is left is the declaration as it was made.
class DeclaredScript {
 public:
  explicit DeclaredScript(const std::vector<const char*>& classes) {
    for (const char* cls : classes) skarda_kit::declare_addon_class(live, skarda_kit::addon_class(cls));
    pristine = live;
  }

  class Input {
   public:
    explicit Input(DeclaredScript& script) : script(script) {}
    Input(const Input&)            = delete;
    Input& operator=(const Input&) = delete;
    ~Input() {
      script.live.truncate(script.pristine.size());
      script.live.code() = skarda_kit::ScriptAssembler();
      if (!(script.live == script.pristine)) std::abort();
    }
    skarda_kit::ScriptBuilder& builder() { return script.live; }

   private:
    DeclaredScript& script;
  };

 private:
  skarda_kit::ScriptBuilder live, pristine;
};

DeclaredScript& gameClasses() {
  static DeclaredScript classes({"C_NPC", "C_ITEM", "C_FOCUS", "C_SPELL", "C_SVM", "C_GILVALUES"});
  return classes;
}

void gameScript(const StartupInput& in, skarda_kit::ScriptBuilder& s) {
  Labels labels;
  // Without the globals bit one of the five is missing, whichever the guild count names. Far-off
  // code addresses keep the globals off the functions.
  const char* globals[] = {"SELF", "OTHER", "ITEM", "VICTIM", "HERO"};
  for (uint32_t g = 0; g < 5; ++g) {
    if (!(in.present & Globals) && g == uint32_t(in.gilMax) % 5) continue;
    const uint32_t i          = s.instance(globals[g], g == 2 ? "C_ITEM" : "C_NPC", {}, false);
    s.record(i).address_label = {};
    s.record(i).word          = int32_t(0x7FFF0000 + g);
  }
  intSymbol(s, in, GilMax, "GIL_MAX", {in.gilMax});
  intSymbol(s, in, TabAnzahl, "TAB_ANZAHL", {in.tabAnzahl});
  if ((in.present & GilAttitudes) && !in.attitudes.empty()) intSymbol(s, in, GilAttitudes, "GIL_ATTITUDES", in.attitudes);

  std::vector<std::string> spells, letters;
  for (const std::string& n : in.spellNames) spells.push_back(scriptText(n));
  for (const std::string& n : in.aniLetters) letters.push_back(scriptText(n));
  if (spells.empty()) spells.push_back("");
  if (letters.empty()) letters.push_back("");
  if (in.present & SpellNames) {
    if (in.retyped & SpellNames)
      s.int_const("SPELLFXINSTANCENAMES", {1});
    else
      s.string_const("SPELLFXINSTANCENAMES", spells);
  }
  if (in.present & SpellLetters) s.string_const("SPELLFXANILETTERS", letters);
  for (uint8_t i : in.spellInstances) {
    const std::string name = "SPELL_" + symbolName(in.spellNames.empty() ? "" : in.spellNames[i % in.spellNames.size()], "X");
    intInstance(s, labels, name, "C_SPELL", "SPELLTYPE", i);
    // Its cast function, taking none, one or two ints as the index says.
    const std::string cast = "SPELL_CAST_" + name.substr(6);
    skarda_kit::ScriptBuilder::Parameters params;
    for (uint8_t p = 0; p < i % 3; ++p) params.emplace_back("P" + std::to_string(p), Type::INT);
    const std::string label = labels.next();
    s.function(cast, Type::VOID, params, label);
    auto& a = s.code().label(label);
    for (auto p = params.rbegin(); p != params.rend(); ++p) a.pushv(cast + "." + p->first).op(Op::MOVI);
    a.op(Op::RSR);
  }
  if (in.present & AiStates) {
    s.function("C_CANNPCCOLLIDEWITHSPELL", Type::INT, {{"SPELL", Type::INT}});
    s.code().label("C_CANNPCCOLLIDEWITHSPELL").pushv("C_CANNPCCOLLIDEWITHSPELL.SPELL").op(Op::MOVI).pushi(2).op(Op::RSR);
  }
  if (in.present & FaultingSpell) faultingInstance(s, "SPELL_BROKEN", "C_SPELL");

  if (in.present & Currency) s.string_const("TRADE_CURRENCY_INSTANCE", {scriptText(in.currency)});
  if (in.present & GoldItem) textInstance(s, labels, symbolName(in.currency, "ITMI_GOLD"), "C_ITEM", "NAME", "Gold");
  floatSymbol(s, in, TradeMult, "TRADE_VALUE_MULTIPLIER", in.tradeMult);
  floatSymbol(s, in, ViewTime, "VIEW_TIME_PER_CHAR", in.viewTime);
  intSymbol(s, in, CritMult, "DAM_CRITICAL_MULTIPLIER", {in.critMult});
  intSymbol(s, in, DiveTime, "NPC_DAM_DIVE_TIME", {in.critMult});
  intSymbol(s, in, AssessMagic, "PLAYER_PERC_ASSESSMAGIC", {in.tabAnzahl});
  if (in.present & LockPick) textInstance(s, labels, "ITKE_LOCKPICK", "C_ITEM", "NAME", "Pick");
  if (in.present & FirstEditionSet) {
    textInstance(s, labels, "ITMINUGGET", "C_ITEM", "NAME", "Nugget");
    textInstance(s, labels, "ITKELOCKPICK", "C_ITEM", "NAME", "Pick");
  }
  if (in.present & RefreshAtInsert) {
    s.function("B_REFRESHATINSERT");
    s.code().label("B_REFRESHATINSERT").op(Op::RSR);
  }
  if (in.present & FocusNormal) intInstance(s, labels, "FOCUS_NORMAL", "C_FOCUS", "NPC_PRIO", in.critMult);
  if (in.present & FaultingFocus) faultingInstance(s, "FOCUS_MELEE", "C_FOCUS");
  if (in.present & GuildValues) {
    const std::string label = labels.next();
    s.instance("GIL_VALUES", "C_GILVALUES", label);
    s.code().label(label).pushi(in.critMult).pushvv("C_GILVALUES.SWIM_TIME", uint8_t(uint32_t(in.gilMax) % 16)).op(Op::MOVI).op(Op::RSR);
  }
  if (in.present & AiStates) {
    for (const char* f : {"ZS_DEAD", "ZS_DEAD_LOOP", "ZS_TALK", "ZS_TALK_END", "ZS_ATTACK", "ZS_MM_ATTACK"}) {
      s.function(f, Type::INT);
      s.code().label(f).pushi(1).op(Op::RSR);
    }
  }
  if (in.present & MobLists) {
    for (const char* list : {"MOB_SIT", "MOB_LIE", "MOB_CLIMB", "MOB_NOTINTERRUPTABLE"}) {
      if (in.retyped & MobLists)
        s.int_const(list, {0});
      else
        s.string_const(list, {scriptText(in.mobList)});
    }
  }
  if (in.present & EngineMemory) game_kit::addEngineMemoryMarkers(s);

  for (uint16_t voice : in.voices) {
    const std::string name = "SVM_" + std::to_string(voice);
    textInstance(s, labels, name, "C_SVM", "SMALLTALK01", in.svmText);
  }
}

// A side script declaring only the class its instances take; each class is declared once.
DeclaredScript& sideScript(const char* cls) {
  static std::map<std::string, DeclaredScript, std::less<>> declared;
  auto found = declared.find(std::string_view(cls));
  if (found == declared.end()) found = declared.try_emplace(cls, std::vector<const char*>{cls}).first;
  return found->second;
}

void writeFile(const std::string& rel, const std::vector<std::byte>& bytes) {
  std::FILE* f = std::fopen(rel.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void writeScripts(const StartupInput& in, const std::string& root) {
  Labels labels;
  {
    DeclaredScript::Input game(gameClasses());
    gameScript(in, game.builder());
    writeFile(root + kCompiled + "MORRAK.DAT", game.builder().build());
  }
  {
    DeclaredScript::Input script(sideScript("C_FIGHTAI"));
    skarda_kit::ScriptBuilder& fight = script.builder();
    if (in.present & MaxFightAi) {
      if (in.retyped & MaxFightAi)
        fight.string_const("MAX_FIGHTAI", {"3"});
      else
        fight.int_const("MAX_FIGHTAI", {in.maxFightAi});
    }
    for (uint16_t id : in.fightAiIds) {
      const char* prefixes[] = {"FA_ENEMY_PREHIT_", "FA_MY_W_COMBO_", "FA_MY_FK_NOFOCUS_MAG_"};
      const std::string name = prefixes[id % 3] + std::to_string(id / 3);
      const std::string label = labels.next();
      fight.instance(name, "C_FIGHTAI", label);
      fight.code().label(label).pushi(id).pushvv("C_FIGHTAI.MOVE", uint8_t(id % 8)).op(Op::MOVI).op(Op::RSR);
    }
    writeFile(root + kCompiled + "Fight.dat", fight.build());
  }
  {
    DeclaredScript::Input script(sideScript("CCAMSYS"));
    for (const std::string& n : in.cameras) intInstance(script.builder(), labels, symbolName(n, "CAMMODNORMAL"), "CCAMSYS", "COLLISION", 1);
    writeFile(root + kCompiled + "Camera.dat", script.builder().build());
  }
  {
    DeclaredScript::Input script(sideScript("C_SFX"));
    for (const std::string& n : in.sounds) textInstance(script.builder(), labels, symbolName(n, "SFX"), "C_SFX", "FILE", n);
    writeFile(root + kCompiled + "Sfx.dat", script.builder().build());
  }
  {
    DeclaredScript::Input script(sideScript("C_MUSICTHEME"));
    for (const std::string& n : in.themes) textInstance(script.builder(), labels, symbolName(n, "THEME"), "C_MUSICTHEME", "FILE", n);
    writeFile(root + kCompiled + "Music.dat", script.builder().build());
  }
  {
    DeclaredScript::Input script(sideScript("C_PARTICLEFX"));
    for (const std::string& n : in.particles) textInstance(script.builder(), labels, symbolName(n, "PFX"), "C_PARTICLEFX", "VISNAME_S", n);
    writeFile(root + kCompiled + "ParticleFx.dat", script.builder().build());
  }
  {
    DeclaredScript::Input script(sideScript("CFX_BASE"));
    for (size_t i = 0; i < in.effects.size(); ++i) {
      const uint8_t creates = i < in.effectCreates.size() ? in.effectCreates[i] : 0xFF;
      std::string target;
      if (creates != 0xFF) target = symbolName(in.effects[creates % in.effects.size()], "VFX");
      textInstance(script.builder(), labels, symbolName(in.effects[i], "VFX"), "CFX_BASE", "EMFXCREATE_S", target);
    }
    writeFile(root + kCompiled + "VisualFx.dat", script.builder().build());
  }
}

void removeScripts(const std::string& root) {
  std::filesystem::remove(root + kCompiled + "MORRAK.DAT");
  for (const char* n : kSideScripts) std::filesystem::remove(root + kCompiled + n);
}

// The game object over a kit game folder, made again when the edition changes (the edition is read
// when it starts). Scripts are written after it has mounted the folder, so every start-up reads
// them afresh from disk. The command line and the resources (with their sound device, whose set-up
// cost more than all of an input's work) are made once: a new game object mounts the folder anew.
struct Shell {
  Shell() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    folder = std::make_unique<game_kit::GameFolder>();
    root   = folder->root();
    device = std::make_unique<Vantor::Device>(backend);
  }

  void start(bool firstEdition) {
    if (morrak != nullptr && firstEdition == first) return;
    morrak.reset();
    removeScripts(root);
    const std::string marker = root + "_work/Data/Scripts/content/CUTSCENE/OU.BIN";
    if (firstEdition)
      folder->file("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x");
    else
      std::filesystem::remove(marker);
    if (cmd == nullptr) {
      game_kit::Argv args({"-g", root});
      static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
      cmd = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
      res = std::make_unique<Resources>(*device);
    }
    morrak = std::make_unique<Morrak>();
    first  = firstEdition;
    if (Morrak::inst()->version().game != (firstEdition ? 1 : 2)) std::abort();
  }

  // Frees the input's side-script tables before the input ends: the game keeps them until the next
  // build, and an input whose tables took more allocations than the one before looked like a leak
  // to the fuzzer, which then ran it again. With its scripts gone the build fails at its first file,
  // having let all six go.
  void dropTables() {
    removeScripts(root);
    try {
      Morrak::inst()->setupGlobalScripts();
    } catch (const std::length_error&) {
    }
    if (Morrak::fai() != nullptr || Morrak::musicDef() != nullptr) std::abort();
  }

  std::unique_ptr<game_kit::GameFolder> folder;
  std::string root;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
  bool first = false;
};

Shell* shell = nullptr;

// What the binding must have kept of the script's guild constants.
void checkGuilds(const GameScript& gs, const StartupInput& in) {
  size_t expected = 0;
  if ((in.present & GilMax) && !(in.retyped & GilMax) && in.gilMax > 0)
    expected = std::min(size_t(in.gilMax), GameScript::maxGuilds);
  if (gs.guildCount() != expected) std::abort();
  if (gs.guildAttitudes().size() != expected * expected) std::abort();
}

// The values of the script's constants, or their fallbacks when absent or of another type.
void checkValues(const GameScript& gs, const StartupInput& in) {
  const auto declared = [&](uint32_t bit) { return (in.present & bit) && !(in.retyped & bit); };
  float trade = 1.f, view = 550.f;
  if (!(in.firstEdition & 1)) {
    if (declared(TradeMult)) trade = in.tradeMult;
    if (declared(ViewTime) && in.viewTime > 0.f) view = in.viewTime;
  }
  const auto same = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  if (!same(gs.tradeValueMultiplier(), trade) || !same(gs.viewTimePerCharacter(), view)) std::abort();
  if (gs.criticalDamageMultiplyer() != (declared(CritMult) ? in.critMult : 2)) std::abort();
}

void askGuilds(GameScript& gs, World& world) {
  const size_t count = gs.guildCount();
  std::vector<int32_t> guilds = {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
                                 int32_t(count), int32_t(count) + 1};
  for (size_t g = 0; g < count && g < 48; ++g) guilds.push_back(int32_t(g));
  std::vector<std::unique_ptr<Npc>> npcs;
  for (int32_t g : guilds) {
    auto n         = std::make_unique<Npc>(world, size_t(-1), "");
    n->hnpc        = std::make_shared<skarda::INpc>();
    n->hnpc->guild = g;
    npcs.push_back(std::move(n));
  }
  auto player            = std::make_unique<Npc>(world, size_t(-1), "", NpcProcessPolicy::Player);
  player->hnpc           = std::make_shared<skarda::INpc>();
  npcs.front()->permAttitude = ATT_FRIENDLY;
  npcs.front()->hnpc->aivar[15] = 1;
  npcs.front()->hnpc->aivar[36] = 1;
  for (const auto& a : npcs) {
    for (const auto& b : npcs) (void)gs.guildAttitude(*a, *b);
    (void)gs.personAttitude(*a, *player);
    (void)gs.personAttitude(*player, *a);
    (void)gs.isFriendlyFire(*a, *player);
    (void)gs.isFriendlyFire(*player, *a);
  }
}

void askSpells(GameScript& gs, const StartupInput& in, World& world) {
  Npc caster(world, size_t(-1), ""), target(world, size_t(-1), "");
  caster.hnpc = std::make_shared<skarda::INpc>();
  std::vector<int32_t> ids = in.spellIds;
  for (int32_t id : {-1, 0, 1, 65535, 65536, std::numeric_limits<int32_t>::min()}) ids.push_back(id);
  for (int32_t id : ids) {
    try {
      (void)gs.spellDesc(id);
    } catch (const skarda::DaedalusIllegalIndexAccess&) {
    }
    try {
      (void)gs.spellVfx(id);
    } catch (const skarda::DaedalusIllegalIndexAccess&) {
    }
    try {
      gs.invokeSpell(caster, &target, id);
    } catch (const skarda::DaedalusIllegalIndexAccess&) {
    }
    try {
      (void)gs.canNpcCollideWithSpell(caster, nullptr, id);
    } catch (const skarda::DaedalusIllegalIndexAccess&) {
    }
  }
  SpellDefinitions& spells = gs.spellDefinitions();
  for (const std::string& n : in.names) (void)spells.find(n);
  for (const std::string& n : in.spellNames) (void)spells.find(n);
}

void askVoices(GameScript& gs, const StartupInput& in) {
  SvmDefinitions& svm = gs.svmDefinitions();
  for (size_t i = 0; i < in.speeches.size(); ++i) {
    const int32_t voice = i < in.speechVoices.size() ? in.speechVoices[i] : int32_t(i);
    (void)svm.find(in.speeches[i], voice);
    (void)svm.find("$SMALLTALK01", voice);
  }
  for (uint16_t v : in.voices) (void)svm.find("$SMALLTALK01", v);
}

void askLookups(GameScript& gs, const StartupInput& in) {
  for (const std::string& n : in.names) {
    (void)gs.searchScheme(n, "MOB_SIT");
    (void)gs.schemeToBodystate(n);
    (void)gs.findSymbolIndex(n);
  }
  for (size_t i = 0; i < gs.symbolsCount() + 2 && i < 64; ++i) {
    (void)gs.findNpcById(i);
    (void)gs.aiState(ScriptFn(i));
  }
  (void)gs.rand(0);
  (void)gs.rand(uint32_t(in.gilMax));
  (void)gs.playerPercAssessMagic();
  (void)gs.npcDamDiveTime();
  (void)gs.guildVal();
  (void)gs.menuMain();
  gs.tick(16);
}

void askTables(const StartupInput& in) {
  Morrak& game = *Morrak::inst();
  std::vector<std::string> names = in.names;
  for (const auto* l : {&in.cameras, &in.sounds, &in.themes, &in.particles, &in.effects})
    for (const std::string& n : *l) names.push_back(symbolName(n, "X"));
  if (FightAi* fai = Morrak::fai())
    for (size_t id = 0; id < fai->size() + 2 && id < 64; ++id) (void)(*fai)[id];
  VisualFx::Key key;
  for (const std::string& n : names) {
    if (CameraDefinitions* cams = Morrak::cameraDef()) (void)cams->mobsiCam(n, n);
    if (SoundDefinitions* sfx = Morrak::sfx()) (void)(*sfx)[n];
    (void)game.loadVisualFx(n);
    // The music and particle tables pass a script's fault on to the caller.
    try {
      if (MusicDefinitions* music = Morrak::musicDef()) (void)(*music)[n];
    } catch (const skarda::Error&) {
    }
    try {
      const ParticleFx* p = game.loadParticleFx(n, true);
      (void)game.loadParticleFx(n + ".pfx", true);
      (void)game.loadParticleFx(p, &key);
      (void)game.loadParticleFx(p, nullptr);
    } catch (const skarda::Error&) {
    }
  }
}

// One input's start-up and questions, over the scripts written for it.
void run(const StartupInput& in) {
  Morrak& game = *Morrak::inst();
  try {
    game.setupGlobalScripts();
  } catch (const skarda::Error&) {
    // A side script the tables cannot read: the library's error, as for any broken script.
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  try {
    gs = std::make_unique<GameScript>(session);
  } catch (const skarda::Error&) {
    return;
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    if (what != "Cannot find script symbol SELF, OTHER, ITEM, VICTIM, or HERO! Cannot proceed!" &&
        what != "spellFxInstanceNames and/or spellFxAniLetters not found")
      throw;
    return;
  }

  checkGuilds(*gs, in);
  checkValues(*gs, in);
  World world("FUZZ.ZEN");
  askGuilds(*gs, world);
  askSpells(*gs, in, world);
  askVoices(*gs, in);
  askLookups(*gs, in);
  askTables(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The seeds are a few hundred bytes; at 4 KB the lists make scripts of thousands of symbols, ten
  // times the cost of a seed for no path a smaller input misses.
  //
  // Every input runs thousands of the same edges (the class bindings, the script reader), and the
  // fuzzer's rare-feature schedule counted each of them as rare until it had been seen 255 times,
  // looking each one up among the rarest for every input: a quarter to a third of the target's
  // time over its first minute. Counted rare only up to 16 sightings, the schedule still favours the inputs
  // that reach what few others do; over the same minute the corpus reached the same coverage.
  FuzzFlags::defaults(argc, argv, 1024, {"-entropic_feature_frequency_threshold=16"});
  shell = new Shell();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartupInput in;
  Reader r(data, size);
  in.io(r);
  // The guild count the script declares is the target's choice: the binding's table has a side of
  // that many guilds, so counts above a few dozen are folded back. The cap on what a script may
  // declare is the binding's tests' to show.
  if (in.gilMax > kMaxGuilds) in.gilMax %= kMaxGuilds + 1;
  // The fight table looks up seventeen names for every id below the count, up to the size of the
  // side script's code: a few hundred ids already pass that cap, and more only cost lookups.
  if (in.maxFightAi > kMaxFightAi) in.maxFightAi %= kMaxFightAi + 1;

  shell->start(in.firstEdition & 1);
  writeScripts(in, shell->root);
  run(in);
  shell->dropTables();
  return 0;
}

