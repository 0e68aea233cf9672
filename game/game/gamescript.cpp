/*
 * Ties the game script to the running session: it creates the script machine, reads the constants,
 * spell tables and guild data the game needs, and runs script functions on the game's behalf. The
 * invoke and print methods share one pattern: find the function, bind SELF and where needed OTHER
 * or VICTIM to the characters' script records, call, and fall back to a fixed behaviour when the
 * script lacks the function. Records and Npc objects are linked both ways, through hnpc and
 * user_ptr. The order of initialisation matters, because script initialisers run during it and
 * later steps use tables sized by earlier ones.
 */
#include "gamescript.h"

#include "gameedition.h"
#include "game/gamesession.h"
#include "game/spellidcheck.h"
#include "morrak.h"
#include "utils/string_frm.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace {

// createVm picks the script's language with this and the constructor stores it in vmLang, so
// initSettings can tell whether the setting has changed since.
int32_t languageSetting() {
  return Morrak::settingsGetI("GAME", "language");
}

}  // namespace

GameScript::GameScript(GameSession& owner) : owner(owner), vm(createVm(*Morrak::inst())), randGen(5489) {
  // The five globals are checked first, since later calls dereference some of them without a test.
  if (vm.global_self() == nullptr || vm.global_other() == nullptr || vm.global_item() == nullptr ||
      vm.global_victim() == nullptr || vm.global_hero() == nullptr)
    throw std::runtime_error("Cannot find script symbol SELF, OTHER, ITEM, VICTIM, or HERO! Cannot proceed!");

  // Set before initSettings is called below, so that this first call finds no change and leaves
  // the dialogues alone.
  vmLang = languageSetting();
  // The handler and the script classes must be in place before initCommon, which already runs
  // script initialisers.
  vm.register_exception_handler(skarda::lenient_vm_exception_handler);
  Morrak& game = *Morrak::inst();
  game.setupCommonScriptClasses(vm);
  game.setupVmCommonApi(vm);
  initCommon();

  initSettings();
  game.onSettingsChanged.bind(this, &GameScript::initSettings);
}

GameScript::~GameScript() {
  SpellIdCheck::forget(*this);
  // Settings may change while a session is torn down; the hook must not reach a half-destroyed binding.
  if (Morrak* game = Morrak::inst()) game->onSettingsChanged.ubind(this, &GameScript::initSettings);
}

skarda::DaedalusVm GameScript::createVm(Morrak& game) {
  const auto lang                = ScriptLang(languageSetting());
  skarda::DaedalusScript script  = game.loadScript(game.defaultGameDatFile(), lang);
  // isRequired has to look at the script before it is moved into the machine below. Scripts that
  // need engine memory additionally run with the const specifier ignored.
  const bool needsEngineMemory   = DirectMemory::isRequired(script);
  const std::uint8_t flags =
      needsEngineMemory ? std::uint8_t(skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS |
                                       skarda::DaedalusVmExecutionFlag::IGNORE_CONST_SPECIFIER)
                        : std::uint8_t(skarda::DaedalusVmExecutionFlag::ALLOW_NULL_INSTANCE_ACCESS);
  return skarda::DaedalusVm(std::move(script), flags);
}

namespace {

// The stubs tell once per run of the program, however many sessions call them.
void notImplementedOnce(bool& told, std::string_view name) {
  if (told) return;
  told = true;
  Vantor::Log::e("not implemented call [", name, "]");
}

}  // namespace

int GameScript::hlp_random(int max) {
  // A bound of 0 or below draws as a bound of 1: 0, with the generator advanced all the same.
  return int(rand(max > 0 ? uint32_t(max) : 1u));
}

bool GameScript::wld_israining() {
  static bool told = false;
  notImplementedOnce(told, "wld_israining");
  return false;
}

void GameScript::mdl_applyrandomani(std::shared_ptr<skarda::INpc>, std::string_view, std::string_view) {
  static bool told = false;
  notImplementedOnce(told, "mdl_applyrandomani");
}

void GameScript::mdl_applyrandomanifreq(std::shared_ptr<skarda::INpc>, std::string_view, float) {
  static bool told = false;
  notImplementedOnce(told, "mdl_applyrandomanifreq");
}

void GameScript::mdl_applyrandomfaceani(std::shared_ptr<skarda::INpc>, std::string_view, float, float, float,
                                        float, float) {
  static bool told = false;
  notImplementedOnce(told, "mdl_applyrandomfaceani");
}

void GameScript::npc_perceiveall(std::shared_ptr<skarda::INpc>) {}

bool GameScript::npc_isdetectedmobownedbyguild(std::shared_ptr<skarda::INpc>, int) {
  static bool told = false;
  notImplementedOnce(told, "npc_isdetectedmobownedbyguild");
  return false;
}

