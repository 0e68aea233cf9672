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
  // Only the latest start is kept: a log of every start would grow for as long as the level runs,
  // and reusing the one entry keeps a usable object's steps free of allocations.
  if (started.empty()) started.emplace_back();
  started.resize(1);
  started[0].first.assign(name);
  started[0].second = tickCount;
  return &*it;
}
