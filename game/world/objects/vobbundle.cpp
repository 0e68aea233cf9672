/*
 * Builds the objects of a separate object file as roots without a parent and moves them together.
 * The startup flag is added to whatever flags the caller gives.
 */
#include "vobbundle.h"

#include <skarda/world/vob.h>

VobBundle::VobBundle(World& owner, std::string_view file, Vob::Flags flags)
    : VobBundle(owner, Resources::loadVobBundle(file), flags) {}

VobBundle::VobBundle(World& owner, const Resources::VobTree& roots, Vob::Flags flags) {
  const Vob::Flags f = Vob::Flags(flags | Vob::Startup);
  rootVobs.reserve(roots.size());
  // Null records keep their place, so rootVobs has the same indexes as roots.
  for (const auto& r : roots) rootVobs.push_back(r != nullptr ? Vob::load(nullptr, owner, *r, f) : nullptr);
}

void VobBundle::setObjMatrix(const Vantor::Matrix4x4& m) {
  for (auto& v : rootVobs)
    if (v != nullptr) v->setLocalTransform(m);
}
