#pragma once

#include <graphics/effect.h>

#include <cstdint>

class World;

namespace game_kit {

// A running effect that shows nothing and wants to run `ms` milliseconds: its definition has only
// that life span. Definitions are kept per life span for the whole test program, as effects refer to
// theirs.
Effect lastingEffect(World& world, uint64_t ms);

}  // namespace game_kit
