#pragma once

#include <Vantor/math/matrix.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace skarda {
class VirtualObject;
}

class World;

// The visual of a world object: its mesh, model, particle effect or decal. This form keeps the
// visual's name and placement and the animations its model offers; drawing comes with the
// renderer and the sequences with the model animation.
class ObjVisual {
 public:
  void setVisual(const skarda::VirtualObject& rec, World& owner, bool staticObj);
  void setObjMatrix(const Vantor::Matrix4x4& m) { matrix = m; }
  // The started animation, null when the model has none of that name.
  const std::string* startAnimAndGet(std::string_view name, uint64_t tickCount, bool force);

  std::string visualName;
  bool staticObj = false;
  Vantor::Matrix4x4 matrix;
  // What the model offers, and the animation started last with its tick.
  std::vector<std::string> animations;
  std::vector<std::pair<std::string, uint64_t>> started;
};