bool GameScript::game_initgerman() {
  return true;
}

bool GameScript::game_initenglish() {
  return true;
}


void GameScript::initCommon() {
  initExternals();
  spells = std::make_unique<SpellDefinitions>(vm);
  svm    = std::make_unique<SvmDefinitions>(vm);

  cFocusNorm  = findFocus("Focus_Normal");
  cFocusMelee = findFocus("Focus_Melee");
  cFocusRange = findFocus("Focus_Ranged");
  cFocusMage  = findFocus("Focus_Magic");

  ZS_Dead        = aiState(ScriptFn(findSymbolIndex("ZS_Dead"))).funcIni;
  ZS_Unconscious = aiState(ScriptFn(findSymbolIndex("ZS_Unconscious"))).funcIni;
  ZS_Talk        = aiState(ScriptFn(findSymbolIndex("ZS_Talk"))).funcIni;
  ZS_Attack      = aiState(ScriptFn(findSymbolIndex("ZS_Attack"))).funcIni;
  ZS_MM_Attack   = aiState(ScriptFn(findSymbolIndex("ZS_MM_Attack"))).funcIni;

  // Tables of another type than text are no use to the spell lookups: they count as missing.
  const auto textTable = [this](std::string_view name) -> skarda::DaedalusSymbol* {
    skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
    return sym != nullptr && sym->type() == skarda::DaedalusDataType::STRING ? sym : nullptr;
  };
  spellFxInstanceNames = textTable("spellFxInstanceNames");
  spellFxAniLetters    = textTable("spellFxAniLetters");
  if (spellFxInstanceNames == nullptr || spellFxAniLetters == nullptr)
    throw std::runtime_error("spellFxInstanceNames and/or spellFxAniLetters not found");

  if (Morrak::inst()->version().game == 2) {
    const skarda::DaedalusSymbol* currency = vm.find_symbol_by_name("TRADE_CURRENCY_INSTANCE");
    // The currency is named indirectly: the string constant holds the name of the item instance,
    // which is then looked up. Without a usable constant itMi_Gold stays as it was.
    if (currency != nullptr && currency->type() == skarda::DaedalusDataType::STRING && currency->count() > 0)
      itMi_Gold = vm.find_symbol_by_name(currency->get_string(0));
    if (itMi_Gold != nullptr) goldTxt = itemName(itMi_Gold);

    tradeValMult    = floatConst("TRADE_VALUE_MULTIPLIER", 1.f);
    viewTimePerChar = floatConst("VIEW_TIME_PER_CHAR", 0.f);
    // Written as a negated comparison so that a NaN from the script also falls back to 550, along
    // with zero and negative values.
    if (!(viewTimePerChar > 0.f)) viewTimePerChar = 550.f;

    ItKE_lockpick     = vm.find_symbol_by_name("ItKE_lockpick");
    B_RefreshAtInsert = vm.find_symbol_by_name("B_RefreshAtInsert");
  } else {
    // The first edition fixes these in the program, whatever its script declares.
    itMi_Gold = vm.find_symbol_by_name("ItMiNugget");
    if (itMi_Gold != nullptr) goldTxt = itemName(itMi_Gold);
    tradeValMult    = 1.f;
    viewTimePerChar = 550.f;
    ItKE_lockpick   = vm.find_symbol_by_name("itkelockpick");
  }
  damCriticalMultiplier = intConst("DAM_CRITICAL_MULTIPLIER", damCriticalMultiplier);

  // Negative counts from a broken script count as none.
  const int32_t guilds = std::max(intConst("GIL_MAX", 0), 0);
  gilCount             = size_t(guilds);
  if (gilCount > maxGuilds) {
    Vantor::Log::e("GIL_MAX ", guilds, " is more than ", int64_t(maxGuilds), " guilds; using ", int64_t(maxGuilds));
    gilCount = maxGuilds;
  }
  const int32_t tableEntries = std::max(intConst("TAB_ANZAHL", 0), 0);
  // The constant counts all entries of a square table, so its root is the side: 256 entries make
  // 16 rows of 16. A count that is no square is rounded down, 300 giving 17.
  gilTblSize                 = size_t(std::sqrt(double(tableEntries)));
  // The matrix must have its final size before the exchange below writes into it by row and
  // column.
  gilAttitudes.resize(gilCount * gilCount, 0);
  wld_exchangeguildattitudes("GIL_ATTITUDES");

  initGuildValues();
  // DirectMemory is handed this binding, so it is made only after everything above is in place. It
  // stays null for scripts that don't need it, which is why its users here test for null.
  if (DirectMemory::isRequired(vm)) dma = std::make_unique<DirectMemory>(*this, vm);
}

