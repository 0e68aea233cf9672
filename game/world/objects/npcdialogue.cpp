/*
 * Decides from the output barrier and the AI queue whether speech is pending.
 */
#include "npc.h"

#include "world/world.h"

#include <cstdint>
#include <limits>

bool Npc::haveOutput() const {
  if (owner.tickCount() < aiOutputBarrier) return true;
  return aiQueue.aiOutputOrderId() < std::numeric_limits<int32_t>::max();
}
