#pragma once

#include <skarda/model_hierarchy.h>
#include <skarda_kit/anim_man_builder.h>

#include <array>
#include <cstddef>

namespace game_kit {

// The game's models stand on a root bone turned a quarter about the vertical axis against the
// model: while the model looks along its +z, the root's own z axis points along the model's -x, and
// the game reads a character's view direction as the heading of that axis minus 90 degrees. The
// bones hanging from the root are turned back by the same quarter, so they, and the meshes they
// carry, line up with the model again. The kit's models are made the same way: a fixture says where
// a bone stands in the model's own axes, and these functions give what the files store for it.
enum class BoneTurn {
  Along,         // lined up with the model, as its parent is
  Root,          // the root bone's quarter turn
  BackFromRoot,  // hangs from a turned root and turns back
};

// The turn node `node` of the hierarchy has, read from its transform; Along for a node out of range
// and for any rotation the kit does not make.
BoneTurn turnOf(const skarda::ModelHierarchy& h, size_t node);

// The transform of a node of that turn standing at `at` from its parent, `at` in the model's axes:
// column by column as a skarda::ModelHierarchyNode keeps it, and row by row as a hierarchy file
// stores it.
void setTransform(skarda::ModelHierarchyNode& n, BoneTurn turn, const std::array<float, 3>& at);
std::array<float, 16> transformRows(BoneTurn turn, const std::array<float, 3>& at);

// Where an animation sample of a bone of that turn stands in its parent's axes, for a place `at`
// in the model's axes.
std::array<int, 3> storedPosition(BoneTurn turn, const std::array<int, 3>& at);
// The sample itself: the turn as its rotation and storedPosition as its position, which reads back
// exactly under position scalar 1 and the block's `positionMin`.
skarda_kit::PackedSample turnedSample(BoneTurn turn, const std::array<int, 3>& at, int positionMin = 0);

}  // namespace game_kit