const std::string& GameScript::spellName(int32_t id) const {
  // The symbol takes a 16-bit element index: compare the whole id first, so -1 or 65536 never
  // reads another spell's name.
  if (id < 0 || uint32_t(id) >= spellFxInstanceNames->count() || id > 0xFFFF)
    throw skarda::DaedalusIllegalIndexAccess(spellFxInstanceNames, size_t(int64_t(id)));
  return spellFxInstanceNames->get_string(uint16_t(id));
}

const skarda::ISpell& GameScript::spellDesc(int32_t id) {
  // What an id outside the table reads as: no damage, no target kinds, no flight.
  static const skarda::ISpell none;
  // The check must come before spellName, which throws for an id outside the table. find adds the
  // prefix itself, so a table entry "Firebolt" leads to SPELL_FIREBOLT.
  if (!SpellIdCheck::known(*this, id)) return none;
  return spells->find(spellName(id));
}

const VisualFx* GameScript::spellVfx(int32_t id) {
  if (!SpellIdCheck::known(*this, id)) return nullptr;
  // The same table entry names the effect, so "Firebolt" loads "spellFX_Firebolt".
  const std::string name = "spellFX_" + spellName(id);
  return Morrak::inst()->loadVisualFx(name);
}

// Null stays null, so callers can bind SELF, OTHER or VICTIM for an absent character without a
// test of their own.
std::shared_ptr<skarda::DaedalusInstance> GameScript::handleOf(const Npc* npc) const {
  return npc != nullptr ? npc->hnpc : nullptr;
}

// Runs a state function with the three characters bound and returns its int result, or 0 when the
// function is missing, returns no int, or the call is refused.
int GameScript::invokeState(Npc* npc, Npc* oth, Npc* vic, ScriptFn fn) {
  if (fn.ptr == size_t(-1)) return 0;
  if (fn.ptr == ZS_Talk && (oth == nullptr || !oth->isPlayer())) {
    Vantor::Log::e("unxepected perc acton");
    return 0;
  }
  // The policy is a member that nested calls share; the destructor puts the previous one back even
  // if the script call throws.
  struct PolicyRestore {
    NpcProcessPolicy& p;
    NpcProcessPolicy prev;
    ~PolicyRestore() { p = prev; }
  } policy{aiProcessPolicy, aiProcessPolicy};
  aiProcessPolicy = npc != nullptr ? npc->aiPolicy : NpcProcessPolicy::AiNormal;

  ScopeVar self(*vm.global_self(), handleOf(npc));
  ScopeVar other(*vm.global_other(), handleOf(oth));
  ScopeVar victim(*vm.global_victim(), handleOf(vic));

  int ret = 0;
  if (const skarda::DaedalusSymbol* sym = findSymbol(fn.ptr)) {
    if (sym->has_return() && sym->rtype() == skarda::DaedalusDataType::INT)
      ret = vm.call_function<int>(sym);
    else
      vm.call_function<void>(sym);
  }

  // The script may redirect whom the state is about by rebinding OTHER.
  const std::shared_ptr<skarda::DaedalusInstance>& now = vm.global_other()->get_instance();
  // OTHER is read while its binding is still in scope. The cast filters out instances that are not
  // characters, and user_ptr leads back to the Npc. A call made without a partner redirects
  // nothing.
  if (npc != nullptr && oth != nullptr && now != nullptr && now != oth->hnpc) {
    if (auto* h = dynamic_cast<skarda::INpc*>(now.get()); h != nullptr && h->user_ptr != nullptr)
      npc->setOther(static_cast<Npc*>(h->user_ptr));
  }
  return ret;
}

void GameScript::invokeState(const std::shared_ptr<skarda::INpc>& npc, const std::shared_ptr<skarda::INpc>& oth,
                             const char* name) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(name);
  if (fn == nullptr) return;
  ScopeVar self(*vm.global_self(), npc);
  ScopeVar other(*vm.global_other(), oth);
  vm.call_function<void>(fn);
}

// Returns false only when the function is missing, so the caller can choose its own fallback. With
// int as R the result pointer must not be null; with void it is never read.
template <class R, class... A>
bool GameScript::callWithSelf(Npc& npc, std::string_view name, R* result, A... args) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(name);
  if (fn == nullptr) return false;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  if constexpr (std::is_same_v<R, int>)
    *result = vm.call_function<int>(fn, args...);
  else
    vm.call_function<void>(fn, args...);
  return true;
}

