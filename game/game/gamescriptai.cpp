/*
 * Turns script calls into queued actions: the script's handles are resolved to engine objects, the
 * arguments are checked, and an AiQueue factory builds the action that Npc::aiPush appends. A call
 * whose acting character cannot be resolved is dropped quietly, except the screen print, which has
 * fallbacks. Spoken lines and the end of a dialogue take numbers from one shared counter,
 * aiOutOrderId, which starting a dialogue sets back to 0, so the order of those calls matters.
 * Some commands look up their waypoint during the call, others queue the bare name.
 */
#include "gamescript.h"

#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <cmath>
#include <cstdint>
#include <limits>

// The script's AI commands: each becomes one action on the acting character's queue, which the
// character carries out over its later ticks. None reports a failure to the script.

Item* GameScript::findItem(const std::shared_ptr<skarda::IItem>& handle) {
  // The cast has no runtime check, so user_ptr must have been set from an Item. The result is a
  // plain pointer that does not keep the item alive.
  return handle != nullptr ? static_cast<Item*>(handle->user_ptr) : nullptr;
}

// Shared path of the three speech commands. They differ only in the action kind; speaker, listener
// and numbering are handled alike, so a line of any kind takes the next number in the same
// sequence.
void GameScript::aiSpeech(AiQueue::Action kind, const std::shared_ptr<skarda::INpc>& self,
                          const std::shared_ptr<skarda::INpc>& target, std::string_view text) {
  Npc* npc = findNpc(self);
  Npc* to  = findNpc(target);
  // The first edition's scripts speak to OTHER where they name no one; the second's do not.
  if (to == nullptr && Morrak::inst()->version().game != 2) to = findNpc(vm.global_other());
  // Leaving before the counter moves means a dropped line uses up no number and leaves no gap in
  // the sequence.
  if (npc == nullptr || to == nullptr) return;
  switch (kind) {
    case AiQueue::AI_Output: npc->aiPush(AiQueue::aiOutput(*to, text, aiOutOrderId)); break;
    case AiQueue::AI_OutputSvm: npc->aiPush(AiQueue::aiOutputSvm(*to, text, aiOutOrderId)); break;
    // Any kind without a case of its own ends up here as an overlay line, so a new kind needs its
    // own case.
    default: npc->aiPush(AiQueue::aiOutputSvmOverlay(*to, text, aiOutOrderId)); break;
  }
  // The counter belongs to the script, not to a character. After a reset, a line by one character
  // gets 0, the reply by another gets 1, and a closing ai_stopprocessinfos gets 2.
  ++aiOutOrderId;
}

void GameScript::ai_output(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> target,
                           std::string_view outputname) {
  aiSpeech(AiQueue::AI_Output, npc, target, outputname);
}

void GameScript::ai_outputsvm(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> target,
                              std::string_view name) {
  aiSpeech(AiQueue::AI_OutputSvm, npc, target, name);
}

void GameScript::ai_outputsvm_overlay(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> target,
                                      std::string_view name) {
  aiSpeech(AiQueue::AI_OutputSvmOverlay, npc, target, name);
}

void GameScript::ai_stopprocessinfos(std::shared_ptr<skarda::INpc> self) {
  Npc* npc = findNpc(self);
  if (npc == nullptr) return;
  // The end of the dialogue is numbered like a spoken line, which places it after the lines
  // already numbered.
  npc->aiPush(AiQueue::aiStopProcessInfo(aiOutOrderId));
  ++aiOutOrderId;
}

void GameScript::ai_processinfos(std::shared_ptr<skarda::INpc> self) {
  Npc* npc = findNpc(self);
  Npc* pl  = owner.player();
  if (npc == nullptr || pl == nullptr) return;
  // The reset happens during the call, while the action itself still waits in the queue. Lines the
  // script issues next therefore count from 0 again. It comes after the null check, so a call that
  // is dropped leaves the running count alone.
  aiOutOrderId = 0;
  npc->aiPush(AiQueue::aiProcessInfo(*pl));
}

namespace {

// The acting character's push for actions that need nothing but the character.
template <class Make>
void pushTo(Npc* npc, Make&& make) {
  // make runs only for a character that exists, and before pushTo returns. The lambda is not
  // stored, so it may capture string views and pointers from the calling command.
  if (npc != nullptr) npc->aiPush(make());
}

}  // namespace

