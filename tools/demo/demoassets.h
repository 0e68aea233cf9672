#pragma once

#include "demofiles.h"

namespace demo {

// Archive entries by their path in the archive: the world's and the menu's textures, the screens'
// fonts with their textures, the hero's model (hierarchy, soft-skin mesh, model script, a run and
// a greeting), the sounds the sound script names and the guide's sword.
Files textures();
Files fonts();
Files heroModel();
Files sounds();
Files swordMesh();
// The chest's model file, kChestModel + ".MDL".
Files chestModel();

// A ZTEX texture of w x h pixels: a checker of the two colours (0xRRGGBB) in squares of `cell`.
std::vector<std::byte> checkerTexture(std::uint32_t w, std::uint32_t h, std::uint32_t cell, std::uint32_t a,
                                      std::uint32_t b);

}  // namespace demo
