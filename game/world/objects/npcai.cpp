// The consumer of the character's AI actions: one action per call, an action that cannot run
// yet goes back to the front of its queue and is tried again on a later tick.
#include "npc.h"

#include "camera.h"
#include "game/aiouputpipe.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace {
using Turn = AnimationSolver::TurnType;
using Act  = AiQueue::AiAction;

// Two thousand centimetres, squared: the farthest a dialogue partner may stand.
constexpr float dialogueReachSq = 4'000'000.f;

// Only logs. The callers carry on and store the partner as currentOther all the same.
void logUnexpectedPartner() { Vantor::Log::e("unxepected perc acton"); }
}  // namespace

// Returns true when the action is finished with, which includes lines dropped without being
// spoken, and false when nextAiAction should put it back and try again. A missing listener counts
// as finished.
bool Npc::performOutput(const Act& act) {
  Npc* listener = act.target;
  if (listener == nullptr) return true;
  // Lines of a conversation are kept in order through the listener's order id: with i0 at 5 and
  // the listener still at 4, the line waits, and it goes on once the id reaches 5.
  if (listener->aiOutputOrderId() < act.i0) return false;
  const bool speaking = owner.tickCount() < aiOutputBarrier;
  // A character talking to itself waits until its own output barrier has passed. The player is
  // exempt.
  if (speaking && listener == this && !isPlayer()) return false;
  // For the two far policies the line is dropped as done, so the queue moves on without touching
  // the pipe. The exception, after the check above, is a player addressing itself while the
  // barrier still runs: that line goes on to the pipe.
  if (!(speaking && listener == this) &&
      (aiPolicy == NpcProcessPolicy::AiFar || aiPolicy == NpcProcessPolicy::AiFar2))
    return true;
  if (outputPipe == nullptr) return false;
  if (act.act == AiQueue::AI_Output) return outputPipe->output(*this, act.s0);
  GameScript* s = owner.script();
  if (s == nullptr) return false;
  // An SVM name is turned into a message for this character's voice, or for voice 0 when there is
  // no script instance behind the character.
  const std::string_view text = s->messageFromSvm(act.s0, hnpc != nullptr ? hnpc->voice : 0);
  if (act.act == AiQueue::AI_OutputSvm) return outputPipe->outputSvm(*this, text);
  if (act.act == AiQueue::AI_OutputSvmOverlay) return outputPipe->outputOv(*this, text);
  return false;
}