void GameScript::invokeItem(Npc* npc, ScriptFn fn) {
  if (!fn.isValid()) return;
  const skarda::DaedalusSymbol* sym = findSymbol(fn.ptr);
  if (sym == nullptr) return;
  ScopeVar self(*vm.global_self(), handleOf(npc));
  vm.call_function<void>(sym);
}

void GameScript::invokeRefreshAtInsert(Npc& npc) {
  if (B_RefreshAtInsert == nullptr || Morrak::inst()->version().game != 2) return;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  vm.call_function<void>(B_RefreshAtInsert);
}

namespace {
constexpr int SPL_SENDSTOP = 3;
}

int GameScript::invokeMana(Npc& npc, Npc* target, int mana) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("Spell_ProcessMana");
  if (fn == nullptr) return SPL_SENDSTOP;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  ScopeVar other(*vm.global_other(), handleOf(target));
  return vm.call_function<int>(fn, mana);
}

int GameScript::invokeManaRelease(Npc& npc, Npc* target, int mana) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("Spell_ProcessMana_Release");
  if (fn == nullptr) return SPL_SENDSTOP;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  ScopeVar other(*vm.global_other(), handleOf(target));
  return vm.call_function<int>(fn, mana);
}

void GameScript::invokePickLock(Npc& npc, int bSuccess, int bBrokenOpen) {
  callWithSelf<void>(npc, "G_PickLock", nullptr, bSuccess, bBrokenOpen);
}

// A missing function counts as a condition that holds: the message is printed and 1 returned, so a
// wrong function name does not read as a refusal.
int GameScript::invokeCond(Npc& npc, std::string_view func) {
  int ret = 0;
  if (callWithSelf<int>(npc, func, &ret)) return ret;
  Morrak::inst()->onPrint("MOBSI::conditionFunc is not invalid");
  return 1;
}

void GameScript::useInteractive(const std::shared_ptr<skarda::INpc>& npc, std::string_view func) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(func);
  if (fn == nullptr) return;
  ScopeVar self(*vm.global_self(), npc);
  // A script error ends here with a log line instead of travelling up to the caller.
  try {
    vm.call_function<void>(fn);
  } catch (const std::exception&) {
    Vantor::Log::e("unable to use interactive [", func, "]");
  }
}

void GameScript::printCannotBuyError(Npc& npc) {
  callWithSelf<void>(npc, "player_trade_not_enough_gold", nullptr);
}

void GameScript::printCannotUseError(Npc& npc, int atr, int nValue) {
  callWithSelf<void>(npc, "G_CanNotUse", nullptr, int(npc.isPlayer()), atr, nValue);
}

void GameScript::printCannotCastError(Npc& npc, int plM, int itM) {
  callWithSelf<void>(npc, "G_CanNotCast", nullptr, int(npc.isPlayer()), plM, itM);
}

// usePotionKeys set to 0 switches the key off before the script is consulted.
void GameScript::playerHotLamePotion(Npc& pl) {
  if (Morrak::settingsGetI("GAME", "usePotionKeys") == 0) return;
  callWithSelf<void>(pl, "player_hotkey_lame_potion", nullptr);
}

void GameScript::playerHotLameHeal(Npc& pl) {
  if (Morrak::settingsGetI("GAME", "usePotionKeys") == 0) return;
  callWithSelf<void>(pl, "player_hotkey_lame_heal", nullptr);
}

int GameScript::playerHotKeyScreenMap(Npc& pl) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("player_hotkey_screen_map");
  if (fn == nullptr) return secondEdition() ? -1 : playerHotKeyScreenMap_Q1(pl);
  int cls = -1;
  {
    ScopeVar self(*vm.global_self(), pl.hnpc);
    cls = vm.call_function<int>(fn);
  }
  // The block above has ended the SELF binding before the item is used. A negative class must not
  // reach useItem, as size_t would turn -1 into a huge index.
  if (cls >= 0) pl.useItem(size_t(cls), 255, false);
  return cls;
}

// Returns the index of the map that was used, or -1 when neither map is both known to the script
// and carried.
int GameScript::playerHotKeyScreenMap_Q1(Npc& pl) {
  // The first edition has no script function for the key: the orc map goes first, when held.
  size_t cls = findSymbolIndex("itwrworldmap_orc");
  if (cls == size_t(-1) || pl.itemCount(cls) == 0) cls = findSymbolIndex("itwrworldmap");
  if (cls == size_t(-1) || pl.itemCount(cls) == 0) return -1;
  pl.useItem(cls, 255, false);
  return int(cls);
}

void GameScript::printMobMessage(Npc* npc, std::string_view func) {
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(func);
  // Without the script's message the first edition has its player shrug; the second shows nothing.
  if (fn == nullptr) {
    if (!secondEdition())
      if (Npc* pl = owner.player()) pl->playAnimByName("T_DONTKNOW", BS_NONE);
    return;
  }
  // The character may be null, since printNothingToGet passes on whatever player the session has;
  // SELF is then bound to no record.
  ScopeVar self(*vm.global_self(), handleOf(npc));
  vm.call_function<void>(fn);
}

