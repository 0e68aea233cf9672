/* Test hooks of the synthesizer kit: the synth's heap tally and a way to make its allocations
 * fail. Not for production callers. */
#ifndef SONVEK_TSF_TSFDEBUG_H
#define SONVEK_TSF_TSFDEBUG_H

#include "tsf.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Successful allocations the synth has made since its load (its own record included); 0 for a
 * synth that is not loaded. */
unsigned long long tsf_debug_allocations(const tsf* f);
/* Blocks the synth holds right now. */
unsigned long long tsf_debug_live_blocks(const tsf* f);
/* After this many more successful allocations every further one fails; -1 lifts the limit. */
void tsf_debug_fail_allocations_after(tsf* f, long long count);

#ifdef __cplusplus
}
#endif

#endif
