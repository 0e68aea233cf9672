/*
 * Keeps the count in a thread_local, so threads neither share nor lock it.
 */
#include "allocationtally.h"

namespace {
thread_local std::size_t allocations = 0;
}  // namespace

void tallyAllocation() noexcept {
  ++allocations;
}

std::size_t allocationTally() noexcept {
  return allocations;
}