void GameScript::printMobMissingItem(Npc& npc) {
  printMobMessage(&npc, "player_mob_missing_item");
}

void GameScript::printMobMissingKey(Npc& npc) {
  printMobMessage(&npc, "player_mob_missing_key");
}

void GameScript::printMobAnotherIsUsing(Npc& npc) {
  printMobMessage(&npc, "player_mob_another_is_using");
}

void GameScript::printMobMissingKeyOrLockpick(Npc& npc) {
  printMobMessage(&npc, "player_mob_missing_key_or_lockpick");
}

void GameScript::printMobMissingLockpick(Npc& npc) {
  printMobMessage(&npc, "player_mob_missing_lockpick");
}

void GameScript::printMobTooFar(Npc& npc) {
  printMobMessage(&npc, "player_mob_too_far_away");
}

void GameScript::printNothingToGet() {
  printMobMessage(owner.player(), "player_plunder_is_empty");
}

int GameScript::canNpcCollideWithSpell(Npc& npc, Npc* shooter, int32_t spellId) {
  if (!secondEdition()) {
    // The first edition has no script function for it: a spell hits whom its target kinds take in.
    // An id outside the script's table reads as the empty record, which takes in no kind.
    return npc.isTargetableBySpell(spellDesc(spellId).target_collect_type) ? COLL_DOEVERYTHING : 0;
  }
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name("C_CanNpcCollideWithSpell");
  // A second-edition script without the function lets every spell take full effect.
  if (fn == nullptr) return COLL_DOEVERYTHING;
  ScopeVar self(*vm.global_self(), npc.hnpc);
  ScopeVar other(*vm.global_other(), handleOf(shooter));
  return vm.call_function<int>(fn, spellId);
}

void GameScript::invokeSpell(Npc& npc, Npc* target, int32_t spellId) {
  if (!SpellIdCheck::known(*this, spellId)) return;
  // For a table entry "Firebolt" the function is Spell_Cast_Firebolt; a spell without such a
  // function does nothing here.
  const string_frm<64> name("Spell_Cast_", spellName(spellId));
  const skarda::DaedalusSymbol* fn = vm.find_symbol_by_name(name.view());
  if (fn == nullptr) return;
  try {
    ScopeVar self(*vm.global_self(), npc.hnpc);
    ScopeVar other(*vm.global_other(), handleOf(target));
    // Some scripts give their cast functions one parameter, which the game always passes as 0.
    if (fn->count() == 1)
      vm.call_function<void>(fn, 0);
    else
      vm.call_function<void>(fn);
  } catch (const std::exception&) {
    Vantor::Log::d("unable to call spell-script: \"", name.view(), "'");
  }
}

// The AiState is built on the first request for an index and kept, so later requests return the
// same object.
const AiState& GameScript::aiState(ScriptFn fn) {
  auto it = aiStates.find(fn.ptr);
  if (it == aiStates.end()) it = aiStates.emplace(fn.ptr, AiState(*this, fn.ptr)).first;
  return it->second;
}

float GameScript::floatConst(std::string_view name, float def) {
  // A constant of another type is as good as absent: reading it would be an access error.
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::FLOAT || sym->count() == 0) return def;
  return sym->get_float(0);
}

int32_t GameScript::intConst(std::string_view name, int32_t def) {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INT || sym->count() == 0) return def;
  return sym->get_int(0);
}

// The display name is set by the item's initialiser, so a throwaway record is initialised and its
// name copied out.
std::string GameScript::itemName(skarda::DaedalusSymbol* instance) {
  // Only its name is wanted: the record never enters the world.
  auto rec = std::make_shared<skarda::IItem>();
  vm.init_instance(rec, instance);
  return rec->name;
}