void GameScript::ai_standup(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiStandup(); });
}

void GameScript::ai_standupquick(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiStandupQuick(); });
}

void GameScript::ai_continueroutine(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiContinueRoutine(); });
}

void GameScript::ai_stoplookat(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiStopLookAt(); });
}

void GameScript::ai_lookat(std::shared_ptr<skarda::INpc> self, std::string_view waypoint) {
  Npc* npc = findNpc(self);
  if (npc == nullptr) return;
  // Having no world is treated like an unknown name: the action is queued with a null point.
  World* w = world();
  // A name that names nothing still queues: the character then looks at nothing.
  npc->aiPush(AiQueue::aiLookAt(w != nullptr ? w->findPoint(waypoint, true) : nullptr));
}

void GameScript::ai_lookatnpc(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* to = findNpc(other);
  // The target goes in as a pointer and may be null, so the action is queued even if other cannot
  // be resolved. The turning commands and ai_gotonpc do the same.
  pushTo(findNpc(self), [to] { return AiQueue::aiLookAtNpc(to); });
}

void GameScript::ai_removeweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiRemoveWeapon(); });
}

void GameScript::ai_unreadyspell(std::shared_ptr<skarda::INpc> npc) {
  // Putting a spell away queues the same action as putting a weapon away.
  pushTo(findNpc(npc), [] { return AiQueue::aiRemoveWeapon(); });
}

void GameScript::ai_turnaway(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* to = findNpc(other);
  pushTo(findNpc(self), [to] { return AiQueue::aiTurnAway(to); });
}

void GameScript::ai_turntonpc(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* to = findNpc(other);
  pushTo(findNpc(self), [to] { return AiQueue::aiTurnToNpc(to); });
}

void GameScript::ai_whirlaround(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* to = findNpc(other);
  pushTo(findNpc(self), [to] { return AiQueue::aiWhirlToNpc(to); });
}

void GameScript::ai_startstate(std::shared_ptr<skarda::INpc> self, int func, int state, std::string_view wp) {
  Npc* npc = findNpc(self);
  // The check must come before the cast to size_t, where a negative func would turn into a huge
  // index.
  if (npc == nullptr || func <= 0) return;
  const AiState& st = aiState(ScriptFn(size_t(func)));
  // OTHER and VICTIM are read now and stored with the action, so a later change of these globals
  // does not alter whom the state starts with. Either may be null.
  Npc* oth          = findNpc(vm.global_other());
  Npc* vic          = findNpc(vm.global_victim());
  // What is queued is the entry function from the state's record, funcIni, rather than func as the
  // script passed it.
  npc->aiPush(AiQueue::aiStartState(ScriptFn(st.funcIni), state, oth, vic, wp));
}

void GameScript::ai_playani(std::shared_ptr<skarda::INpc> npc, std::string_view name) {
  pushTo(findNpc(npc), [name] { return AiQueue::aiPlayAnim(name); });
}

void GameScript::ai_playanibs(std::shared_ptr<skarda::INpc> npc, std::string_view ani, int bs) {
  // Going through uint32_t keeps the bit pattern of the script's signed number, top bit included.
  // The value is not range checked.
  pushTo(findNpc(npc), [ani, bs] { return AiQueue::aiPlayAnimBs(ani, BodyState(uint32_t(bs))); });
}

void GameScript::ai_setwalkmode(std::shared_ptr<skarda::INpc> npc, int modeBits) {
  // The weapon flag rides on top of the walk mode; what is left must be a walk mode.
  const int mode = modeBits & ~128;
  // For example, 129 leaves 1 and is accepted, 128 leaves 0, and 4 stays 4 and is dropped.
  // Negative input stays negative and is dropped too. The flag itself is not passed on.
  if (mode < 0 || mode > 3) return;
  pushTo(findNpc(npc), [mode] { return AiQueue::aiSetWalkMode(WalkBit(mode)); });
}

