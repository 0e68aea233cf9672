#pragma once

#include <cstdint>

// The script's time per mana in whole milliseconds, clamped to what a 32-bit count holds: a broken
// script's negative, NaN or huge value would be undefined to convert and could stall a cast.
uint64_t spellTimePerMana(float ms);