void GameScript::initGuildValues() {
  skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("Gil_Values");
  if (sym == nullptr) return;
  auto rec = std::make_shared<skarda::IGuildValues>();
  vm.init_instance(rec, sym);
  // The record is shared, so the changes made to it below show up in guildVal as well.
  cGuildVal = rec;
  // Every guild below the public one moves, swims, climbs, fights and bleeds like the humans.
  constexpr size_t human = 1, firstPublic = 15;
  auto copyHuman = [&](auto& table) {
    // Entry 1 is copied over entries 0 to 14: if it holds 40, all fifteen read 40, while 15 and
    // above keep the script's values.
    for (size_t g = 0; g < firstPublic; ++g) table[g] = table[human];
  };
  skarda::IGuildValues& v = *rec;
  for (auto* t : {v.water_depth_knee, v.water_depth_chest, v.jumpup_height, v.swim_time, v.dive_time,
                  v.step_height, v.jumplow_height, v.jumpmid_height, v.slide_angle, v.slide_angle2,
                  v.disable_autoroll, v.surface_align, v.climb_heading_angle, v.climb_horiz_angle,
                  v.climb_ground_angle, v.fight_range_base, v.fight_range_fist, v.fight_range_g,
                  v.fight_range_1hs, v.fight_range_1ha, v.fight_range_2hs, v.fight_range_2ha,
                  v.falldown_height, v.falldown_damage, v.blood_disabled, v.blood_max_distance,
                  v.blood_amount, v.blood_flow, v.turn_speed})
    copyHuman(t);
  copyHuman(v.blood_emitter);
  copyHuman(v.blood_texture);
}

// Without Gil_Values in the script a shared default record is returned, so callers need no null
// test.
const skarda::IGuildValues& GameScript::guildVal() const {
  static const skarda::IGuildValues none;
  return cGuildVal ? *cGuildVal : none;
}

void GameScript::wld_exchangeguildattitudes(std::string_view name) {
  const skarda::DaedalusSymbol* table = vm.find_symbol_by_name(name);
  if (table == nullptr || table->type() != skarda::DaedalusDataType::INT) return;
  // The script's table may be wider than the guild table, or its array shorter than its side
  // says: copy only what both hold.
  // Rows past the array's end are not visited: a side of a thousand over a short array would
  // walk a million entries to copy a few.
  const size_t side  = std::min(gilTblSize, gilCount);
  const size_t count = table->count();
  // With a script side of 4, 3 guilds and 10 entries, the rows start at 0, 4 and 8. The first two
  // copy three values each, the third only entries 8 and 9, which go to places 6 and 7 of the
  // guild matrix.
  for (size_t i = 0; i < side && i * gilTblSize < count; ++i) {
    const size_t row = std::min(side, count - i * gilTblSize);
    for (size_t j = 0; j < row; ++j) gilAttitudes[i * gilCount + j] = table->get_int(uint16_t(i * gilTblSize + j));
  }
}

Attitude GameScript::guildAttitude(const Npc& a, const Npc& b) const {
  // No table: the default every entry would have.
  if (gilCount == 0) return Attitude(0);
  // A guild number outside the matrix is moved to the nearest edge: with 16 guilds -1 reads as 0
  // and 20 as 15. gilCount is at least 1 here, so the subtraction cannot wrap.
  const auto clamp = [this](int32_t g) { return std::min(size_t(std::max(g, 0)), gilCount - 1); };
  // The row is the first character's guild and the column the second's, so the order of the
  // arguments matters.
  return Attitude(gilAttitudes[clamp(a.guild()) * gilCount + clamp(b.guild())]);
}

// A permanent attitude counts only where the player is involved, and it is the other character's
// that is read. ATT_NULL means that none is set and the guilds decide.
Attitude GameScript::personAttitude(const Npc& a, const Npc& b) const {
  if (a.isPlayer() || b.isPlayer()) {
    const Npc& other = a.isPlayer() ? b : a;
    if (other.permAttitude != ATT_NULL) return other.permAttitude;
  }
  return guildAttitude(a, b);
}

// The player's own blows are never friendly fire. For others a friendly attitude settles it;
// failing that, a character with the party mark spares just the player. The aivar slot of that
// mark depends on the game version.
bool GameScript::isFriendlyFire(const Npc& src, const Npc& dst) const {
  if (src.isPlayer()) return false;
  if (personAttitude(src, dst) == ATT_FRIENDLY) return true;
  const size_t partyMark = Morrak::inst()->version().game == 2 ? 15 : 36;
  if (src.hnpc != nullptr && src.hnpc->aivar[partyMark] != 0) return dst.isPlayer();
  return false;
}

namespace {

// Makes a record the current instance and SELF for one initialiser, and puts both back however it ends.
class InitialiserScope {
 public:
  InitialiserScope(skarda::DaedalusVm& vm, const std::shared_ptr<skarda::DaedalusInstance>& rec)
      : vm(vm), gi(vm.unsafe_get_gi()) {
    if (vm.global_self() != nullptr) self = vm.global_self()->get_instance();
    vm.unsafe_set_gi(rec);
    if (vm.global_self() != nullptr) vm.global_self()->set_instance(rec);
  }
  ~InitialiserScope() {
    vm.unsafe_set_gi(gi);
    if (vm.global_self() != nullptr) vm.global_self()->set_instance(self);
  }

