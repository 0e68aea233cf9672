/*
 * Keeps the signatures of the game script's externals in one table and turns them into script
 * declarations or readable kind names. A row goes from gameExternals() through declarationOf(),
 * which changes its name to upper case and its kinds to script types, and on into the script
 * builder. The kinds are finer than the script's types, so only the table can still tell bool from
 * int or a character from an item. missingFallback() stands beside this path with its own list and
 * does not consult the table, so a renamed external may need a change in both.
 */
#include "externaltable.h"
#include "paramname.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace game_kit {

using Type = skarda::DaedalusDataType;

// A row reads name, result, parameters in call order: {"hlp_getnpc", Npc, {Int}} takes an int and
// gives a character, and empty braces, as for wld_getday, mean no parameters. Callers see the rows
// in the order written, so a new one belongs at its place in the binding order. The result refers
// to one constant vector, not to a fresh copy.
const std::vector<GameExternal>& gameExternals() {
  using enum Kind;
  // Built on the first call and kept until the program ends, so static objects elsewhere can use
  // it during their own start-up. The using enum stays inside the function to keep short names
  // such as Int and Item out of the namespace.
  static const std::vector<GameExternal> table = {
      {"hlp_random", Int, {Int}},
      {"hlp_isvalidnpc", Bool, {Npc}},
      {"hlp_isvaliditem", Bool, {Item}},
      {"hlp_isitem", Bool, {Item, Int}},
      {"hlp_getnpc", Npc, {Int}},
      {"hlp_getinstanceid", Int, {Instance}},
      {"wld_insertnpc", Void, {Int, String}},
      {"wld_removenpc", Void, {Int}},
      {"wld_insertitem", Void, {Int, String}},
      {"wld_settime", Void, {Int, Int}},
      {"wld_getday", Int, {}},
      {"wld_playeffect", Void, {String, Instance, Instance, Int, Int, Int, Int}},
      {"wld_stopeffect", Void, {String}},
      {"wld_getplayerportalguild", Int, {}},
      {"wld_getformerplayerportalguild", Int, {}},
      {"wld_setguildattitude", Void, {Int, Int, Int}},
      {"wld_getguildattitude", Int, {Int, Int}},
      {"wld_exchangeguildattitudes", Void, {String}},
      {"wld_istime", Bool, {Int, Int, Int, Int}},
      {"wld_isfpavailable", Bool, {Npc, String}},
      {"wld_isnextfpavailable", Bool, {Npc, String}},
      {"wld_ismobavailable", Bool, {Npc, String}},
      {"wld_setmobroutine", Void, {Int, Int, String, Int}},
      {"wld_getmobstate", Int, {Npc, String}},
      {"wld_assignroomtoguild", Void, {String, Int}},
      {"wld_detectnpc", Bool, {Npc, Int, Int, Int}},
      {"wld_detectnpcex", Bool, {Npc, Int, Int, Int, Int}},
      {"wld_detectitem", Bool, {Npc, Int}},
      {"wld_spawnnpcrange", Void, {Npc, Int, Int, Float}},
      {"wld_sendtrigger", Void, {String}},
      {"wld_senduntrigger", Void, {String}},
      {"wld_israining", Bool, {}},
      {"mdl_setvisual", Void, {Npc, String}},
      {"mdl_setvisualbody", Void, {Npc, String, Int, Int, String, Int, Int, Int}},
      {"mdl_setmodelfatness", Void, {Npc, Float}},
      {"mdl_applyoverlaymds", Void, {Npc, String}},
      {"mdl_applyoverlaymdstimed", Void, {Npc, String, Int}},
      {"mdl_removeoverlaymds", Void, {Npc, String}},
      {"mdl_setmodelscale", Void, {Npc, Float, Float, Float}},
      {"mdl_startfaceani", Void, {Npc, String, Float, Float}},
      {"mdl_applyrandomani", Void, {Npc, String, String}},
      {"mdl_applyrandomanifreq", Void, {Npc, String, Float}},
      {"mdl_applyrandomfaceani", Void, {Npc, String, Float, Float, Float, Float, Float}},
      {"npc_settofightmode", Void, {Npc, Int}},
      {"npc_settofistmode", Void, {Npc}},
      {"npc_isinstate", Bool, {Npc, Int}},
      {"npc_isinroutine", Bool, {Npc, Int}},
      {"npc_wasinstate", Bool, {Npc, Int}},
      {"npc_getdisttowp", Int, {Npc, String}},
      {"npc_exchangeroutine", Void, {Npc, String}},
      {"npc_isdead", Bool, {Npc}},
      {"npc_knowsinfo", Bool, {Npc, Int}},
      {"npc_settalentskill", Void, {Npc, Int, Int}},
      {"npc_gettalentskill", Int, {Npc, Int}},
      {"npc_settalentvalue", Void, {Npc, Int, Int}},
      {"npc_gettalentvalue", Int, {Npc, Int}},
      {"npc_setrefusetalk", Void, {Npc, Int}},
      {"npc_refusetalk", Bool, {Npc}},
      {"npc_hasitems", Int, {Npc, Int}},
      {"npc_hasspell", Bool, {Npc, Int}},
      {"npc_getinvitem", Int, {Npc, Int}},
      {"npc_getinvitembyslot", Int, {Npc, Int, Int}},
      {"npc_removeinvitem", Int, {Npc, Int}},
      {"npc_removeinvitems", Int, {Npc, Int, Int}},
      {"npc_getbodystate", Int, {Npc}},
      {"npc_getlookattarget", Npc, {Npc}},
      {"npc_getdisttonpc", Int, {Npc, Npc}},
      {"npc_hasequippedarmor", Bool, {Npc}},
      {"npc_setperctime", Void, {Npc, Float}},
      {"npc_percenable", Void, {Npc, Int, Int}},
      {"npc_percdisable", Void, {Npc, Int}},
      {"npc_getnearestwp", String, {Npc}},
      {"npc_getnextwp", String, {Npc}},
      {"npc_clearaiqueue", Void, {Npc}},
      {"npc_isplayer", Bool, {Npc}},
      {"npc_getstatetime", Int, {Npc}},
      {"npc_setstatetime", Void, {Npc, Int}},
      {"npc_changeattribute", Void, {Npc, Int, Int}},
      {"npc_isonfp", Bool, {Npc, String}},
      {"npc_getheighttonpc", Int, {Npc, Npc}},
      {"npc_getequippedmeleeweapon", Item, {Npc}},
      {"npc_getequippedrangedweapon", Item, {Npc}},
      {"npc_getequippedarmor", Item, {Npc}},
      {"npc_canseenpc", Bool, {Npc, Npc}},
      {"npc_canseenpcfreelos", Bool, {Npc, Npc}},
      {"npc_canseeitem", Bool, {Npc, Item}},
      {"npc_hasequippedweapon", Bool, {Npc}},
      {"npc_hasequippedmeleeweapon", Bool, {Npc}},
      {"npc_hasequippedrangedweapon", Bool, {Npc}},
      {"npc_getactivespell", Int, {Npc}},
      {"npc_getactivespellisscroll", Bool, {Npc}},
      {"npc_getactivespellcat", Int, {Npc}},
      {"npc_setactivespellinfo", Int, {Npc, Int}},
      {"npc_getactivespelllevel", Int, {Npc}},
      {"npc_isinfightmode", Bool, {Npc, Int}},
      {"npc_settarget", Void, {Npc, Npc}},
      {"npc_gettarget", Bool, {Npc}},
      {"npc_getnexttarget", Bool, {Npc}},
      {"npc_sendpassiveperc", Void, {Npc, Int, Npc, Npc}},
      {"npc_sendsingleperc", Void, {Npc, Npc, Int}},
      {"npc_checkinfo", Bool, {Npc, Int}},
      {"npc_getportalguild", Int, {Npc}},
      {"npc_isinplayersroom", Bool, {Npc}},
      {"npc_getreadiedweapon", Item, {Npc}},
      {"npc_hasreadiedweapon", Bool, {Npc}},
      {"npc_hasreadiedmeleeweapon", Bool, {Npc}},
      {"npc_hasreadiedrangedweapon", Bool, {Npc}},
      {"npc_hasrangedweaponwithammo", Bool, {Npc}},
      {"npc_isdrawingspell", Int, {Npc}},
      {"npc_isdrawingweapon", Int, {Npc}},
      {"npc_perceiveall", Void, {Npc}},
      {"npc_stopani", Void, {Npc, String}},
      {"npc_settrueguild", Int, {Npc, Int}},
      {"npc_gettrueguild", Int, {Npc}},
      {"npc_clearinventory", Void, {Npc}},
      {"npc_getattitude", Int, {Npc, Npc}},
      {"npc_getpermattitude", Int, {Npc, Npc}},
      {"npc_setattitude", Void, {Npc, Int}},
      {"npc_settempattitude", Void, {Npc, Int}},
      {"npc_hasbodyflag", Bool, {Npc, Int}},
      {"npc_getlasthitspellid", Int, {Npc}},
      {"npc_getlasthitspellcat", Int, {Npc}},
      {"npc_playani", Void, {Npc, String}},
      {"npc_isdetectedmobownedbynpc", Bool, {Npc, Npc}},
      {"npc_getdetectedmob", String, {Npc}},
      {"npc_isdetectedmobownedbyguild", Bool, {Npc, Int}},
      {"npc_ownedbynpc", Bool, {Item, Npc}},
      {"npc_canseesource", Bool, {Npc}},
      {"npc_isincutscene", Bool, {Npc}},
      {"npc_getdisttoitem", Int, {Npc, Item}},
      {"npc_getheighttoitem", Int, {Npc, Item}},
      {"npc_getdisttoplayer", Int, {Npc}},
      {"ai_output", Void, {Npc, Npc, String}},
      {"ai_stopprocessinfos", Void, {Npc}},
      {"ai_processinfos", Void, {Npc}},
      {"ai_standup", Void, {Npc}},
      {"ai_standupquick", Void, {Npc}},
      {"ai_continueroutine", Void, {Npc}},
      {"ai_stoplookat", Void, {Npc}},
      {"ai_lookat", Void, {Npc, String}},
      {"ai_lookatnpc", Void, {Npc, Npc}},
      {"ai_removeweapon", Void, {Npc}},
      {"ai_unreadyspell", Void, {Npc}},
      {"ai_turnaway", Void, {Npc, Npc}},
      {"ai_turntonpc", Void, {Npc, Npc}},
      {"ai_whirlaround", Void, {Npc, Npc}},
      {"ai_outputsvm", Void, {Npc, Npc, String}},
      {"ai_outputsvm_overlay", Void, {Npc, Npc, String}},
      {"ai_startstate", Void, {Npc, Int, Int, String}},
      {"ai_playani", Void, {Npc, String}},
      {"ai_setwalkmode", Void, {Npc, Int}},
      {"ai_wait", Void, {Npc, Float}},
      {"ai_waitms", Void, {Npc, Int}},
      {"ai_aligntowp", Void, {Npc}},
      {"ai_gotowp", Void, {Npc, String}},
      {"ai_gotofp", Void, {Npc, String}},
      {"ai_playanibs", Void, {Npc, String, Int}},
      {"ai_equiparmor", Void, {Npc, Int}},
      {"ai_equipbestarmor", Void, {Npc}},
      {"ai_equipbestmeleeweapon", Int, {Npc}},
      {"ai_equipbestrangedweapon", Int, {Npc}},
      {"ai_usemob", Bool, {Npc, String, Int}},
      {"ai_teleport", Void, {Npc, String}},
      {"ai_stoppointat", Void, {Npc}},
      {"ai_drawweapon", Void, {Npc}},
      {"ai_readymeleeweapon", Void, {Npc}},
      {"ai_readyrangedweapon", Void, {Npc}},
      {"ai_readyspell", Void, {Npc, Int, Int}},
      {"ai_attack", Void, {Npc}},
      {"ai_flee", Void, {Npc}},
      {"ai_dodge", Void, {Npc}},
      {"ai_unequipweapons", Void, {Npc}},
      {"ai_unequiparmor", Void, {Npc}},
      {"ai_gotonpc", Void, {Npc, Npc}},
      {"ai_gotonextfp", Void, {Npc, String}},
      {"ai_aligntofp", Void, {Npc}},
      {"ai_useitem", Void, {Npc, Int}},
      {"ai_useitemtostate", Void, {Npc, Int, Int}},
      {"ai_setnpcstostate", Void, {Npc, Int, Int}},
      {"ai_finishingmove", Void, {Npc, Npc}},
      {"ai_takeitem", Void, {Npc, Item}},
      {"ai_gotoitem", Void, {Npc, Item}},
      {"ai_pointat", Void, {Npc, String}},
      {"ai_pointatnpc", Void, {Npc, Npc}},
      {"mob_hasitems", Int, {String, Int}},
      {"ai_printscreen", Int, {String, Int, Int, String, Int}},
      {"ta_min", Void, {Npc, Int, Int, Int, Int, Int, String}},
      {"log_createtopic", Void, {String, Int}},
      {"log_settopicstatus", Void, {String, Int}},
      {"log_addentry", Void, {String, String}},
      {"equipitem", Void, {Npc, Int}},
      {"createinvitem", Void, {Npc, Int}},
      {"createinvitems", Void, {Npc, Int, Int}},
      {"perc_setrange", Void, {Int, Int}},
      {"info_addchoice", Void, {Int, String, Int}},
      {"info_clearchoices", Void, {Int}},
      {"infomanager_hasfinished", Bool, {}},
      {"snd_play", Void, {String}},
      {"snd_play3d", Void, {Npc, String}},
      {"game_initgerman", Bool, {}},
      {"game_initenglish", Bool, {}},
      {"exitsession", Void, {}},
  };
  return table;
}

