/*
 * Connects the script's external functions to the methods that carry them out, from a single table
 * of names and member pointers. forEachExternal hands the pairs one by one to a visitor:
 * initExternals passes one that registers them with the machine, externalRows one that notes their
 * result and parameter kinds as text. Both take the types from the method's own signature, so a
 * changed signature reaches the binding and the description together. An external left out of the
 * table is neither bound nor described.
 */
#include "gamescript.h"

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>
#include <skarda/vm.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// R and A are deduced from the member pointer, so the std::function gets exactly the method's
// signature and none is written out by hand. The stored callable holds the bare this pointer: the
// GameScript has to stay at its address for as long as the machine may call an external.
template <class R, class... A>
void GameScript::bindExternal(const std::string& name, R (GameScript::*fn)(A...)) {
  // The arguments are the machine's own copies: moved on, so an instance costs no further count.
  vm.register_external(name, std::function<R(A...)>(
                                 [this, fn](A... args) { return (this->*fn)(std::forward<A>(args)...); }));
}

// The one list of the script's externals, in the script's table order: binding walks it, and so
// does the description of what is bound.
template <class Visit>
void GameScript::forEachExternal(Visit&& v) {
  // The methods differ in signature, so the visitor must accept any member pointer type, as a
  // generic lambda does. A method is named here without a cast, which works only while it is not
  // overloaded; a second overload would leave the pointer type undecided and stop the build.
  v("hlp_random", &GameScript::hlp_random);
  v("hlp_isvalidnpc", &GameScript::hlp_isvalidnpc);
  v("hlp_isvaliditem", &GameScript::hlp_isvaliditem);
  v("hlp_isitem", &GameScript::hlp_isitem);
  v("hlp_getnpc", &GameScript::hlp_getnpc);
  v("hlp_getinstanceid", &GameScript::hlp_getinstanceid);
  v("wld_insertnpc", &GameScript::wld_insertnpc);
  v("wld_removenpc", &GameScript::wld_removenpc);
  v("wld_insertitem", &GameScript::wld_insertitem);
  v("wld_settime", &GameScript::wld_settime);
  v("wld_getday", &GameScript::wld_getday);
  v("wld_playeffect", &GameScript::wld_playeffect);
  v("wld_stopeffect", &GameScript::wld_stopeffect);
  v("wld_getplayerportalguild", &GameScript::wld_getplayerportalguild);
  v("wld_getformerplayerportalguild", &GameScript::wld_getformerplayerportalguild);
  v("wld_setguildattitude", &GameScript::wld_setguildattitude);
  v("wld_getguildattitude", &GameScript::wld_getguildattitude);
  v("wld_exchangeguildattitudes", &GameScript::wld_exchangeguildattitudes);
  v("wld_istime", &GameScript::wld_istime);
  v("wld_isfpavailable", &GameScript::wld_isfpavailable);
  v("wld_isnextfpavailable", &GameScript::wld_isnextfpavailable);
  v("wld_ismobavailable", &GameScript::wld_ismobavailable);
  v("wld_setmobroutine", &GameScript::wld_setmobroutine);
  v("wld_getmobstate", &GameScript::wld_getmobstate);
  v("wld_assignroomtoguild", &GameScript::wld_assignroomtoguild);
  v("wld_detectnpc", &GameScript::wld_detectnpc);
  v("wld_detectnpcex", &GameScript::wld_detectnpcex);
  v("wld_detectitem", &GameScript::wld_detectitem);
  v("wld_spawnnpcrange", &GameScript::wld_spawnnpcrange);
  v("wld_sendtrigger", &GameScript::wld_sendtrigger);
  v("wld_senduntrigger", &GameScript::wld_senduntrigger);
  v("wld_israining", &GameScript::wld_israining);
  v("mdl_setvisual", &GameScript::mdl_setvisual);
  v("mdl_setvisualbody", &GameScript::mdl_setvisualbody);
  v("mdl_setmodelfatness", &GameScript::mdl_setmodelfatness);
  v("mdl_applyoverlaymds", &GameScript::mdl_applyoverlaymds);
  v("mdl_applyoverlaymdstimed", &GameScript::mdl_applyoverlaymdstimed);
  v("mdl_removeoverlaymds", &GameScript::mdl_removeoverlaymds);
  v("mdl_setmodelscale", &GameScript::mdl_setmodelscale);
  v("mdl_startfaceani", &GameScript::mdl_startfaceani);
  v("mdl_applyrandomani", &GameScript::mdl_applyrandomani);
  v("mdl_applyrandomanifreq", &GameScript::mdl_applyrandomanifreq);
  v("mdl_applyrandomfaceani", &GameScript::mdl_applyrandomfaceani);
  v("npc_settofightmode", &GameScript::npc_settofightmode);
  v("npc_settofistmode", &GameScript::npc_settofistmode);
  // The three state questions take the script function as a symbol index in an int, so their rows
  // show a plain int as second parameter, not a kind of its own.
  v("npc_isinstate", &GameScript::npc_isinstate);
  v("npc_isinroutine", &GameScript::npc_isinroutine);
  v("npc_wasinstate", &GameScript::npc_wasinstate);
  v("npc_getdisttowp", &GameScript::npc_getdisttowp);
  // The script passes only the middle part of the routine's name. The method puts the prefix and
  // the character's id around it and looks the symbol up itself.
  v("npc_exchangeroutine", &GameScript::npc_exchangeroutine);
  // The one yes-or-no question about a character here whose fallback is known to be true is this
  // one; npc_isplayer, npc_refusetalk and the equipment tests answer false for a missing
  // character.
  v("npc_isdead", &GameScript::npc_isdead);
  // Reads the same set of known entries that exec fills when a dialogue entry is run, so its
  // answer changes from false to true during that conversation, before the entry's function
  // starts.
  v("npc_knowsinfo", &GameScript::npc_knowsinfo);
  v("npc_settalentskill", &GameScript::npc_settalentskill);
  v("npc_gettalentskill", &GameScript::npc_gettalentskill);
  v("npc_settalentvalue", &GameScript::npc_settalentvalue);
  v("npc_gettalentvalue", &GameScript::npc_gettalentvalue);
  // Takes seconds, as npc_setstatetime does; the character itself is given milliseconds. Code that
  // calls the character directly must not reuse the script's numbers.
  v("npc_setrefusetalk", &GameScript::npc_setrefusetalk);
  v("npc_refusetalk", &GameScript::npc_refusetalk);
  // Gives the number of items and not a yes or no, so the result is bound as int. Scripts can
  // compare it with an amount.
  v("npc_hasitems", &GameScript::npc_hasitems);
  v("npc_hasspell", &GameScript::npc_hasspell);
  // This external and the next one return different things. By class the result is the item's
  // class index, or -1 when there is none; by slot it is the size of the stack found, or 0. Both
  // hand the item itself over through storeItem.
  v("npc_getinvitem", &GameScript::npc_getinvitem);
  v("npc_getinvitembyslot", &GameScript::npc_getinvitembyslot);
  // The two removals are bound with an int result although they return 0 in every case, whether
  // something was removed or not. A script cannot learn from it how many items went.
  v("npc_removeinvitem", &GameScript::npc_removeinvitem);
  v("npc_removeinvitems", &GameScript::npc_removeinvitems);
  v("npc_getbodystate", &GameScript::npc_getbodystate);
  v("npc_getlookattarget", &GameScript::npc_getlookattarget);
  v("npc_getdisttonpc", &GameScript::npc_getdisttonpc);
  v("npc_hasequippedarmor", &GameScript::npc_hasequippedarmor);
  v("npc_setperctime", &GameScript::npc_setperctime);
  v("npc_percenable", &GameScript::npc_percenable);
  v("npc_percdisable", &GameScript::npc_percdisable);
  v("npc_getnearestwp", &GameScript::npc_getnearestwp);
  v("npc_getnextwp", &GameScript::npc_getnextwp);
  v("npc_clearaiqueue", &GameScript::npc_clearaiqueue);
  v("npc_isplayer", &GameScript::npc_isplayer);
  v("npc_getstatetime", &GameScript::npc_getstatetime);
  v("npc_setstatetime", &GameScript::npc_setstatetime);
  v("npc_changeattribute", &GameScript::npc_changeattribute);
  v("npc_isonfp", &GameScript::npc_isonfp);
  v("npc_getheighttonpc", &GameScript::npc_getheighttonpc);
  v("npc_getequippedmeleeweapon", &GameScript::npc_getequippedmeleeweapon);
  v("npc_getequippedrangedweapon", &GameScript::npc_getequippedrangedweapon);
  v("npc_getequippedarmor", &GameScript::npc_getequippedarmor);
  v("npc_canseenpc", &GameScript::npc_canseenpc);
  v("npc_canseenpcfreelos", &GameScript::npc_canseenpcfreelos);
  v("npc_canseeitem", &GameScript::npc_canseeitem);
  v("npc_hasequippedweapon", &GameScript::npc_hasequippedweapon);
  v("npc_hasequippedmeleeweapon", &GameScript::npc_hasequippedmeleeweapon);
  v("npc_hasequippedrangedweapon", &GameScript::npc_hasequippedrangedweapon);
  // Without a spell in hand this gives -1, while npc_getactivespellcat and npc_getactivespelllevel
  // fall back to 0 for a missing character. The fallbacks are part of what scripts see, so they
  // cannot be made uniform freely.
  v("npc_getactivespell", &GameScript::npc_getactivespell);
  v("npc_getactivespellisscroll", &GameScript::npc_getactivespellisscroll);
  v("npc_getactivespellcat", &GameScript::npc_getactivespellcat);
  v("npc_setactivespellinfo", &GameScript::npc_setactivespellinfo);
  v("npc_getactivespelllevel", &GameScript::npc_getactivespelllevel);
  v("npc_isinfightmode", &GameScript::npc_isinfightmode);
  v("npc_settarget", &GameScript::npc_settarget);
  v("npc_gettarget", &GameScript::npc_gettarget);
  v("npc_getnexttarget", &GameScript::npc_getnexttarget);
  v("npc_sendpassiveperc", &GameScript::npc_sendpassiveperc);
  v("npc_sendsingleperc", &GameScript::npc_sendsingleperc);
  // Has a hidden input: besides its two arguments it reads the global other as the character who
  // would hear the entry. The same arguments can give another answer once that global changes.
  v("npc_checkinfo", &GameScript::npc_checkinfo);
  v("npc_getportalguild", &GameScript::npc_getportalguild);
  v("npc_isinplayersroom", &GameScript::npc_isinplayersroom);
  v("npc_getreadiedweapon", &GameScript::npc_getreadiedweapon);
  v("npc_hasreadiedweapon", &GameScript::npc_hasreadiedweapon);
  v("npc_hasreadiedmeleeweapon", &GameScript::npc_hasreadiedmeleeweapon);
  v("npc_hasreadiedrangedweapon", &GameScript::npc_hasreadiedrangedweapon);
  v("npc_hasrangedweaponwithammo", &GameScript::npc_hasrangedweaponwithammo);
  // This and npc_isdrawingweapon share one implementation and return a class index or 0, so they
  // are bound as int in spite of names that sound like a yes or no.
  v("npc_isdrawingspell", &GameScript::npc_isdrawingspell);
  v("npc_isdrawingweapon", &GameScript::npc_isdrawingweapon);
  v("npc_perceiveall", &GameScript::npc_perceiveall);
  v("npc_stopani", &GameScript::npc_stopani);
  // The setter is bound with an int result that is 0 whatever guild was given; only
  // npc_gettrueguild reports the guild.
  v("npc_settrueguild", &GameScript::npc_settrueguild);
  v("npc_gettrueguild", &GameScript::npc_gettrueguild);
  v("npc_clearinventory", &GameScript::npc_clearinventory);
  // Both attitude questions give the same answer. The two setters further down remain separate:
  // one writes the attitude, the other the temporary one, which neither question looks at.
  v("npc_getattitude", &GameScript::npc_getattitude);
  v("npc_getpermattitude", &GameScript::npc_getpermattitude);
  v("npc_setattitude", &GameScript::npc_setattitude);
  v("npc_settempattitude", &GameScript::npc_settempattitude);
  v("npc_hasbodyflag", &GameScript::npc_hasbodyflag);
  // The id external hands out the stored hit value whole, while the category external looks at its
  // low 16 bits only.
  v("npc_getlasthitspellid", &GameScript::npc_getlasthitspellid);
  v("npc_getlasthitspellcat", &GameScript::npc_getlasthitspellcat);
  v("npc_playani", &GameScript::npc_playani);
  v("npc_isdetectedmobownedbynpc", &GameScript::npc_isdetectedmobownedbynpc);
  v("npc_getdetectedmob", &GameScript::npc_getdetectedmob);
  v("npc_isdetectedmobownedbyguild", &GameScript::npc_isdetectedmobownedbyguild);
  // The item comes first and the character second, the reverse of most npc_ externals shown with
  // an item in them. Swapping the method's parameters would change the bound signature that
  // scripts call.
  v("npc_ownedbynpc", &GameScript::npc_ownedbynpc);
  v("npc_canseesource", &GameScript::npc_canseesource);
  // Answers whether the character takes part in a dialogue, through a test installed from outside
  // the script.
  v("npc_isincutscene", &GameScript::npc_isincutscene);
  v("npc_getdisttoitem", &GameScript::npc_getdisttoitem);
  v("npc_getheighttoitem", &GameScript::npc_getheighttoitem);
  v("npc_getdisttoplayer", &GameScript::npc_getdisttoplayer);
  v("ai_output", &GameScript::ai_output);
  v("ai_stopprocessinfos", &GameScript::ai_stopprocessinfos);
  v("ai_processinfos", &GameScript::ai_processinfos);
  v("ai_standup", &GameScript::ai_standup);
  v("ai_standupquick", &GameScript::ai_standupquick);
  v("ai_continueroutine", &GameScript::ai_continueroutine);
  v("ai_stoplookat", &GameScript::ai_stoplookat);
  v("ai_lookat", &GameScript::ai_lookat);
  v("ai_lookatnpc", &GameScript::ai_lookatnpc);
  v("ai_removeweapon", &GameScript::ai_removeweapon);
  v("ai_unreadyspell", &GameScript::ai_unreadyspell);
  v("ai_turnaway", &GameScript::ai_turnaway);
  v("ai_turntonpc", &GameScript::ai_turntonpc);
  v("ai_whirlaround", &GameScript::ai_whirlaround);
  v("ai_outputsvm", &GameScript::ai_outputsvm);
  v("ai_outputsvm_overlay", &GameScript::ai_outputsvm_overlay);
  v("ai_startstate", &GameScript::ai_startstate);
  v("ai_playani", &GameScript::ai_playani);
  v("ai_setwalkmode", &GameScript::ai_setwalkmode);
  v("ai_wait", &GameScript::ai_wait);
  v("ai_waitms", &GameScript::ai_waitms);
  v("ai_aligntowp", &GameScript::ai_aligntowp);
  v("ai_gotowp", &GameScript::ai_gotowp);
  v("ai_gotofp", &GameScript::ai_gotofp);
  v("ai_playanibs", &GameScript::ai_playanibs);
  v("ai_equiparmor", &GameScript::ai_equiparmor);
  v("ai_equipbestarmor", &GameScript::ai_equipbestarmor);
  v("ai_equipbestmeleeweapon", &GameScript::ai_equipbestmeleeweapon);
  v("ai_equipbestrangedweapon", &GameScript::ai_equipbestrangedweapon);
  v("ai_usemob", &GameScript::ai_usemob);
  v("ai_teleport", &GameScript::ai_teleport);
  v("ai_stoppointat", &GameScript::ai_stoppointat);
  v("ai_drawweapon", &GameScript::ai_drawweapon);
  v("ai_readymeleeweapon", &GameScript::ai_readymeleeweapon);
  v("ai_readyrangedweapon", &GameScript::ai_readyrangedweapon);
  v("ai_readyspell", &GameScript::ai_readyspell);
  v("ai_attack", &GameScript::ai_attack);
  v("ai_flee", &GameScript::ai_flee);
  v("ai_dodge", &GameScript::ai_dodge);
  v("ai_unequipweapons", &GameScript::ai_unequipweapons);
  v("ai_unequiparmor", &GameScript::ai_unequiparmor);
  v("ai_gotonpc", &GameScript::ai_gotonpc);
  v("ai_gotonextfp", &GameScript::ai_gotonextfp);
  v("ai_aligntofp", &GameScript::ai_aligntofp);
  v("ai_useitem", &GameScript::ai_useitem);
  v("ai_useitemtostate", &GameScript::ai_useitemtostate);
  v("ai_setnpcstostate", &GameScript::ai_setnpcstostate);
  v("ai_finishingmove", &GameScript::ai_finishingmove);
  v("ai_takeitem", &GameScript::ai_takeitem);
  v("ai_gotoitem", &GameScript::ai_gotoitem);
  v("ai_pointat", &GameScript::ai_pointat);
  v("ai_pointatnpc", &GameScript::ai_pointatnpc);
  v("mob_hasitems", &GameScript::mob_hasitems);
  v("ai_printscreen", &GameScript::ai_printscreen);
  v("ta_min", &GameScript::ta_min);
  v("log_createtopic", &GameScript::log_createtopic);
  v("log_settopicstatus", &GameScript::log_settopicstatus);
  v("log_addentry", &GameScript::log_addentry);
  v("equipitem", &GameScript::equipitem);
  v("createinvitem", &GameScript::createinvitem);
  v("createinvitems", &GameScript::createinvitems);
  v("perc_setrange", &GameScript::perc_setrange);
  // This pair edits the sub-choices of one entry. updateDialog reads the list afresh on each call,
  // so changes made by a running dialogue function show up the next time it is asked.
  v("info_addchoice", &GameScript::info_addchoice);
  v("info_clearchoices", &GameScript::info_clearchoices);
  v("infomanager_hasfinished", &GameScript::infomanager_hasfinished);
  v("snd_play", &GameScript::snd_play);
  v("snd_play3d", &GameScript::snd_play3d);
  v("game_initgerman", &GameScript::game_initgerman);
  v("game_initenglish", &GameScript::game_initenglish);
  v("exitsession", &GameScript::exitsession);
}

