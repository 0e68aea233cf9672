#pragma once

#include "game/aiouputpipe.h"
#include "game/attitude.h"
#include "game/compatibility/directmemory.h"
#include "game/definitions/spelldefinitions.h"
#include "game/definitions/svmdefinitions.h"
#include "game/dlgchoice.h"
#include "game/questlog.h"
#include "game/scriptfn.h"
#include "graphics/mesh/pose.h"
#include "world/aistate.h"
#include "world/objects/npc.h"

#include <skarda/addon/focus.h>
#include <skarda/cutscene_library.h>
#include <skarda/addon/info.h>
#include <skarda/addon/item.h>
#include <skarda/addon/guild_values.h>
#include <skarda/addon/item.h>
#include <skarda/vm.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class GameSession;
class Item;
class Serialize;
namespace skarda {
class Read;
}
class VisualFx;
class Morrak;

// Binds the game's compiled script to the running game: one per session, built for a new game and
// for a loaded one.
class GameScript final {
 public:
  // Perception ranges the script sets, by perception type.
  struct PerDist {
    static constexpr size_t count = 33;
    std::array<int32_t, count> range;
    PerDist() { range.fill(-1); }
    // The caller's default where the script set nothing usable.
    int32_t at(size_t perc, int32_t r) const { return perc >= count || range[perc] < 1 ? r : range[perc]; }
  };

  // Binds one global instance symbol for a scope and puts back what it held before.
  class ScopeVar final {
   public:
    ScopeVar(skarda::DaedalusSymbol& sym, std::shared_ptr<skarda::DaedalusInstance> h)
        : prev(sym.get_instance()), sym(sym) {
      sym.set_instance(std::move(h));
    }
    ~ScopeVar() { sym.set_instance(prev); }
    ScopeVar(const ScopeVar&)            = delete;
    ScopeVar& operator=(const ScopeVar&) = delete;

   private:
    std::shared_ptr<skarda::DaedalusInstance> prev;
    skarda::DaedalusSymbol& sym;
  };

  explicit GameScript(GameSession& owner);
  ~GameScript();
  GameScript(const GameScript&)            = delete;
  GameScript& operator=(const GameScript&) = delete;

  skarda::DaedalusVm& getVm() { return vm; }
  QuestLog& questLog() { return quests; }
  void tick(uint64_t dt);
  // The session's world (null while none runs) and its game tick count in milliseconds.
  World* world();
  uint64_t tickCount() const;

  skarda::DaedalusSymbol* findSymbol(std::string_view name) { return vm.find_symbol_by_name(name); }
  skarda::DaedalusSymbol* findSymbol(size_t index);
  size_t findSymbolIndex(std::string_view name);
  bool hasSymbolName(std::string_view name) { return findSymbol(name) != nullptr; }
  size_t symbolsCount() const { return vm.symbols().size(); }

  // Script records to their characters through the record's back pointer.
  Npc* findNpc(skarda::DaedalusSymbol* sym);
  Npc* findNpc(skarda::INpc* handle);
  Npc* findNpc(const std::shared_ptr<skarda::INpc>& handle) { return findNpc(handle.get()); }
  Npc* findNpcById(size_t index);
  // Binds the global instance symbol of that name (HERO) to the character's script record.
  void setInstanceNPC(std::string_view name, Npc& npc);
  Npc* findNpcById(const std::shared_ptr<skarda::DaedalusInstance>& handle);
  void eventPlayAni(Npc& npc, std::string_view ani);

  void initializeInstanceNpc(const std::shared_ptr<skarda::INpc>& npc, size_t instance);
  void initializeInstanceItem(const std::shared_ptr<skarda::IItem>& item, size_t instance);

  // Run when the world changes or an object leaves it, so no global keeps a stale instance.
  void resetVarPointers();
  void onWldInstanceRemoved(const skarda::DaedalusInstance* obj);
  void onWldItemRemoved(const Item& itm);

  Attitude guildAttitude(const Npc& a, const Npc& b) const;
  Attitude personAttitude(const Npc& a, const Npc& b) const;
  // Whether the attacker may not hurt the target.
  bool isFriendlyFire(const Npc& src, const Npc& dst) const;


