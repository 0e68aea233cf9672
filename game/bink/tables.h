/*
 * Declares the decoder's constant lookup tables with external linkage; the audio code takes its
 * band edges and run lengths from two of them.
 */
#pragma once

#include <cstdint>

namespace Bink {

extern const uint8_t bink_tree_bits[16][16];
extern const uint8_t bink_tree_lens[16][16];
extern const uint8_t bink_rlelens[4];
extern const uint8_t bink_patterns[16][64];
extern const uint8_t bink_scan[64];
extern const uint32_t bink_intra_quant[16][64];
extern const uint32_t bink_inter_quant[16][64];
extern const uint16_t ff_wma_critical_freqs[25];
extern const uint8_t rle_length_tab[16];

}  // namespace Bink
