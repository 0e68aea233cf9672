/*
 * Pins glibc's mmap threshold, which also stops its sliding; sizes above INT_MAX are clamped.
 */
#include "largeblocks.h"

#include <malloc.h>

#include <climits>

namespace bench_kit {

void freshPagesFromSize(std::size_t bytes) {
  mallopt(M_MMAP_THRESHOLD, bytes > INT_MAX ? INT_MAX : int(bytes));
}

}  // namespace bench_kit