  bool isDead(const Npc& npc) const { return npc.isInState(ScriptFn(ZS_Dead)); }
  bool isUnconscious(const Npc& npc) const { return npc.isInState(ScriptFn(ZS_Unconscious)); }
  bool isTalk(const Npc& npc) const { return npc.isInState(ScriptFn(ZS_Talk)); }
  bool isAttack(const Npc& npc) const {
    return npc.isInState(ScriptFn(ZS_Attack)) || npc.isInState(ScriptFn(ZS_MM_Attack));
  }

  // Calls into the script with SELF (and OTHER, VICTIM) bound for the call.
  int invokeState(Npc* npc, Npc* oth, Npc* vic, ScriptFn fn);
  // The void function of that name with SELF and OTHER bound to these records; nothing without it.
  void invokeState(const std::shared_ptr<skarda::INpc>& npc, const std::shared_ptr<skarda::INpc>& oth,
                   const char* name);
  void invokeItem(Npc* npc, ScriptFn fn);
  void invokeRefreshAtInsert(Npc& npc);
  int invokeMana(Npc& npc, Npc* target, int mana);
  int invokeManaRelease(Npc& npc, Npc* target, int mana);
  void invokePickLock(Npc& npc, int bSuccess, int bBrokenOpen);
  int invokeCond(Npc& npc, std::string_view func);
  void useInteractive(const std::shared_ptr<skarda::INpc>& npc, std::string_view func);
  void printCannotBuyError(Npc& npc);
  void printCannotUseError(Npc& npc, int atr, int nValue);
  void printCannotCastError(Npc& npc, int plM, int itM);
  // The potion and heal keys call nothing while the "GAME"/"usePotionKeys" setting is 0.
  void playerHotLamePotion(Npc& pl);
  void playerHotLameHeal(Npc& pl);
  // The item class the script's map key names, or -1 when the script has no map key.
  int playerHotKeyScreenMap(Npc& pl);
  // Messages of an interactive object the player cannot use, and of an empty plunder.
  void printMobMissingItem(Npc& npc);
  void printMobMissingKey(Npc& npc);
  void printMobAnotherIsUsing(Npc& npc);
  void printMobMissingKeyOrLockpick(Npc& npc);
  void printMobMissingLockpick(Npc& npc);
  void printMobTooFar(Npc& npc);
  void printNothingToGet();
  // How a spell of that id hitting npc acts, a collision mask; every effect when the script does
  // not say.
  int canNpcCollideWithSpell(Npc& npc, Npc* shooter, int32_t spellId);
  // Runs the script's cast function of the spell of that id, if any; its failures are only logged.
  // An id outside the script's spell table runs nothing.
  void invokeSpell(Npc& npc, Npc* target, int32_t spellId);
  NpcProcessPolicy processPolicy() const { return aiProcessPolicy; }

  // Built on first request; the reference stays valid while the binding lives.
  const AiState& aiState(ScriptFn fn);

  bool searchScheme(std::string_view scheme, std::string_view listName);
  BodyState schemeToBodystate(std::string_view scheme);

  uint32_t rand(uint32_t max);

  // By spell id, the index into the script's spell-name table. An id outside it (a mod's data)
  // reads as the empty record and has no effect (SpellIdCheck).
  const skarda::ISpell& spellDesc(int32_t id);
  const VisualFx* spellVfx(int32_t id);
  SpellDefinitions& spellDefinitions() { return *spells; }
  SvmDefinitions& svmDefinitions() { return *svm; }

  ScriptFn playerPercAssessMagic();
  int npcDamDiveTime();
  int32_t criticalDamageMultiplyer() const { return damCriticalMultiplier; }
  float tradeValueMultiplier() const { return tradeValMult; }
  const PerDist& percRanges() const { return perceptionRanges; }
  std::string_view menuMain() const;
  const skarda::DaedalusSymbol* lockPickSymbol() const { return ItKE_lockpick; }
  size_t lockPickId() const { return ItKE_lockpick != nullptr ? ItKE_lockpick->index() : 0; }
  const skarda::DaedalusSymbol* goldId() const { return itMi_Gold; }
  std::string_view currencyName() const { return goldTxt; }
  const skarda::IFocus& focusNorm() const { return cFocusNorm; }
  const skarda::IFocus& focusMelee() const { return cFocusMelee; }
  const skarda::IFocus& focusRange() const { return cFocusRange; }
  const skarda::IFocus& focusMage() const { return cFocusMage; }
  // Without "Gil_Values" every guild reads the shared record of zeros.
  const skarda::IGuildValues& guildVal() const;
  const skarda::DaedalusSymbol* refreshAtInsert() const { return B_RefreshAtInsert; }
  float viewTimePerCharacter() const { return viewTimePerChar; }
  size_t guildCount() const { return gilCount; }
  size_t guildTableSize() const { return gilTblSize; }
  const std::vector<int32_t>& guildAttitudes() const { return gilAttitudes; }

