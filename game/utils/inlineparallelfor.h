#pragma once

#include "utils/workers.h"

#include <cstddef>
#include <iterator>
#include <utility>

// A parallel loop over elements so cheap that waking one worker costs more than thousands of them:
// a job of at most `inlineUpTo` elements runs on the calling thread, in order; a larger one on the
// worker pool as any other.
template <class C, class F>
void inlineParallelFor(C& elements, size_t inlineUpTo, F&& func) {
  if (std::size(elements) <= inlineUpTo) {
    for (auto& e : elements) func(e);
    return;
  }
  Workers::parallelFor(elements, std::forward<F>(func));
}
