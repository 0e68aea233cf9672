// The active perception pass: the character looks for the player, its nearest enemy and the
// nearest dead body at the interval of its perception time.
#include "npc.h"

#include "game/gamescript.h"
#include "world/world.h"
#include "world/worldobjects.h"

#include <limits>

namespace {
constexpr int32_t senseNone = 0;
}  // namespace

bool Npc::perceptionProcess(Npc& player) {
  ++perceptionPasses;
  if (isPlayer()) return true;
  perceptionNextTime = owner.tickCount() + perceptionTimeClampt();
  if (aiPolicy != NpcProcessPolicy::AiNormal) return false;

  bool ret = false;
  if (perceptionHandler(PERC_ASSESSPLAYER).isValid() && canSenseNpc(player, false, 0) != senseNone)
    ret |= perceptionProcess(player, nullptr, qDistTo(player), PERC_ASSESSPLAYER);
  if (perceptionHandler(PERC_ASSESSENEMY).isValid()) {
    if (Npc* enemy = updateNearestEnemy()) {
      if (perceptionProcess(*enemy, nullptr, qDistTo(*enemy), PERC_ASSESSENEMY))
        ret = true;
      else
        nearestEnemy = nullptr;
    }
  }
  if (perceptionHandler(PERC_ASSESSBODY).isValid()) {
    if (Npc* body = updateNearestBody()) ret |= perceptionProcess(*body, nullptr, qDistTo(*body), PERC_ASSESSBODY);
  }
  return ret;
}

Npc* Npc::updateNearestEnemy() {
  if (aiPolicy != NpcProcessPolicy::AiNormal) return nullptr;
  GameScript* s = owner.script();
  Npc* best     = nullptr;
  float bestD   = std::numeric_limits<float>::max();
  if (nearestEnemy != nullptr && !nearestEnemy->isDown() && canSenseNpc(*nearestEnemy, true, 0) != senseNone) {
    best  = nearestEnemy;
    bestD = qDistTo(*nearestEnemy);
  }
  if (s != nullptr) {
    for (Npc* n : owner.objects().nearNpcs()) {
      if (n == this || n->isDown() || s->personAttitude(*this, *n) != ATT_HOSTILE) continue;
      const float d = qDistTo(*n);
      if (d < bestD && canSenseNpc(*n, true, 0) != senseNone) {
        best  = n;
        bestD = d;
      }
    }
  }
  nearestEnemy = best;
  return best;
}

Npc* Npc::updateNearestBody() {
  if (aiPolicy != NpcProcessPolicy::AiNormal) return nullptr;
  Npc* best   = nullptr;
  float bestD = std::numeric_limits<float>::max();
  for (Npc* n : owner.objects().nearNpcs()) {
    if (n == this || !n->isDead()) continue;
    const float d = qDistTo(*n);
    if (d < bestD && canSenseNpc(*n, true, 0) != senseNone) {
      best  = n;
      bestD = d;
    }
  }
  return best;
}