 private:
  skarda::DaedalusVm& vm;
  // Held as shared pointers, so the former instances stay alive while the initialiser runs with
  // another one bound.
  std::shared_ptr<skarda::DaedalusInstance> gi, self;
};

}  // namespace

// Callers must have allocated the record for this symbol first. The initialiser then fills it, and
// both bindings are put back even when it throws.
void GameScript::runInitialiser(const std::shared_ptr<skarda::DaedalusInstance>& rec, skarda::DaedalusSymbol* sym) {
  InitialiserScope scope(vm, rec);
  vm.unsafe_call(sym);
}

// A missing focus, or one whose initialiser fails, gives a default record, so a script error here
// does not end initCommon.
skarda::IFocus GameScript::findFocus(std::string_view name) {
  skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  if (sym == nullptr) return skarda::IFocus();
  auto rec = std::make_shared<skarda::IFocus>();
  try {
    vm.allocate_instance(rec, sym);
    runInitialiser(rec, sym);
  } catch (const skarda::DaedalusScriptError&) {
    return skarda::IFocus();
  }
  return *rec;
}

void GameScript::setInstanceNPC(std::string_view name, Npc& npc) {
  skarda::DaedalusSymbol* sym = findSymbol(name);
  if (sym == nullptr) {
    Vantor::Log::e("Cannot set NPC instance ", name, ": Symbol not found.");
    return;
  }
  sym->set_instance(npc.hnpc);
}

Npc* GameScript::findNpc(skarda::DaedalusSymbol* sym) {
  // The type test comes first because a symbol of another kind holds no instance to ask for.
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INSTANCE) return nullptr;
  return findNpc(dynamic_cast<skarda::INpc*>(sym->get_instance().get()));
}

Npc* GameScript::findNpc(skarda::INpc* handle) {
  return handle != nullptr ? static_cast<Npc*>(handle->user_ptr) : nullptr;
}

Npc* GameScript::findNpcById(size_t index) {
  return findNpc(findSymbol(index));
}

// A character record leads straight to its Npc. Anything else is used only for its symbol index,
// through which the instance now held by that symbol is looked up.
Npc* GameScript::findNpcById(const std::shared_ptr<skarda::DaedalusInstance>& handle) {
  if (handle == nullptr) return nullptr;
  if (auto* npc = dynamic_cast<skarda::INpc*>(handle.get())) return findNpc(npc);
  return findNpcById(size_t(handle->symbol_index()));
}

void GameScript::eventPlayAni(Npc&, std::string_view ani) {
  if (dma) dma->eventPlayAni(ani);
}

void GameScript::initializeInstanceNpc(const std::shared_ptr<skarda::INpc>& npc, size_t instance) {
  skarda::DaedalusSymbol* sym = findSymbol(instance);
  if (sym == nullptr) {
    Vantor::Log::e("Cannot initialize NPC ", int64_t(instance), ": Symbol not found.");
    return;
  }
  vm.allocate_instance(npc, sym);
  runInitialiser(npc, sym);
  // Tested only after the initialiser has run, since that is what sets the routine; 0 means none.
  if (npc->daily_routine == 0) return;
  // Going through uint32_t makes a negative index large, -1 becoming 4294967295, which lies beyond
  // the symbol table, so findSymbol gives null.
  if (const skarda::DaedalusSymbol* routine = findSymbol(size_t(uint32_t(npc->daily_routine)))) {
    // SELF is the character for the routine too, and back afterwards.
    auto* self = vm.global_self();
    const std::shared_ptr<skarda::DaedalusInstance> saved = self->get_instance();
    struct Restore {
      skarda::DaedalusSymbol* s;
      std::shared_ptr<skarda::DaedalusInstance> v;
      ~Restore() { s->set_instance(v); }
    } restore{self, saved};
    // runInitialiser has already put the former SELF back, so the character has to be bound again
    // here.
    self->set_instance(npc);
    vm.call_function(routine);
  }
}

void GameScript::initSettings() {
  const int32_t lang = languageSetting();
  // This runs on each settings change, but initDialogs is due only when the language itself is
  // another.
  if (lang == vmLang) return;
  vmLang = lang;
  initDialogs();
}

void GameScript::tick(uint64_t dt) {
  if (dma) dma->tick(dt);
}

World* GameScript::world() {
  return owner.world();
}

uint64_t GameScript::tickCount() const {
  // The session sets its world's clock from its ticks every tick; states and timers read the same one.
  const World* w = owner.world();
  return w != nullptr ? w->tickCount() : 0;
}

skarda::DaedalusSymbol* GameScript::findSymbol(size_t index) {
  // The script's own lookup takes 32 bits; a wider index would wrap onto another symbol.
  if (index >= vm.symbols().size()) return nullptr;
  return vm.find_symbol_by_index(uint32_t(index));
}

