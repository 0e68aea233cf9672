/*
 * Blocks until the submission completes; a fence without a backend object counts as complete.
 */
#include "fence.h"

namespace Vantor {

Fence::~Fence() {
  if (impl) impl->wait();
}

void Fence::wait() {
  if (impl) impl->wait();
}

bool Fence::wait(uint64_t timeout) {
  if (impl) return impl->wait(timeout);
  return true;
}

}  // namespace Vantor