// Pops one action and runs it. A case that leaves retry false has finished or dropped the action;
// setting retry puts it back, so later actions cannot overtake one that is still waiting.
void Npc::nextAiAction(AiQueue& queue, uint64_t dt) {
  // Tested before the pop, so a character in the air keeps its queue untouched.
  if (isInAir() || queue.size() == 0) return;
  Act act       = queue.pop();
  bool retry    = false;
  const auto now = owner.tickCount();
  GameScript* s = owner.script();

  // Turning toward or away from a character; toward oneself there is nothing to do.
  auto turnAction = [&](auto turn) {
    // While prepareTurn refuses, the action is kept and no turning is attempted yet.
    if (!prepareTurn()) {
      retry = true;
      return;
    }
    // The turn helpers return true while there is still turning to do, so the action is repeated
    // each tick until they report false.
    if (act.target != nullptr && act.target != this) retry = turn(*act.target);
  };
  // Returns true only if a sequence really started. The callers decide what a failed start means.
  auto playAnim = [&](BodyState bs, bool report) {
    if (report && s != nullptr) s->eventPlayAni(*this, act.s0);
    const Animation::Sequence* sq = visual.startAnimAndGet(*this, act.s0, calcAniComb(), bs);
    if (sq != nullptr) {
      // The sequence length holds back both further AI and the state loop: a length of 1500
      // started at tick 10000 sets both times to 11500.
      const uint64_t t = uint64_t(sq->totalTime());
      implAniWait(t);
      faiWaitTime          = now + t;
      aiState.loopNextTime = now + t;
      return true;
    }
    return false;
  };

  switch (act.act) {
    case AiQueue::AI_None:
      break;
    case AiQueue::AI_LookAtNpc:
      // A look target is either a point or a character, so setting one clears the other.
      currentLookAt    = nullptr;
      currentLookAtNpc = act.target;
      break;
    case AiQueue::AI_StopLookAt:
      currentLookAt    = nullptr;
      currentLookAtNpc = nullptr;
      visual.setHeadRotation(0, 0);
      break;
    case AiQueue::AI_RemoveWeapon:
      if (isDead()) break;
      // The result of closeWeapon only decides whether to stop walking. Whether to retry is read
      // from the weapon state afterwards, so the action stays until the hands are empty.
      if (closeWeapon(false)) stopWalkAnimation();
      retry = weaponState() != WeaponState::NoWeapon;
      break;
    case AiQueue::AI_TurnToNpc:
      turnAction([&](Npc& t) { return implTurnTo(t, Turn::Std, dt); });
      break;
    case AiQueue::AI_WhirlToNpc:
      turnAction([&](Npc& t) { return implWhirlTo(t, dt); });
      break;
    case AiQueue::AI_TurnAway:
      turnAction([&](Npc& t) { return implTurnAway(t, dt); });
      break;
    case AiQueue::AI_GoToNpc:
      // An object in use must be let go before walking. If that fails for now, the order waits and
      // the old goal stays in place.
      if (currentInteract != nullptr && !setInteraction(nullptr)) {
        retry = true;
        break;
      }
      currentFp     = nullptr;
      // Assigning an empty lock gives up the hold on the former free point, since the new goal is
      // a character.
      currentFpLock = FpLock();
      go2.set(act.target, GT_Way);
      wayPath.clear();
      break;
    case AiQueue::AI_GoToNextFp: {
      if (currentInteract != nullptr && !setInteraction(nullptr)) {
        retry = true;
        break;
      }
      // When no free point is found the action is dropped and the current goal is left as it was.
      if (const WayPoint* fp = owner.findNextFreePoint(*this, act.s0)) {
        attachToPoint(fp);
        go2.set(fp, GT_NextFp);
        wayPath.clear();
      }
      break;
    }
    case AiQueue::AI_GoToPoint: {
      if (isInAir() || (currentInteract != nullptr && !setInteraction(nullptr))) {
        retry = true;
        break;
      }
      // A route that already ends at this point is kept, so repeating the same order does not
      // restart the walk.
      if (act.point == nullptr || wayPath.last() == act.point) break;
      wayPath = owner.wayTo(*this, *act.point);
      // The first waypoint becomes the immediate goal and the rest stay in wayPath. An empty route
      // means no walking: the character is attached to the destination itself and its goal
      // cleared.
      if (const WayPoint* next = wayPath.pop()) {
        go2.set(next, GT_Way);
        attachToPoint(next);
      } else {
        attachToPoint(act.point);
        clearGoTo();
      }
      break;
    }
    case AiQueue::AI_StartState: {
      // A running state passes its end time on to the new one; without a valid state the new one
      // has no time limit.
      const gtime end = aiState.funcIni.isValid() ? aiState.eTime : INT64_MAX;
      // Partner and victim change only if the state was accepted. A refused state is dropped, not
      // retried.
      if (startState(act.func, act.s0, end, act.i0 == 0)) {
        if (s != nullptr && s->isTalk(*this) && act.target != nullptr && !act.target->isPlayer())
          logUnexpectedPartner();
        currentOther  = act.target;
        setVictim(act.victim);
      }
      break;
    }
    case AiQueue::AI_PlayAnim:
    case AiQueue::AI_PlayAnimBs: {
      const bool plain = act.act == AiQueue::AI_PlayAnim;
      if (playAnim(plain ? BS_NONE : BodyState(act.i0), plain)) break;
      // Retry only when the animation exists. An unknown name would otherwise return to the front
      // for good and block everything behind it.
      if (hasAnim(act.s0))
        retry = true;
      else if (!plain)
        setAnim(AnimationSolver::Idle);
      break;
    }
    case AiQueue::AI_Wait:
      // Waits do not add up and cannot shorten one another. At tick 5000 with waitTime 6000, a
      // wait of 2000 gives 7000, while one of 500 gives 5500 and leaves 6000. Negative durations
      // count as zero.
      waitTime = std::max(waitTime, now + uint64_t(uint32_t(std::max(act.i0, 0))));
      break;
    case AiQueue::AI_StandUp:
    case AiQueue::AI_StandUpQuick: {
      if (currentInteract != nullptr) {
        // Halfway up a ladder only the player may simply let go.
        retry = (!isPlayer() && currentInteract->isLadder()) || !setInteraction(nullptr);
        break;
      }
      const BodyState bs = bodyStateMasked();
      if (bs == BS_DEAD) break;
      // Getting up from the ground takes the length of the pose's animation, and the following
      // actions are held back for that time.
      if (bs == BS_UNCONSCIOUS || bs == BS_LIE) {
        if (!setAnim(AnimationSolver::Idle)) {
          retry = true;
          break;
        }
        implAniWait(uint64_t(visual.pose().animationTotalTime()));
        break;
      }
      visual.stopAnim(*this, "");
      setStateItem(MeshObjects::Mesh(), "");
      setAnim(AnimationSolver::Idle);
      break;
    }
    case AiQueue::AI_UseItem:
      if (!isStanding()) {
        retry = true;
        break;
      }
      // Item id 0 means no item: the character just returns to idle.
      if (act.i0 != 0)
        useItem(size_t(uint32_t(act.i0)), 255, false);
      else
        setAnim(AnimationSolver::Idle);
      break;
    case AiQueue::AI_Teleport: {
      const WayPoint* p = act.point;
      if (p == nullptr) break;
      if (position() != p->position()) {
        setPosition(p->position());
        if (!physic.isEmpty()) physic.setPosition(p->position());
      }
      const Vantor::Vec3 d = p->direction();
      // Yaw in degrees from the horizontal direction: x 0, z 1 gives 90, and x -1, z 0 gives 180.
      // A point without a horizontal direction gives 0.
      setDirection(d.x == 0 && d.z == 0 ? 0.f : std::atan2(d.z, d.x) * 180.f / float(std::numbers::pi));
      if (isPlayer()) {
        updateAnimation(0, true);
        if (Camera* c = Morrak::inst() != nullptr ? Morrak::inst()->camera() : nullptr) c->reset(this);
      }
      break;
    }
    case AiQueue::AI_DrawWeaponMelee:
      // If switching is not allowed at all, the order is dropped; it is retried only when the
      // drawing itself fails. The other draw actions work the same way.
      if (canSwitchWeapon()) retry = !drawWeaponMelee();
      break;
    case AiQueue::AI_DrawWeaponRange:
      if (canSwitchWeapon()) retry = !drawWeaponBow();
      break;
    case AiQueue::AI_DrawWeapon:
      // The bow is tried only if the melee weapon could not be drawn, and the action is retried
      // only if both fail.
      if (canSwitchWeapon()) retry = !drawWeaponMelee() && !drawWeaponBow();
      break;
    case AiQueue::AI_DrawSpell:
      if (canSwitchWeapon()) {
        if (drawSpell(act.i0))
          aiExpectedInvest = act.i1;
        else
          retry = true;
      }
      break;
    case AiQueue::AI_Attack:
      if (currentTarget != nullptr && s != nullptr) retry = !fghAlgo.fetchInstructions(*this, *currentTarget, *s);
      break;
    case AiQueue::AI_Flee:
      retry = !implAiFlee(dt);
      break;
    case AiQueue::AI_Dodge:
      if (const Animation::Sequence* sq = setAnimAngGet(AnimationSolver::MoveBack)) {
        setAnimRotate(0);
        implAniWait(uint64_t(sq->totalTime()));
      } else {
        retry = true;
      }
      break;
    case AiQueue::AI_Output:
    case AiQueue::AI_OutputSvm:
    case AiQueue::AI_OutputSvmOverlay: {
      if (!performOutput(act)) {
        retry = true;
        break;
      }
      // The mouth moves for the duration of the message. AiFar2 skips this, while AiFar still gets
      // it although its line was dropped.
      if (aiPolicy != NpcProcessPolicy::AiFar2 && s != nullptr) {
        const int voice = hnpc != nullptr ? hnpc->voice : 0;
        const uint32_t t =
            act.act == AiQueue::AI_Output ? s->messageTime(act.s0) : s->messageTime(s->messageFromSvm(act.s0, voice));
        startFaceAnim("VISEME", 1.0f, t);
      }
      // An overlay line leaves the body animation alone.
      if (act.act != AiQueue::AI_OutputSvmOverlay) {
        visual.startAnimDialog(*this);
        setAnimRotate(0);
      }
      break;
    }
    case AiQueue::AI_ProcessInfo: {
      Npc* partner = act.target;
      if (partner == nullptr || s == nullptr) break;
      const bool partnerIsPlayer = partner != this && partner->isPlayer();
      if (!partnerIsPlayer) {
        // A partner out of reach ends the action without a dialogue: at 2100 the square is
        // 4,410,000, above the limit. A player partner who is using an object also ends it, while
        // another character doing so is merely not stopped.
        if (qDistTo(*partner) > dialogueReachSq) break;
        if (partner->currentInteract == nullptr && !partner->isAiBusy()) partner->stopWalkAnimation();
      } else {
        if (partner->currentInteract != nullptr || qDistTo(*partner) > dialogueReachSq) break;
        if (!partner->isAiBusy()) partner->stopWalkAnimation();
      }
      if (currentInteract == nullptr && !isAiBusy()) stopWalkAnimation();
      AiOuputPipe* pipe = s->openDlgOuput(*this, *partner);
      if (pipe == nullptr) {
        retry = true;
        break;
      }
      // Both sides must share one pipe and refer to each other as currentOther, because
      // AI_StopProcessInfo finds the second speaker through that field.
      outputPipe = pipe;
      if (s->isTalk(*this) && !partner->isPlayer()) logUnexpectedPartner();
      currentOther = partner;
      if (s->isTalk(*partner) && !isPlayer()) logUnexpectedPartner();
      partner->currentOther = this;
      partner->outputPipe   = pipe;
      break;
    }
    case AiQueue::AI_StopProcessInfo:
      // The pipe may refuse to close yet, so both speakers keep it until it does. Afterwards each
      // gets its own ordinary output.
      if (outputPipe != nullptr && !outputPipe->close()) {
        retry = true;
        break;
      }
      if (s != nullptr) {
        outputPipe = s->openAiOuput();
        if (currentOther != nullptr) currentOther->outputPipe = s->openAiOuput();
      }
      break;
    case AiQueue::AI_ContinueRoutine:
      resumeAiRoutine();
      break;
    case AiQueue::AI_AlignToFp:
    case AiQueue::AI_AlignToWp:
      if (currentFp != nullptr && (currentFp->direction().x != 0 || currentFp->direction().z != 0))
        retry = implTurnTo(currentFp->direction().x, currentFp->direction().z, Turn::Std, dt);
      break;
    case AiQueue::AI_SetNpcsToState: {
      const float r  = float(act.i0);
      const auto pos = position();
      owner.detectNpc(pos, sensesRangeOf(), [&](Npc& n) {
        if (&n == this || n.isDead()) return;
        // detectNpc searches by senses range, and this narrows the result to the radius in i0.
        // With i0 at 1000, a character 1200 away is skipped, as 1,440,000 exceeds 1,000,000.
        if ((n.position() - pos).quadLength() > r * r) return;
        n.aiPush(AiQueue::aiStartState(act.func, 1, n.currentOther, n.currentVictim,
                                       n.hnpc != nullptr ? std::string_view(n.hnpc->wp) : std::string_view()));
      });
      break;
    }
    case AiQueue::AI_SetWalkMode:
      setWalkMode(WalkBit(uint8_t(act.i0)));
      break;
    case AiQueue::AI_FinishingMove: {
      Npc* tg = act.target;
      // Checked again on every attempt, so the approach is abandoned once the target is no longer
      // unconscious.
      if (tg == nullptr || s == nullptr || !s->isUnconscious(*tg)) break;
      if (FightAlgo::isInFinishRange(*this, *tg, *s)) {
        // In range the steps follow over several ticks: come to a stand, turn to the target, then
        // strike. If canFinish refuses at the end, the action is dropped.
        if (!isStanding()) {
          clearGoTo();
          retry = true;
        } else if (tg == this || implTurnTo(*tg, Turn::Std, dt)) {
          retry = true;
        } else if (canFinish(*tg)) {
          setTarget(tg);
          retry = !finishingMove();
        }
        break;
      }
      // Out of range the action keeps itself queued and moves the character a bit closer on each
      // tick.
      retry = true;
      go2.set(tg, GT_Way);
      setAnim(AnimationSolver::Move);
      if (isInAir() || currentInteract != nullptr)
        mvAlgo.tick(dt, MoveAlgo::NoFlag);
      else
        implGoTo(dt, FightAlgo::attackFinishDistance(*s));
      break;
    }
    case AiQueue::AI_GotoItem:
      if (act.item != nullptr) go2.set(act.item);
      break;
    case AiQueue::AI_PointAtNpc:
    case AiQueue::AI_PointAt: {
      // Stays null when the matching target or point is missing, and the action is then dropped.
      const Vantor::Vec3* to = nullptr;
      Vantor::Vec3 at;
      if (act.act == AiQueue::AI_PointAtNpc && act.target != nullptr) {
        at = act.target->position();
        to = &at;
      } else if (act.act == AiQueue::AI_PointAt && act.point != nullptr) {
        at = act.point->position();
        to = &at;
      }
      if (to != nullptr) retry = !implPointAt(*to);
      break;
    }
    case AiQueue::AI_StopPointAt:
      visual.stopAnim(*this, "T_POINT");
      break;
    case AiQueue::AI_PrintScreen:
      // The text waits until this character's own speech barrier has passed and a pipe is there to
      // show it.
      if (now < aiOutputBarrier || outputPipe == nullptr) {
        retry = true;
        break;
      }
      retry = !outputPipe->printScr(*this, act.i2, act.s0, act.i0, act.i1, act.s1);
      break;
    case AiQueue::AI_LookAt:
      currentLookAtNpc = nullptr;
      currentLookAt    = act.point;
      break;
    case AiQueue::AI_EquipArmor:
    case AiQueue::AI_EquipBestArmor:
    case AiQueue::AI_EquipMelee:
    case AiQueue::AI_EquipRange:
    case AiQueue::AI_UseItemToState:
    case AiQueue::AI_UnEquipWeapons:
    case AiQueue::AI_UnEquipArmor:
    case AiQueue::AI_TakeItem:
      retry = implAiItemAction(act);
      break;
    case AiQueue::AI_UseMob:
      retry = implAiUseMob(act);
      break;
    default:
      // A kind this engine does not know (a damaged save, a newer script) is dropped.
      break;
  }
  if (retry) queue.pushFront(std::move(act));
}

bool Npc::isPrehit() const { return visual.pose().isPrehit(owner.tickCount()); }
