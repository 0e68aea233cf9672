// The active perception pass: the character looks for the player, its nearest enemy and the
// nearest dead body at the interval of its perception time.
#include "npc.h"

#include "game/gamescript.h"
#include "world/world.h"
#include "world/worldobjects.h"

#include <Vantor/utility/log.h>

#include <limits>
#include <string>

#include <skarda/addon/npc.h>

bool Npc::perceptionProcess(Npc& player) {
  if (isPlayer()) return true;
  perceptionNextTime = owner.tickCount() + perceptionTimeClampt();
  if (aiPolicy != NpcProcessPolicy::AiNormal) return false;

  bool ret = false;
  if (hasPerc(PERC_ASSESSPLAYER) && canSenseNpc(player, false, 0) != SENSE_NONE)
    ret |= perceptionProcess(player, nullptr, qDistTo(player), PERC_ASSESSPLAYER);
  if (hasPerc(PERC_ASSESSENEMY)) {
    if (Npc* enemy = updateNearestEnemy()) {
      if (perceptionProcess(*enemy, nullptr, qDistTo(*enemy), PERC_ASSESSENEMY))
        ret = true;
      else
        nearestEnemy = nullptr;
    }
  }
  if (hasPerc(PERC_ASSESSBODY)) {
    if (Npc* body = updateNearestBody()) ret |= perceptionProcess(*body, nullptr, qDistTo(*body), PERC_ASSESSBODY);
  }
  return ret;
}

Npc* Npc::updateNearestEnemy() {
  if (aiPolicy != NpcProcessPolicy::AiNormal) return nullptr;
  GameScript* s = owner.script();
  Npc* best     = nullptr;
  float bestD   = std::numeric_limits<float>::max();
  if (nearestEnemy != nullptr && !nearestEnemy->isDown() && canSenseNpc(*nearestEnemy, true, 0) != SENSE_NONE) {
    best  = nearestEnemy;
    bestD = qDistTo(*nearestEnemy);
  }
  if (s != nullptr) {
    for (Npc* n : owner.objects().nearNpcs()) {
      if (n == this || n->isDown() || s->personAttitude(*this, *n) != ATT_HOSTILE) continue;
      const float d = qDistTo(*n);
      if (d < bestD && canSenseNpc(*n, true, 0) != SENSE_NONE) {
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
    if (d < bestD && canSenseNpc(*n, true, 0) != SENSE_NONE) {
      best  = n;
      bestD = d;
    }
  }
  return best;
}

void Npc::emitSoundSVM(std::string_view pattern) {
  const int32_t voice = hnpc != nullptr ? hnpc->voice : 0;
  if (voice == 0) return;
  // The pattern comes from the script: it is never handed to a formatter, only its first "%d"
  // is replaced, and the name is cut where the sound system's names end.
  std::string name(pattern);
  if (const size_t at = name.find("%d"); at != std::string::npos) name.replace(at, 2, std::to_string(voice));
  if (name.size() > 31) name.resize(31);
  emitSoundEffect(name, 2500, true);
}

void Npc::startDialog(Npc& player) {
  if (player.isDown() || player.isInAir() || &player == this) return;
  if (!perceptionProcess(player, nullptr, 0, PERC_ASSESSTALK)) return;
  // A talk perception landing in a conversation with someone else: the script raced the player.
  GameScript* s = owner.script();
  if (s != nullptr && s->isTalk(*this) && !player.isPlayer()) Vantor::Log::e("unxepected perc acton");
  currentOther = &player;
}