// size_t(-1) stands for a missing name; findSymbol turns it into null and invokeState returns 0
// for it.
size_t GameScript::findSymbolIndex(std::string_view name) {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name(name);
  return sym != nullptr ? sym->index() : size_t(-1);
}

void GameScript::initializeInstanceItem(const std::shared_ptr<skarda::IItem>& item, size_t instance) {
  skarda::DaedalusSymbol* sym = findSymbol(instance);
  if (sym == nullptr) {
    Vantor::Log::e("Cannot initialize item ", int64_t(instance), ": Symbol not found.");
    return;
  }
  vm.init_instance(item, sym);
}

// Clears every symbol that holds a character or an item, so no script variable keeps an object of
// the world alive or leads to it. Instances of other kinds stay bound.
void GameScript::resetVarPointers() {
  for (uint32_t i = 0; i < vm.symbols().size(); ++i) {
    skarda::DaedalusSymbol* sym = vm.find_symbol_by_index(i);
    if (sym->type() != skarda::DaedalusDataType::INSTANCE) continue;
    const std::shared_ptr<skarda::DaedalusInstance>& held = sym->get_instance();
    if (held == nullptr) continue;
    if (dynamic_cast<const skarda::INpc*>(held.get()) != nullptr ||
        dynamic_cast<const skarda::IItem*>(held.get()) != nullptr)
      sym->set_instance(nullptr);
  }
}

// The object's symbol index leads back to the symbol it was made from; once that is emptied, the
// script finds no instance there instead of the removed one.
void GameScript::onWldInstanceRemoved(const skarda::DaedalusInstance* obj) {
  if (obj == nullptr) return;
  if (skarda::DaedalusSymbol* sym = findSymbol(obj->symbol_index())) sym->set_instance(nullptr);
}

void GameScript::onWldItemRemoved(const Item& itm) {
  onWldInstanceRemoved(itm.hitem.get());
}

bool GameScript::searchScheme(std::string_view scheme, std::string_view listName) {
  // A script without the list lists nothing.
  const skarda::DaedalusSymbol* list = vm.find_symbol_by_name(listName);
  if (list == nullptr || list->type() != skarda::DaedalusDataType::STRING || list->count() == 0) return false;
  const std::string_view text = list->get_string(0);

  // Entries are compared whole and exactly: in "BENCH,CHAIR" the first ends at 5, the second
  // starts at 6 and matches CHAIR. Spaces are not trimmed, so one after the comma would spoil the
  // match.
  size_t begin = 0;
  while (true) {
    size_t end = text.find(',', begin);
    if (end == std::string_view::npos) end = text.size();
    if (text.substr(begin, end - begin) == scheme) return true;
    // The character after a comma starts the next entry; a comma at the end starts none.
    if (end + 1 >= text.size()) return false;
    begin = end + 1;
  }
}

// The first list that names the scheme wins; a scheme in no list counts as an interaction that can
// be interrupted.
BodyState GameScript::schemeToBodystate(std::string_view scheme) {
  if (searchScheme(scheme, "MOB_SIT")) return BS_SIT;
  if (searchScheme(scheme, "MOB_LIE")) return BS_LIE;
  if (searchScheme(scheme, "MOB_CLIMB")) return BS_CLIMB;
  if (searchScheme(scheme, "MOB_NOTINTERRUPTABLE")) return BS_MOBINTERACT;
  return BS_MOBINTERACT_INTERRUPT;
}

// Results run from 0 to max - 1: a draw of 17 with a bound of 5 gives 2. The number is drawn
// before the bound is looked at, so every call advances the generator by one draw.
uint32_t GameScript::rand(uint32_t max) {
  // A bound of 0 would divide by zero; it draws as a bound of 1 does.
  const uint32_t v = uint32_t(randGen());
  return max == 0 ? 0 : v % max;
}

ScriptFn GameScript::playerPercAssessMagic() {
  const skarda::DaedalusSymbol* sym = vm.find_symbol_by_name("PLAYER_PERC_ASSESSMAGIC");
  // Another type than an int names no handler.
  if (sym == nullptr || sym->count() == 0) return ScriptFn();
  if (sym->type() != skarda::DaedalusDataType::INT) return ScriptFn();
  // A value of -1 becomes size_t(-1), the index that invokeState takes as no function.
  return ScriptFn(size_t(sym->get_int(0)));
}

int GameScript::npcDamDiveTime() {
  return intConst("NPC_DAM_DIVE_TIME", 0);
}

std::string_view GameScript::menuMain() const {
  return dma ? dma->menuMain() : std::string_view("MENU_MAIN");
}
