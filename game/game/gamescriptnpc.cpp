/*
 * Answers the script's questions about a character's state, routine, talents, guild and attitude,
 * and passes its changes on. The record the script holds is resolved to the live Npc, the
 * arguments are converted to the engine's types and units, and one call on the Npc does the work.
 * Questions with two characters, or with further steps of their own, use findNpc directly.
 * npc_checkinfo stands apart: it walks the dialogue entries and runs their script conditions.
 */
#include "gamescript.h"

#include "game/gamesession.h"
#include "morrak.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/info.h>
#include <skarda/addon/npc.h>

#include <exception>
#include <string>
#include <utility>

// The character externals of the script. Each resolves its characters once through withNpc,
// which also gives the shared fallback when one is missing.

bool GameScript::npc_isplayer(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.isPlayer(); });
}

bool GameScript::npc_isdead(std::shared_ptr<skarda::INpc> npc) {
  // Nobody there counts as dead, so the script leaves the missing alone.
  return withNpc(npc, true, [this](Npc& n) { return isDead(n); });
}

bool GameScript::npc_isinstate(std::shared_ptr<skarda::INpc> npc, int fn) {
  // The script passes the function as a signed int; the step through uint32_t keeps it a 32-bit
  // symbol index when it is widened.
  return withNpc(npc, false, [fn](Npc& n) { return n.isInState(ScriptFn(size_t(uint32_t(fn)))); });
}

bool GameScript::npc_wasinstate(std::shared_ptr<skarda::INpc> npc, int fn) {
  return withNpc(npc, false, [fn](Npc& n) { return n.wasInState(ScriptFn(size_t(uint32_t(fn)))); });
}

bool GameScript::npc_isinroutine(std::shared_ptr<skarda::INpc> npc, int fn) {
  return withNpc(npc, false, [fn](Npc& n) { return n.isInRoutine(ScriptFn(size_t(uint32_t(fn)))); });
}

int GameScript::npc_getstatetime(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) {
    // Milliseconds to whole seconds, rounded down: 1999 gives 1. Times beyond the int range are
    // held at INT32_MAX and do not turn negative.
    const uint64_t s = n.stateTime() / 1000;
    return s > uint64_t(INT32_MAX) ? INT32_MAX : int(s);
  });
}

void GameScript::npc_setstatetime(std::shared_ptr<skarda::INpc> npc, int seconds) {
  withNpc(npc, 0, [seconds](Npc& n) {
    // Widened before multiplying: 3000000 seconds are 3000000000 ms, more than an int holds. The 0
    // returned below is only there because withNpc expects a value of the fallback's type.
    n.setStateTime(int64_t(seconds) * 1000);
    return 0;
  });
}

void GameScript::npc_exchangeroutine(std::shared_ptr<skarda::INpc> npc, std::string_view routine) {
  Npc* n = findNpc(npc);
  if (n == nullptr) return;
  // Routine symbols follow the pattern Rtn_, routine, underscore, id: "Start" for the character
  // with id 7 looks up Rtn_Start_7.
  std::string name = "Rtn_";
  name.append(routine);
  name.push_back('_');
  name.append(std::to_string(npc->id));
  skarda::DaedalusSymbol* sym = findSymbol(name);
  // A routine that does not exist leaves the current one running. Symbol index 0 is treated as no
  // routine too.
  if (sym == nullptr || sym->index() == 0) return;
  n->excRoutine(sym->index());
}

void GameScript::npc_clearaiqueue(std::shared_ptr<skarda::INpc> npc) {
  withNpc(npc, 0, [](Npc& n) {
    n.clearAiQueue();
    return 0;
  });
}

int GameScript::npc_getbodystate(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) { return int(uint32_t(n.bodyState())); });
}

bool GameScript::npc_hasbodyflag(std::shared_ptr<skarda::INpc> npc, int flag) {
  return withNpc(npc, false, [flag](Npc& n) { return n.hasStateFlag(BodyState(uint32_t(flag))); });
}

void GameScript::npc_playani(std::shared_ptr<skarda::INpc> npc, std::string_view name) {
  withNpc(npc, 0, [name](Npc& n) {
    n.playAnimByName(name, BS_NONE);
    return 0;
  });
}

void GameScript::npc_stopani(std::shared_ptr<skarda::INpc> npc, std::string_view name) {
  withNpc(npc, 0, [name](Npc& n) {
    n.stopAnim(name);
    return 0;
  });
}

bool GameScript::npc_isincutscene(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) {
    // The order matters: the test is a callable that may be empty, and calling an empty
    // std::function throws, so it is checked just before use.
    Morrak* game = Morrak::inst();
    // Until the main window installs the dialogue test, nobody is in a dialogue.
    return game != nullptr && game->world() != nullptr && game->isNpcInDialogFn && game->isNpcInDialog(n);
  });
}

