#pragma once

#include "graphics/lightgroup.h"
#include "world/vob.h"

namespace skarda {
class VLight;
}

// A light of the level. Some presets of the game's levels are switched off: they were meant for
// a lighting model that darkened rooms and sky, and would flood the scene here.
class WorldLight : public Vob {
 public:
  WorldLight(Vob* parent, World& owner, const skarda::VLight& rec, Flags flags);

  void moveEvent() override;

  LightGroup::Light light;
};
