#pragma once

#include "graphics/mesh/objvisual.h"
#include "world/vob.h"

#include <string>
#include <string_view>

// An object of the level that is only its visual: a mesh, an animated model, stairs. Its model
// may follow a usable-object scheme through the routine's mob states.
class StaticObj : public Vob {
 public:
  StaticObj(Vob* parent, World& owner, const skarda::VirtualObject& rec, Flags flags);

  bool setMobState(std::string_view sc, int32_t st) override;
  void moveEvent() override;

  ObjVisual visual;
  // The record's visual name, which the scheme is tested against.
  std::string scheme;
};