// Keeps apart what scriptType() merges: Bool and Int get different names here, and so do Npc, Item
// and Instance. The switch has no default, which lets a compiler warn when a new kind is added
// without a name.
std::string kindName(Kind k) {
  switch (k) {
    case Kind::Void: return "void";
    case Kind::Int: return "int";
    case Kind::Bool: return "bool";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Npc: return "C_NPC";
    case Kind::Item: return "C_ITEM";
    case Kind::Instance: return "instance";
  }
  // Reached only by a value that is none of the enumerators, for example one made by a cast.
  return "?";
}

namespace {

// Several kinds fall together, so the way back from a script type to a kind is lost. npc_isdead, a
// Bool, is declared with an INT result, and npc_getequippedarmor, an Item, with an INSTANCE
// result, just like hlp_getnpc with its Npc.
Type scriptType(Kind k) {
  switch (k) {
    case Kind::Void: return Type::VOID;
    case Kind::Int:
    case Kind::Bool: return Type::INT;
    case Kind::Float: return Type::FLOAT;
    case Kind::String: return Type::STRING;
    case Kind::Npc:
    case Kind::Item:
    case Kind::Instance: return Type::INSTANCE;
  }
  return Type::VOID;
}

// Works on its own copy, so the caller's string stays as it was. The cast to unsigned char is
// needed because toupper is undefined for negative values other than EOF, which a plain char can
// hold.
std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Parameter names come from the position alone, since the table has none. For example, wld_settime
// becomes WLD_SETTIME with a VOID result and two INT parameters, named paramName(0) and
// paramName(1).
ExternalDecl declarationOf(const GameExternal& e) {
  ExternalDecl d{upper(e.name), scriptType(e.result), {}};
  for (size_t i = 0; i < e.params.size(); ++i) d.params.emplace_back(paramName(i), scriptType(e.params[i]));
  return d;
}

// Declares in table order, leaving gaps where a name is skipped. An entry of `skip` that matches
// no external has no effect and raises no error, so a misspelled one leaves its external declared.
void declareGameExternals(skarda_kit::ScriptBuilder& s, const std::vector<std::string>& skip) {
  for (const GameExternal& e : gameExternals()) {
    // Both sides are raised to upper case and compared as whole names: "AI_Wait" skips ai_wait but
    // not ai_waitms. An empty list matches nothing, so everything is declared.
    const bool skipped = std::any_of(skip.begin(), skip.end(), [&](const std::string& n) { return upper(n) == upper(e.name); });
    if (!skipped) declareCalledExternal(s, declarationOf(e));
  }
}

// Accepts a name in any letter case. A name outside the exceptions gives 0 without a check that it
// is an external or that it returns an int, so a typing error looks like an ordinary fallback.
int missingFallback(const std::string& name) {
  // Keys must be lower case, or the lookup below never finds them. 2147483647 is the largest
  // 32-bit int, so a script test such as "distance < 500" is false for a missing target, where 0
  // would make it look close. Likewise npc_isdead gives 1: a missing character counts as dead.
  static const std::map<std::string, int> exceptions = {
      {"npc_isdead", 1},          {"npc_getattitude", 2},      {"npc_getpermattitude", 2},
      {"npc_getdisttonpc", 2147483647}, {"npc_getdisttoitem", 2147483647}, {"npc_getdisttoplayer", 2147483647},
      {"npc_getdisttowp", 2147483647},  {"npc_getheighttoitem", 2147483647}, {"npc_getinvitem", -1},
      {"npc_getactivespell", -1}, {"hlp_getinstanceid", -1}, {"wld_getmobstate", -1},
      {"infomanager_hasfinished", 1},
  };
  std::string lower;
  for (char c : name) lower.push_back(char(std::tolower(static_cast<unsigned char>(c))));
  const auto it = exceptions.find(lower);
  return it != exceptions.end() ? it->second : 0;
}

}  // namespace game_kit
