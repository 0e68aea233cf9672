#pragma once

#include "game/itmflags.h"

#include <skarda/material.h>

#include <functional>
#include <string>
#include <string_view>

// Two-letter tags of the materials in the names of hit sounds and hit particles.
std::string_view materialTag(ItemMaterial m);
std::string_view materialTag(skarda::MaterialGroup g);

// "CS_" + scheme + "_" + first + "_" + second.
std::string hitSoundName(std::string_view scheme, std::string_view first, std::string_view second);
// "CPFX_" + scheme + "_" + first + "_" + second, or when the game lacks that effect and second is
// a metal, wood or stone tag, the effect of that whole material. Empty when neither exists.
std::string hitParticleName(std::string_view scheme, std::string_view first, std::string_view second,
                            const std::function<bool(std::string_view)>& exists);