void GameScript::initExternals() {
  // The generic lambda is instantiated once per distinct method type, and bindExternal picks the
  // signature apart. The name arrives as a literal and is turned into a std::string by the call.
  forEachExternal([this](const char* name, auto fn) { bindExternal(name, fn); });
}

namespace {

// How a native parameter or result reaches the script, by the names the script's kinds go by.
template <class T>
const char* kindOf() {
  using U = std::remove_cvref_t<T>;
  // The type is stripped of reference and const first, so a const std::string& and a std::string
  // give the same text. Matching is exact after that: an unsigned or a double is not taken for int
  // or float. The last branch depends on U, so it fails only when an unlisted type is really used,
  // and then while compiling.
  if constexpr (std::is_void_v<U>) return "void";
  else if constexpr (std::is_same_v<U, bool>) return "bool";
  else if constexpr (std::is_same_v<U, int>) return "int";
  else if constexpr (std::is_same_v<U, float>) return "float";
  else if constexpr (std::is_same_v<U, std::string_view> || std::is_same_v<U, std::string>) return "string";
  else if constexpr (std::is_same_v<U, std::shared_ptr<skarda::INpc>>) return "C_NPC";
  else if constexpr (std::is_same_v<U, std::shared_ptr<skarda::IItem>>) return "C_ITEM";
  else if constexpr (std::is_same_v<U, std::shared_ptr<skarda::DaedalusInstance>>) return "instance";
  else static_assert(sizeof(U) == 0, "an external kind the script cannot pass");
}

// Only the type of the member pointer matters, so the parameter has no name and the method is
// never called.
template <class R, class... A>
GameScript::ExternalRow describe(const char* name, R (GameScript::*)(A...)) {
  // The pack expands in parameter order. npc_ownedbynpc becomes bool with C_ITEM, C_NPC, and
  // info_addchoice becomes void with int, string, int. A method without parameters gets an empty
  // list.
  return GameScript::ExternalRow{name, kindOf<R>(), {kindOf<A>()...}};
}

}  // namespace

// Describes the table and not the machine's state, so the rows are the same before and after
// initExternals. They are built anew on each call and belong to the caller.
std::vector<GameScript::ExternalRow> GameScript::externalRows() {
  std::vector<ExternalRow> rows;
  forEachExternal([&rows](const char* name, auto fn) { rows.push_back(describe(name, fn)); });
  return rows;
}