void GameScript::npc_changeattribute(std::shared_ptr<skarda::INpc> npc, int atr, int value) {
  // Without this, the cast to uint8_t would turn -1 into attribute 255.
  if (atr < 0) return;
  withNpc(npc, 0, [atr, value](Npc& n) {
    n.changeAttribute(Attribute(uint8_t(atr)), value, false);
    return 0;
  });
}

void GameScript::npc_settalentskill(std::shared_ptr<skarda::INpc> npc, int t, int lvl) {
  withNpc(npc, 0, [t, lvl](Npc& n) {
    n.setTalentSkill(Talent(uint8_t(t)), lvl);
    return 0;
  });
}

int GameScript::npc_gettalentskill(std::shared_ptr<skarda::INpc> npc, int t) {
  return withNpc(npc, 0, [t](Npc& n) { return int(n.talentSkill(Talent(uint8_t(t)))); });
}

void GameScript::npc_settalentvalue(std::shared_ptr<skarda::INpc> npc, int t, int v) {
  withNpc(npc, 0, [t, v](Npc& n) {
    n.setTalentValue(Talent(uint8_t(t)), v);
    return 0;
  });
}

int GameScript::npc_gettalentvalue(std::shared_ptr<skarda::INpc> npc, int t) {
  return withNpc(npc, 0, [t](Npc& n) { return int(n.talentValue(Talent(uint8_t(t)))); });
}

void GameScript::npc_setrefusetalk(std::shared_ptr<skarda::INpc> npc, int seconds) {
  withNpc(npc, 0, [seconds](Npc& n) {
    const int64_t ms = int64_t(seconds) * 1000;
    // A negative time counts as 0. Cast straight to uint64_t it would become an enormous one, and
    // the character would refuse to talk practically for ever.
    n.setRefuseTalk(ms > 0 ? uint64_t(ms) : 0);
    return 0;
  });
}

bool GameScript::npc_refusetalk(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.isRefuseTalk(); });
}

int GameScript::npc_settrueguild(std::shared_ptr<skarda::INpc> npc, int guild) {
  withNpc(npc, 0, [guild](Npc& n) {
    n.setTrueGuild(guild);
    return 0;
  });
  return 0;
}

int GameScript::npc_gettrueguild(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) { return int(n.trueGuild()); });
}

int GameScript::npc_getattitude(std::shared_ptr<skarda::INpc> a, std::shared_ptr<skarda::INpc> b) {
  Npc* x = findNpc(a);
  Npc* y = findNpc(b);
  // Also the answer when only one of the two is missing, so an attitude is never worked out from
  // half a pair.
  if (x == nullptr || y == nullptr) return ATT_NEUTRAL;
  return int(personAttitude(*x, *y));
}

int GameScript::npc_getpermattitude(std::shared_ptr<skarda::INpc> a, std::shared_ptr<skarda::INpc> b) {
  // The same answer: the temporary attitude is never consulted.
  return npc_getattitude(std::move(a), std::move(b));
}

void GameScript::npc_setattitude(std::shared_ptr<skarda::INpc> npc, int att) {
  withNpc(npc, 0, [att](Npc& n) {
    n.setAttitude(Attitude(att));
    return 0;
  });
}

void GameScript::npc_settempattitude(std::shared_ptr<skarda::INpc> npc, int att) {
  withNpc(npc, 0, [att](Npc& n) {
    n.setTempAttitude(Attitude(att));
    return 0;
  });
}

// Tells whether npc has at least one entry for the global other whose condition holds. Unlike
// dialogChoices it does not fall back from important to ordinary entries, and it skips an entry
// that has no condition or whose condition symbol is not found, where dialogChoices would offer
// it. The two can therefore disagree about the same character.
bool GameScript::npc_checkinfo(std::shared_ptr<skarda::INpc> npc, int important) {
  Npc* n     = findNpc(npc);
  // The listener is not an argument; his record is needed as well, since what he has heard is
  // looked up by its symbol index.
  Npc* heard = findNpc(vm.global_other());
  if (n == nullptr || heard == nullptr || heard->hnpc == nullptr) return false;
  for (auto& info : dialogsInfo) {
    if (info->npc != int32_t(npc->symbol_index()) || info->important != important) continue;
    // An entry already heard counts again only if it is permanent.
    if (doesNpcKnowInfo(*heard->hnpc, info->symbol_index()) && info->permanent == 0) continue;
    if (info->condition == 0) continue;
    const skarda::DaedalusSymbol* cond = findSymbol(size_t(uint32_t(info->condition)));
    if (cond == nullptr) continue;
    // The globals as they stand: this external binds neither SELF nor OTHER.
    int passed = 0;
    try {
      passed = vm.call_function<int>(cond);
    } catch (const std::exception& e) {
      Vantor::Log::e("dialogue condition ", cond->name(), ": ", e.what());
    }
    // Stops at the first hit, so the conditions of later entries do not run.
    if (passed != 0) return true;
  }
  return false;
}
