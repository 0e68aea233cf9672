// The character's per-tick duties and its wait timers: what runs every tick whatever holds the
// character, and what runs only once nothing does.
#include "npc.h"

#include "game/gamescript.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>

#include <algorithm>
#include <utility>

// Overlay speech has its own queue, which tick serves before the cast and the waits, so it isn't
// held up by them.
void Npc::aiPush(AiQueue::AiAction&& a) {
  if (a.act == AiQueue::AI_OutputSvmOverlay)
    aiQueueOverlay.pushBack(std::move(a));
  else
    aiQueue.pushBack(std::move(a));
}

// A shorter wait can't cut a longer one: at tick 4000 with waitTime 5000, a wait of 500 changes
// nothing.
void Npc::implAiWait(uint64_t dt) { waitTime = std::max(waitTime, owner.tickCount() + dt); }

void Npc::implAniWait(uint64_t dt) { aniWaitTime = std::max(aniWaitTime, owner.tickCount() + dt); }

// Unlike the other two waits this one overwrites, so it can also shorten. It holds back the
// state's loop function for the same time.
void Npc::implFaiWait(uint64_t dt) {
  faiWaitTime          = owner.tickCount() + dt;
  aiState.loopNextTime = faiWaitTime;
}

bool Npc::haveOutput() const {
  return owner.tickCount() < aiOutputBarrier || aiQueue.aiOutputOrderId() != 2147483647;
}

bool Npc::isAiQueueEmpty() const { return aiQueue.size() == 0 && go2.empty() && waitTime < owner.tickCount(); }

bool Npc::isAiBusy() const {
  const uint64_t now = owner.tickCount();
  return aiQueue.size() != 0 || !go2.empty() || waitTime >= now || aniWaitTime >= now || outWaitTime >= now;
}

// Cancels orders, waits and walking together. outWaitTime is not reset, so a character held by it
// stays held.
void Npc::clearAiQueue() {
  currentLookAt    = nullptr;
  currentLookAtNpc = nullptr;
  visual.setHeadRotation(0, 0);
  aiQueue.clear();
  aiQueueOverlay.clear();
  faiWaitTime = 0;
  aniWaitTime = 0;
  waitTime    = 0;
  fghAlgo.onClearTarget();
  wayPath.clear();
  if (!go2.empty()) {
    stopWalking();
    go2.clear();
  }
}

float Npc::turnSpeed() const {
  const GameScript* s = owner.script();
  return s != nullptr ? float(s->guildVal().turn_speed[guild()]) : 0.f;
}

void Npc::tick(uint64_t dt) {
  tickAnimationTags();
  if (!visual.pose().hasAnim()) setAnim(AnimationSolver::Idle);

  GameScript* script = owner.script();
  if (mvAlgo.isDive() && script != nullptr) {
    const int64_t limit = int64_t(script->guildVal().dive_time[guild()]) * 1000;
    const int64_t t     = int64_t(mvAlgo.diveTime());
    const int64_t step  = script->npcDamDiveTime();
    // The first test keeps both numerators below positive, and a negative limit turns the damage
    // off.
    if (limit >= 0 && limit + int64_t(dt) < t && step > 0) {
      // Counts the whole steps past the limit now and one tick ago, and charges the difference.
      // With limit 30000, step 1000, t 32050 and dt 100, c is 2 and b is 1: one hit point is lost.
      const int64_t c = (t - limit) / step;
      const int64_t b = (t - limit - int64_t(dt)) / step;
      if (c > b) {
        lastHit = nullptr;
        changeAttribute(ATR_HITPOINTS, int32_t(b - c), false);
      }
    }
  }

  nextAiAction(aiQueueOverlay, dt);
  if (tickCast(dt)) return;
  if (!isDead()) tickRegen(dt);

  const uint64_t now = owner.tickCount();
  // waitTime and aniWaitTime still hold at the exact tick they name, while outWaitTime no longer
  // does.
  if (waitTime < now && aniWaitTime < now && now >= outWaitTime) {
    if (!isDown()) {
      implLookAtNpc(dt);
      implLookAtWp(dt);
      if (implAttack(dt)) return;
      if (implGoTo(dt)) {
        // A runner keeps taking orders while it runs.
        if (go2.flag == GT_Flee) implAiTick(dt);
        return;
      }
    }
    mvAlgo.tick(dt, MoveAlgo::NoFlag);
    implAiTick(dt);
    return;
  }

  // While waiting, a character may still turn to its target, unless it flees or faiWaitTime holds
  // it.
  if (!isPlayer() && go2.flag != GT_Flee && faiWaitTime < now && currentTarget != nullptr) implTurnToFai(dt);
  mvAlgo.tick(dt, MoveAlgo::WaitMove);
}

void Npc::implAiTick(uint64_t dt) {
  if (aiQueue.size() == 0) {
    // The script is asked only when no orders are left; the first order it queues is handled in
    // the same tick.
    tickRoutine();
    if (aiQueue.size() == 0) return;
  }
  nextAiAction(aiQueue, dt);
}
