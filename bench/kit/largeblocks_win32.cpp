/*
 * Ignores the size and does nothing, so callers need no platform branch.
 */
#include "largeblocks.h"

namespace bench_kit {

void freshPagesFromSize(std::size_t) {}

}  // namespace bench_kit
