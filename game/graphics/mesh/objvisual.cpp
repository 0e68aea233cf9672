#include "objvisual.h"

#include <skarda/world/vob.h>

#include <algorithm>

void ObjVisual::setVisual(const skarda::VirtualObject& rec, World& /*owner*/, bool isStatic) {
  visualName = rec.visual != nullptr ? rec.visual->name : std::string();
  staticObj  = isStatic;
}

const std::string* ObjVisual::startAnimAndGet(std::string_view name, uint64_t tickCount, bool /*force*/) {
  auto it = std::find(animations.begin(), animations.end(), name);
  if (it == animations.end()) return nullptr;
  started.emplace_back(std::string(name), tickCount);
  return &*it;
}
