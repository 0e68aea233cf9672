#pragma once

#include "resources.h"
#include "world/vob.h"

#include <memory>
#include <string_view>
#include <vector>

// A tree of objects loaded from its own object file at run time: an item whose visual is such a
// file, a fire place that changes its state. It lives as long as its owner.
class VobBundle {
 public:
  VobBundle() = default;
  VobBundle(World& owner, std::string_view file, Vob::Flags flags);
  // The roots of records already read, in their order.
  VobBundle(World& owner, const Resources::VobTree& roots, Vob::Flags flags);

  // Every root gets the same local transform, which moves the whole bundle.
  void setObjMatrix(const Vantor::Matrix4x4& m);

  // An entry is null where the factory made nothing of its record.
  std::vector<std::unique_ptr<Vob>> rootVobs;
};