  // The most guilds a script may declare; more would only make the attitude table huge.
  static constexpr size_t maxGuilds = 1024;

  // The script language the dialogue texts are set up for.
  int32_t scriptLang() const { return vmLang; }

  // One bound external: its name and the kinds its body takes and gives ("void", "int", "bool",
  // "float", "string", "C_NPC", "C_ITEM", "instance"), read off the body's own signature.
  struct ExternalRow {
    std::string name;
    std::string result;
    std::vector<std::string> params;
    bool operator==(const ExternalRow&) const = default;
  };
  // Every external the binding registers, in the order it registers them.
  static std::vector<ExternalRow> externalRows();

  // Collects the script's dialogue entries anew; the language hook calls it again.
  void initDialogs();
  using DlgChoice = ::DlgChoice;
  // What npc offers the player now, in display order.
  std::vector<DlgChoice> dialogChoices(std::shared_ptr<skarda::INpc> player, std::shared_ptr<skarda::INpc> npc,
                                       const std::vector<uint32_t>& except, bool includeImp);
  // The sub-choices of the choice's entry, latest added first.
  std::vector<DlgChoice> updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc);
  void exec(const DlgChoice& dlg, Npc& player, Npc& npc);
  bool doesNpcKnowInfo(const skarda::INpc& npc, size_t infoInstance) const;
  void setNpcInfoKnown(const skarda::INpc& npc, const skarda::IInfo& info);
  // The info record bound to that symbol; null for anything else.
  skarda::IInfo* findInfo(size_t id);
  const std::vector<std::shared_ptr<skarda::IInfo>>& dialogEntries() const { return dialogsInfo; }


 private:
  static skarda::DaedalusVm createVm(Morrak& game);
  void initCommon();
  void initExternals();
  template <class Visit>
  static void forEachExternal(Visit&& v);
  template <class R, class... A>
  void bindExternal(const std::string& name, R (GameScript::*fn)(A...));

  // External bodies.
  int hlp_random(int max);
  // Neutral until the world and the characters bind them: nothing happens, nothing is found.
  bool hlp_isvalidnpc(std::shared_ptr<skarda::INpc> npc);
  bool hlp_isvaliditem(std::shared_ptr<skarda::IItem> item);
  bool hlp_isitem(std::shared_ptr<skarda::IItem> item, int instance);
  std::shared_ptr<skarda::INpc> hlp_getnpc(int instance);
  int hlp_getinstanceid(std::shared_ptr<skarda::DaedalusInstance> instance);
  void wld_insertnpc(int instance, std::string_view point);
  void wld_removenpc(int instance);
  void wld_insertitem(int instance, std::string_view point);
  void wld_settime(int hour, int minute);
  int wld_getday();
  void wld_playeffect(std::string_view name, std::shared_ptr<skarda::DaedalusInstance> source,
                      std::shared_ptr<skarda::DaedalusInstance> target, int effectLevel, int damage,
                      int damageType, int isProjectile);
  void wld_stopeffect(std::string_view name);
  int wld_getplayerportalguild();
  int wld_getformerplayerportalguild();
  void wld_setguildattitude(int gil1, int att, int gil2);
  int wld_getguildattitude(int gil1, int gil2);
  bool wld_istime(int h1, int m1, int h2, int m2);
  bool wld_isfpavailable(std::shared_ptr<skarda::INpc> npc, std::string_view point);
  bool wld_isnextfpavailable(std::shared_ptr<skarda::INpc> npc, std::string_view point);
  bool wld_ismobavailable(std::shared_ptr<skarda::INpc> npc, std::string_view scheme);
  void wld_setmobroutine(int hour, int minute, std::string_view name, int state);
  int wld_getmobstate(std::shared_ptr<skarda::INpc> npc, std::string_view scheme);
  void wld_assignroomtoguild(std::string_view room, int guild);
  bool wld_detectnpc(std::shared_ptr<skarda::INpc> npc, int instance, int state, int guild);
  bool wld_detectnpcex(std::shared_ptr<skarda::INpc> npc, int instance, int state, int guild, int player);
  bool wld_detectitem(std::shared_ptr<skarda::INpc> npc, int flags);
  void wld_spawnnpcrange(std::shared_ptr<skarda::INpc> npc, int instance, int count, float lifeTime);
  void wld_sendtrigger(std::string_view name);
  void wld_senduntrigger(std::string_view name);
  void mdl_setvisual(std::shared_ptr<skarda::INpc> npc, std::string_view visual);
  void mdl_setvisualbody(std::shared_ptr<skarda::INpc> npc, std::string_view body, int bodyTex, int skin, std::string_view head, int headTex, int teethTex, int armor);
  void mdl_setmodelfatness(std::shared_ptr<skarda::INpc> npc, float fat);
  void mdl_applyoverlaymds(std::shared_ptr<skarda::INpc> npc, std::string_view overlay);
  void mdl_applyoverlaymdstimed(std::shared_ptr<skarda::INpc> npc, std::string_view overlay, int ticks);
  void mdl_removeoverlaymds(std::shared_ptr<skarda::INpc> npc, std::string_view overlay);
  void mdl_setmodelscale(std::shared_ptr<skarda::INpc> npc, float x, float y, float z);
  void mdl_startfaceani(std::shared_ptr<skarda::INpc> npc, std::string_view ani, float intensity, float time);
  bool wld_israining();
  void mdl_applyrandomani(std::shared_ptr<skarda::INpc> npc, std::string_view s1, std::string_view s0);
  void mdl_applyrandomanifreq(std::shared_ptr<skarda::INpc> npc, std::string_view s1, float f0);
  void mdl_applyrandomfaceani(std::shared_ptr<skarda::INpc> npc, std::string_view name, float timeMin,
                              float timeMinVar, float timeMax, float timeMaxVar, float probMin);
  void npc_settofightmode(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_settofistmode(std::shared_ptr<skarda::INpc> npc);
  bool npc_isinstate(std::shared_ptr<skarda::INpc> npc, int a1);
  bool npc_isinroutine(std::shared_ptr<skarda::INpc> npc, int a1);
  bool npc_wasinstate(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getdisttowp(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void npc_exchangeroutine(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  bool npc_isdead(std::shared_ptr<skarda::INpc> npc);
  bool npc_knowsinfo(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_settalentskill(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  int npc_gettalentskill(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_settalentvalue(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  int npc_gettalentvalue(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_setrefusetalk(std::shared_ptr<skarda::INpc> npc, int a1);
  bool npc_refusetalk(std::shared_ptr<skarda::INpc> npc);
  int npc_hasitems(std::shared_ptr<skarda::INpc> npc, int a1);
  bool npc_hasspell(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getinvitem(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getinvitembyslot(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  int npc_removeinvitem(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_removeinvitems(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  int npc_getbodystate(std::shared_ptr<skarda::INpc> npc);
  std::shared_ptr<skarda::INpc> npc_getlookattarget(std::shared_ptr<skarda::INpc> npc);
  int npc_getdisttonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  bool npc_hasequippedarmor(std::shared_ptr<skarda::INpc> npc);
  void npc_setperctime(std::shared_ptr<skarda::INpc> npc, float a1);
  void npc_percenable(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  void npc_percdisable(std::shared_ptr<skarda::INpc> npc, int a1);
  std::string npc_getnearestwp(std::shared_ptr<skarda::INpc> npc);
  std::string npc_getnextwp(std::shared_ptr<skarda::INpc> npc);
  void npc_clearaiqueue(std::shared_ptr<skarda::INpc> npc);
  bool npc_isplayer(std::shared_ptr<skarda::INpc> npc);
  int npc_getstatetime(std::shared_ptr<skarda::INpc> npc);
  void npc_setstatetime(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_changeattribute(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  bool npc_isonfp(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  int npc_getheighttonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  std::shared_ptr<skarda::IItem> npc_getequippedmeleeweapon(std::shared_ptr<skarda::INpc> npc);
  std::shared_ptr<skarda::IItem> npc_getequippedrangedweapon(std::shared_ptr<skarda::INpc> npc);
  std::shared_ptr<skarda::IItem> npc_getequippedarmor(std::shared_ptr<skarda::INpc> npc);
  bool npc_canseenpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  bool npc_canseenpcfreelos(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  bool npc_canseeitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> a1);
  bool npc_hasequippedweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasequippedmeleeweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasequippedrangedweapon(std::shared_ptr<skarda::INpc> npc);
  int npc_getactivespell(std::shared_ptr<skarda::INpc> npc);
  bool npc_getactivespellisscroll(std::shared_ptr<skarda::INpc> npc);
  int npc_getactivespellcat(std::shared_ptr<skarda::INpc> npc);
  int npc_setactivespellinfo(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getactivespelllevel(std::shared_ptr<skarda::INpc> npc);
  bool npc_isinfightmode(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_settarget(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  bool npc_gettarget(std::shared_ptr<skarda::INpc> npc);
  bool npc_getnexttarget(std::shared_ptr<skarda::INpc> npc);
  void npc_sendpassiveperc(std::shared_ptr<skarda::INpc> npc, int a1, std::shared_ptr<skarda::INpc> a2, std::shared_ptr<skarda::INpc> a3);
  void npc_sendsingleperc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1, int a2);
  bool npc_checkinfo(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getportalguild(std::shared_ptr<skarda::INpc> npc);
  bool npc_isinplayersroom(std::shared_ptr<skarda::INpc> npc);
  std::shared_ptr<skarda::IItem> npc_getreadiedweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasreadiedweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasreadiedmeleeweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasreadiedrangedweapon(std::shared_ptr<skarda::INpc> npc);
  bool npc_hasrangedweaponwithammo(std::shared_ptr<skarda::INpc> npc);
  int npc_isdrawingspell(std::shared_ptr<skarda::INpc> npc);
  int npc_isdrawingweapon(std::shared_ptr<skarda::INpc> npc);
  void npc_perceiveall(std::shared_ptr<skarda::INpc> npc);
  void npc_stopani(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  int npc_settrueguild(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_gettrueguild(std::shared_ptr<skarda::INpc> npc);
  void npc_clearinventory(std::shared_ptr<skarda::INpc> npc);
  int npc_getattitude(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  int npc_getpermattitude(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void npc_setattitude(std::shared_ptr<skarda::INpc> npc, int a1);
  void npc_settempattitude(std::shared_ptr<skarda::INpc> npc, int a1);
  bool npc_hasbodyflag(std::shared_ptr<skarda::INpc> npc, int a1);
  int npc_getlasthitspellid(std::shared_ptr<skarda::INpc> npc);
  int npc_getlasthitspellcat(std::shared_ptr<skarda::INpc> npc);
  void npc_playani(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  bool npc_isdetectedmobownedbynpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  std::string npc_getdetectedmob(std::shared_ptr<skarda::INpc> npc);
  bool npc_ownedbynpc(std::shared_ptr<skarda::IItem> a0, std::shared_ptr<skarda::INpc> a1);
  bool npc_canseesource(std::shared_ptr<skarda::INpc> npc);
  bool npc_isincutscene(std::shared_ptr<skarda::INpc> npc);
  int npc_getdisttoitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> a1);
  int npc_getheighttoitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> a1);
  int npc_getdisttoplayer(std::shared_ptr<skarda::INpc> npc);
  void ai_output(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1, std::string_view a2);
  void ai_stopprocessinfos(std::shared_ptr<skarda::INpc> npc);
  void ai_processinfos(std::shared_ptr<skarda::INpc> npc);
  void ai_standup(std::shared_ptr<skarda::INpc> npc);
  void ai_standupquick(std::shared_ptr<skarda::INpc> npc);
  void ai_continueroutine(std::shared_ptr<skarda::INpc> npc);
  void ai_stoplookat(std::shared_ptr<skarda::INpc> npc);
  void ai_lookat(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_lookatnpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_removeweapon(std::shared_ptr<skarda::INpc> npc);
  void ai_unreadyspell(std::shared_ptr<skarda::INpc> npc);
  void ai_turnaway(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_turntonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_whirlaround(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_outputsvm(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1, std::string_view a2);
  void ai_outputsvm_overlay(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1, std::string_view a2);
  void ai_startstate(std::shared_ptr<skarda::INpc> npc, int a1, int a2, std::string_view a3);
  void ai_playani(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_setwalkmode(std::shared_ptr<skarda::INpc> npc, int a1);
  void ai_wait(std::shared_ptr<skarda::INpc> npc, float a1);
  void ai_waitms(std::shared_ptr<skarda::INpc> npc, int a1);
  void ai_aligntowp(std::shared_ptr<skarda::INpc> npc);
  void ai_gotowp(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_gotofp(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_playanibs(std::shared_ptr<skarda::INpc> npc, std::string_view a1, int a2);
  void ai_equiparmor(std::shared_ptr<skarda::INpc> npc, int a1);
  void ai_equipbestarmor(std::shared_ptr<skarda::INpc> npc);
  int ai_equipbestmeleeweapon(std::shared_ptr<skarda::INpc> npc);
  int ai_equipbestrangedweapon(std::shared_ptr<skarda::INpc> npc);
  bool ai_usemob(std::shared_ptr<skarda::INpc> npc, std::string_view a1, int a2);
  void ai_teleport(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_stoppointat(std::shared_ptr<skarda::INpc> npc);
  void ai_drawweapon(std::shared_ptr<skarda::INpc> npc);
  void ai_readymeleeweapon(std::shared_ptr<skarda::INpc> npc);
  void ai_readyrangedweapon(std::shared_ptr<skarda::INpc> npc);
  void ai_readyspell(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  void ai_attack(std::shared_ptr<skarda::INpc> npc);
  void ai_flee(std::shared_ptr<skarda::INpc> npc);
  void ai_dodge(std::shared_ptr<skarda::INpc> npc);
  void ai_unequipweapons(std::shared_ptr<skarda::INpc> npc);
  void ai_unequiparmor(std::shared_ptr<skarda::INpc> npc);
  void ai_gotonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_gotonextfp(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_aligntofp(std::shared_ptr<skarda::INpc> npc);
  void ai_useitem(std::shared_ptr<skarda::INpc> npc, int a1);
  void ai_useitemtostate(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  void ai_setnpcstostate(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  void ai_finishingmove(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  void ai_takeitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> a1);
  void ai_gotoitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> a1);
  void ai_pointat(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  void ai_pointatnpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> a1);
  int mob_hasitems(std::string_view a0, int a1);
  int ai_printscreen(std::string_view a0, int a1, int a2, std::string_view a3, int a4);
  void ta_min(std::shared_ptr<skarda::INpc> npc, int a1, int a2, int a3, int a4, int a5, std::string_view a6);
  void log_createtopic(std::string_view a0, int a1);
  void log_settopicstatus(std::string_view a0, int a1);
  void log_addentry(std::string_view a0, std::string_view a1);
  void equipitem(std::shared_ptr<skarda::INpc> npc, int a1);
  void createinvitem(std::shared_ptr<skarda::INpc> npc, int a1);
  void createinvitems(std::shared_ptr<skarda::INpc> npc, int a1, int a2);
  void perc_setrange(int a0, int a1);
  void info_addchoice(int a0, std::string_view a1, int a2);
  void info_clearchoices(int a0);
  bool infomanager_hasfinished();
  void snd_play(std::string_view a0);
  void snd_play3d(std::shared_ptr<skarda::INpc> npc, std::string_view a1);
  bool npc_isdetectedmobownedbyguild(std::shared_ptr<skarda::INpc> npc, int guild);
  bool game_initgerman();
  bool game_initenglish();
  void exitsession();
  void initSettings();
  skarda::IFocus findFocus(std::string_view name);
  std::string itemName(skarda::DaedalusSymbol* instance);
  void initGuildValues();
  // Copies the script's square attitude table named `name` into the guild table.
  void wld_exchangeguildattitudes(std::string_view name);
  const std::string& spellName(int32_t id) const;
  std::shared_ptr<skarda::DaedalusInstance> handleOf(const Npc* npc) const;
  // The message function of that name with SELF bound to npc (which may be null); nothing without it.
  void printMobMessage(Npc* npc, std::string_view func);
  // The function of that name with SELF bound to npc; false when the script lacks it.
  template <class R, class... A>
  bool callWithSelf(Npc& npc, std::string_view name, R* result, A... args);
  // Element 0 of a constant of that type; `def` when the script lacks it or gives it another type.
  int32_t intConst(std::string_view name, int32_t def);
  float floatConst(std::string_view name, float def);
  // Runs an instance's initialiser with `rec` as current instance and as SELF, then restores both.
  void runInitialiser(const std::shared_ptr<skarda::DaedalusInstance>& rec, skarda::DaedalusSymbol* sym);

  GameSession& owner;
  skarda::DaedalusVm vm;
  int32_t vmLang = -1;
  std::mt19937 randGen;
  NpcProcessPolicy aiProcessPolicy = NpcProcessPolicy::AiNormal;
  std::unique_ptr<DirectMemory> dma;
  std::unique_ptr<SpellDefinitions> spells;
  std::unique_ptr<SvmDefinitions> svm;

  skarda::DaedalusSymbol* itMi_Gold         = nullptr;
  skarda::DaedalusSymbol* ItKE_lockpick     = nullptr;
  skarda::DaedalusSymbol* B_RefreshAtInsert = nullptr;
  skarda::DaedalusSymbol* spellFxInstanceNames = nullptr;
  skarda::DaedalusSymbol* spellFxAniLetters    = nullptr;
  std::string goldTxt;
  float tradeValMult           = 0.3f;
  float viewTimePerChar        = 0.5f;
  int32_t damCriticalMultiplier = 2;
  size_t gilTblSize = 0;
  size_t gilCount   = 0;
  std::vector<int32_t> gilAttitudes;
  PerDist perceptionRanges;
  std::unordered_map<size_t, AiState> aiStates;
  QuestLog quests;
  size_t ZS_Dead = 0, ZS_Unconscious = 0, ZS_Talk = 0, ZS_Attack = 0, ZS_MM_Attack = 0;
  skarda::IFocus cFocusNorm, cFocusMelee, cFocusRange, cFocusMage;
  std::shared_ptr<skarda::IGuildValues> cGuildVal;

  // The item a script record's back pointer names; null for none.
  static Item* findItem(const std::shared_ptr<skarda::IItem>& handle);
  // The three speech externals: one listener rule and one order id for all of them.
  void aiSpeech(AiQueue::Action kind, const std::shared_ptr<skarda::INpc>& self,
                const std::shared_ptr<skarda::INpc>& target, std::string_view text);
  // What the distance queries answer when nothing can be measured.
  static constexpr int noDistance = 2147483647;
  // The shared rule of the character externals: f runs on the character behind the record, and
  // a missing one (no record, or a record without a character) gives the fallback.
  template <class R, class F>
  R withNpc(const std::shared_ptr<skarda::INpc>& handle, R fallback, F&& f) {
    Npc* npc = findNpc(handle);
    return npc != nullptr ? R(f(*npc)) : fallback;
  }
  // The running order id of the dialogue lines; one for the whole script.
  int32_t aiOutOrderId = 0;

  // Loads the dialogue text library from the archives, else from the cutscene folders on disk.
  void loadDialogOU();
  static void sortChoices(std::vector<DlgChoice>& v);
  std::vector<std::shared_ptr<skarda::IInfo>> dialogsInfo;
  // Entries of earlier collections: the dialogue window may still hold choices that point at them.
  std::vector<std::shared_ptr<skarda::IInfo>> retiredInfos;
  // (character's instance symbol, info's instance symbol): the entries a character knows.
  std::set<std::pair<size_t, size_t>> dlgKnownInfos;

 public:
  // Speech output, the script's state in saves and the helpers the world externals share.
  // Speech outside a conversation: every line plays at once and holds nothing up.
  class GlobalOutput final : public AiOuputPipe {
   public:
    explicit GlobalOutput(GameScript& owner) : owner(owner) {}
    bool output(Npc& npc, std::string_view name) override;
    bool outputSvm(Npc& npc, std::string_view name) override;
    bool outputOv(Npc& npc, std::string_view name) override;
    bool printScr(Npc& npc, int time, std::string_view msg, int x, int y, std::string_view font) override;
    bool isFinished() override { return true; }
    bool close() override { return true; }

   private:
    GameScript& owner;
  };
  // The line's text; valid until the library is loaded again.
  std::string_view messageByName(std::string_view name) const;
  std::string_view messageFromSvm(std::string_view id, int voice) const;
  // How long the line takes in ms: its voice file, else its text at the reading speed.
  uint32_t messageTime(std::string_view name);
  bool aiOutput(Npc& npc, std::string_view name, bool overlay);
  bool aiOutputSvm(Npc& npc, std::string_view name, bool overlay);
  AiOuputPipe* openAiOuput() { return &aiDefaultPipe; }
  AiOuputPipe* openDlgOuput(Npc& a, Npc& b);
  const skarda::CutsceneLibrary& dialogLibrary() const { return *dialogs; }
  uint64_t svmBarrierTime() const { return svmBarrier; }

  // The entries "game/perc", "game/quests" and "game/daedalus"; the caller selects each entry.
  void savePerc(Serialize& fout);
  void loadPerc(Serialize& fin);
  void saveQuests(Serialize& fout);
  void loadQuests(Serialize& fin);
  void saveVar(Serialize& fout);
  void loadVar(Serialize& fin);

  // Moves a character to free ground near where it stands, looking from angle (degrees) outward
  // from bias cm on.
  void fixNpcPosition(Npc& npc, float angle, float bias);
  // ITEM becomes that item's script record; null clears it.
  void storeItem(Item* it);
  // The most characters or items one script call may make.
  static constexpr int maxSpawnPerCall = 1000;

 private:
  void saveSym(Serialize& fout, skarda::DaedalusSymbol& sym);
  // A record for objects made without one (spawned characters, items of the level).
  std::shared_ptr<skarda::INpc> npcRecord(Npc& npc);
  std::shared_ptr<skarda::IItem> itemRecord(Item& it);
 public:
  // Whether that symbol is an instance, whose code initialises a record.
  bool isInstanceSymbol(size_t index);

 private:
  bool detectNpcImpl(const std::shared_ptr<skarda::INpc>& npc, int instance, int state, int guild, bool player);
  bool readDialogs(skarda::Read& in);

  std::shared_ptr<skarda::CutsceneLibrary> dialogs = std::make_shared<skarda::CutsceneLibrary>();
  std::unordered_map<std::string, uint32_t> msgTimings;
  // The lookup key of messageTime, kept so a cached request allocates nothing.
  std::string msgTimingKey;
  uint64_t svmBarrier = 0;
  GlobalOutput aiDefaultPipe{*this};

 public:
  // Item globals: an item's own instance symbol points at it, ITEM names the character's item
  // of a script class.
  void makeCurrent(Item* it);
  void setInstanceItem(Npc& npc, size_t itemInstance);

 private:
  // Helpers the equipment and senses externals share.
  static std::shared_ptr<skarda::IItem> recordOf(const Item* it);
  // The category of the spell of that id; an id outside the name table throws the script
  // library's index error.
  int spellCategory(int32_t id);
  // Whole centimetres, truncated; noDistance for what an int cannot hold.
  static int toDistance(float d);
  void setOther(Npc* npc);

 public:
  // Spell casting: the cast animation letters of the item's spell; "FIB" without such an entry.
  std::string_view spellCastAnim(Npc& npc, Item& it);

  // Items behind script records and symbols: the record's back pointer; by symbol, the item of
  // the instance the symbol holds (null for anything else).
  static Item* findItem(skarda::IItem* handle);
  Item* findItemById(size_t index);
  Item* findItemById(const std::shared_ptr<skarda::DaedalusInstance>& handle);

 private:
  // The first edition's map key, which its script leaves to the engine.
  int playerHotKeyScreenMap_Q1(Npc& pl);
};