void GameScript::ai_wait(std::shared_ptr<skarda::INpc> npc, float seconds) {
  // NaN is not above 0; huge waits saturate instead of overflowing the milliseconds.
  if (!(seconds > 0)) return;
  const double ms      = std::trunc(double(seconds) * 1000.0);
  // The comparison is made in double before the cast, because converting an out-of-range double to
  // int32_t is undefined. A wait of 3000000 seconds gives 3000000000 ms and is held at 2147483647.
  const int32_t waitMs = ms >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                            : int32_t(ms);
  // Waits under a millisecond end here: 0.0005 seconds is 0.5 ms, truncated to 0, and nothing is
  // queued.
  if (waitMs <= 0) return;
  pushTo(findNpc(npc), [waitMs] { return AiQueue::aiWait(uint64_t(waitMs)); });
}

void GameScript::ai_waitms(std::shared_ptr<skarda::INpc> npc, int ms) {
  // A negative value must not reach the cast to uint64_t, where -1 would become an almost endless
  // wait.
  if (ms <= 0) return;
  pushTo(findNpc(npc), [ms] { return AiQueue::aiWait(uint64_t(ms)); });
}

void GameScript::ai_aligntowp(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiAlignToWp(); });
}

void GameScript::ai_aligntofp(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiAlignToFp(); });
}

// The point is chosen during the call, from where the character stands now, not from where earlier
// queued moves will have taken it. If both lookups fail, nothing is queued.
void GameScript::ai_gotowp(std::shared_ptr<skarda::INpc> self, std::string_view waypoint) {
  Npc* npc = findNpc(self);
  World* w = world();
  if (npc == nullptr || w == nullptr) return;
  // The nearest free point of the name first; one that another holds is still found by name.
  const WayPoint* to = w->findWayPoint(npc->position(), waypoint);
  if (to == nullptr) to = w->findPoint(waypoint, false);
  if (to != nullptr) npc->aiPush(AiQueue::aiGoToPoint(*to));
}

void GameScript::ai_gotofp(std::shared_ptr<skarda::INpc> self, std::string_view waypoint) {
  Npc* npc = findNpc(self);
  World* w = world();
  if (npc == nullptr || w == nullptr) return;
  // The free point is also picked at call time, and the command is dropped if there is none.
  if (const WayPoint* to = w->findFreePoint(*npc, waypoint)) npc->aiPush(AiQueue::aiGoToPoint(*to));
}

void GameScript::ai_gotonextfp(std::shared_ptr<skarda::INpc> npc, std::string_view to) {
  // Here only the name is queued, with no lookup, so an unknown name is not noticed in this call.
  pushTo(findNpc(npc), [to] { return AiQueue::aiGoToNextFp(to); });
}

void GameScript::ai_gotonpc(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* to = findNpc(other);
  pushTo(findNpc(self), [to] { return AiQueue::aiGoToNpc(to); });
}

void GameScript::ai_gotoitem(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::IItem> itm) {
  Npc* npc = findNpc(self);
  Item* it = findItem(itm);
  // The action takes the item by reference, so both pointers must be checked before it is built.
  if (npc != nullptr && it != nullptr) npc->aiPush(AiQueue::aiGotoItem(*it));
}

void GameScript::ai_takeitem(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::IItem> itm) {
  Npc* npc = findNpc(self);
  Item* it = findItem(itm);
  if (npc != nullptr && it != nullptr) npc->aiPush(AiQueue::aiTakeItem(*it));
}

void GameScript::ai_equiparmor(std::shared_ptr<skarda::INpc> npc, int id) {
  pushTo(findNpc(npc), [id] { return AiQueue::aiEquipArmor(id); });
}

void GameScript::ai_equipbestarmor(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiEquipBestArmor(); });
}

int GameScript::ai_equipbestmeleeweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiEquipBestMeleeWeapon(); });
  // The result is fixed and says nothing about a weapon, since the equipping has only been queued
  // at this point.
  return 0;
}

int GameScript::ai_equipbestrangedweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiEquipBestRangedWeapon(); });
  return 0;
}

void GameScript::ai_unequipweapons(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiUnEquipWeapons(); });
}

void GameScript::ai_unequiparmor(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiUnEquipArmor(); });
}

bool GameScript::ai_usemob(std::shared_ptr<skarda::INpc> npc, std::string_view tg, int state) {
  pushTo(findNpc(npc), [tg, state] { return AiQueue::aiUseMob(tg, state); });
  // The return value is false whether or not the action was queued, so it cannot serve as a
  // success test.
  return false;
}

