/*
 * Turns AI actions and whole queues into text that tests can compare.
 */
#include "aiactions.h"

#include <cstdint>
#include <utility>

namespace game_kit {

namespace {

// Prints the address, so two descriptions agree only if both actions point at the same object.
std::string ref(const void* p) {
  return p == nullptr ? "null" : std::to_string(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

std::string describe(const AiQueue::AiAction& a) {
  return "act=" + std::to_string(uint32_t(a.act)) + " target=" + ref(a.target) + " victim=" + ref(a.victim) +
         " point=" + ref(a.point) + " item=" + ref(a.item) + " func=" + std::to_string(a.func.ptr) +
         " i0=" + std::to_string(a.i0) + " i1=" + std::to_string(a.i1) + " s0=" + a.s0 +
         " i2=" + std::to_string(a.i2) + " s1=" + a.s1;
}

// Popping empties only the by-value copy, in queue order.
std::vector<std::string> describeQueue(AiQueue q) {
  std::vector<std::string> out;
  while (q.size() > 0) out.push_back(describe(q.pop()));
  return out;
}

}  // namespace game_kit
