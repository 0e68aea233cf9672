#pragma once

#include "graphics/mesh/pose.h"

#include <game_kit/meshes/posefixture.h>
#include <skarda/model_hierarchy.h>

#include <string>
#include <vector>

namespace game_kit {

// A model tree of named nodes: node 0 is the root, every other node hangs from it, node i
// standing i * 10 cm along the model's x from the root, so each bone has a position of its own.
// The root is turned as the game's root bones are and the other nodes turn back (boneturn.h), so
// the game reads the model's view direction as its heading. The collision box is 60 x 180 x 60 cm
// on the feet.
skarda::ModelHierarchy namedHierarchy(const std::vector<std::string>& names);

// The nodes a character model offers its attachments: root, head, both hands, sheaths and back.
std::vector<std::string> characterNodes();

// Loops of the given names on layer 1, each its own next.
std::vector<AnimSpec> loopAnims(const std::vector<std::string>& names, uint32_t layer = 1);

// An attack of 20 frames on layer 1 that ends on its own: its optimal hit frame makes the pose
// count it as an attack.
AnimSpec swing(const std::string& name);

}  // namespace game_kit