void GameScript::ai_useitem(std::shared_ptr<skarda::INpc> npc, int item) {
  pushTo(findNpc(npc), [item] { return AiQueue::aiUseItem(item); });
}

void GameScript::ai_useitemtostate(std::shared_ptr<skarda::INpc> npc, int item, int state) {
  pushTo(findNpc(npc), [item, state] { return AiQueue::aiUseItemToState(item, state); });
}

void GameScript::ai_teleport(std::shared_ptr<skarda::INpc> self, std::string_view tg) {
  Npc* npc = findNpc(self);
  World* w = world();
  if (npc == nullptr || w == nullptr) return;
  // Unlike ai_lookat, an unknown name queues nothing, because the action needs a real point to
  // refer to. ai_pointat follows the same rule.
  if (const WayPoint* to = w->findPoint(tg, true)) npc->aiPush(AiQueue::aiTeleport(*to));
}

void GameScript::ai_pointat(std::shared_ptr<skarda::INpc> self, std::string_view waypoint) {
  Npc* npc = findNpc(self);
  World* w = world();
  if (npc == nullptr || w == nullptr) return;
  if (const WayPoint* to = w->findPoint(waypoint, true)) npc->aiPush(AiQueue::aiPointAt(*to));
}

void GameScript::ai_pointatnpc(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* npc = findNpc(self);
  Npc* to  = findNpc(other);
  if (npc != nullptr && to != nullptr) npc->aiPush(AiQueue::aiPointAtNpc(*to));
}

void GameScript::ai_stoppointat(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiStopPointAt(); });
}

void GameScript::ai_drawweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiDrawWeapon(); });
}

void GameScript::ai_readymeleeweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiReadyMeleeWeapon(); });
}

void GameScript::ai_readyrangedweapon(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiReadyRangedWeapon(); });
}

void GameScript::ai_readyspell(std::shared_ptr<skarda::INpc> npc, int spell, int mana) {
  // Without a positive mana amount the whole command is dropped, so the spell is not readied
  // either.
  if (mana <= 0) return;
  pushTo(findNpc(npc), [spell, mana] { return AiQueue::aiReadySpell(spell, mana); });
}

void GameScript::ai_attack(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiAttack(); });
}

void GameScript::ai_flee(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiFlee(); });
}

void GameScript::ai_dodge(std::shared_ptr<skarda::INpc> npc) {
  pushTo(findNpc(npc), [] { return AiQueue::aiDodge(); });
}

void GameScript::ai_finishingmove(std::shared_ptr<skarda::INpc> self, std::shared_ptr<skarda::INpc> other) {
  Npc* npc = findNpc(self);
  Npc* to  = findNpc(other);
  // The target is passed by reference, so an unresolved one drops the command instead of being
  // queued as null.
  if (npc != nullptr && to != nullptr) npc->aiPush(AiQueue::aiFinishingMove(*to));
}

void GameScript::ai_setnpcstostate(std::shared_ptr<skarda::INpc> npc, int state, int radius) {
  // The state is a script function index, so zero and negatives are refused before the cast to
  // size_t. It is queued as given, without the aiState lookup that ai_startstate makes, and the
  // radius is not checked.
  if (state <= 0) return;
  pushTo(findNpc(npc), [state, radius] { return AiQueue::aiSetNpcsToState(ScriptFn(size_t(state)), radius); });
}

int GameScript::ai_printscreen(std::string_view msg, int posx, int posy, std::string_view font, int timesec) {
  Npc* npc = findNpc(vm.global_self());
  // With no SELF set, the message waits its turn in the player's queue instead. Only when there is
  // no player either is it shown directly, and only that path looks up the font here; the queued
  // action is given its name.
  if (npc == nullptr) npc = owner.player();
  if (npc != nullptr) {
    npc->aiPush(AiQueue::aiPrintScreen(timesec, font, posx, posy, msg));
    return 0;
  }
  // Nobody to show it in turn with their lines: at once.
  Morrak::inst()->onPrintScreen(msg, posx, posy, timesec, Resources::font(font, Resources::Normal, 1.0f));
  return 0;
}
