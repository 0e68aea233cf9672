#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/pfx/pfxobjects.h"

#include <Vantor/math/basicpoint.h>

namespace Vantor {
class Painter;
}

class DbgPainter;
class PackedMesh;
class World;

// The renderer's scene of one world. Only the debug overlays the main window calls are in place;
// the scene itself comes with the renderer.
class WorldView {
 public:
  explicit WorldView(const World& owner) : owner(owner) {}
  // The scene over the level's packed landscape; until the renderer draws it, the view keeps
  // only the size of what it was given.
  WorldView(const World& owner, const PackedMesh& landscape);

  size_t landscapeVertices = 0;
  size_t landscapeIndices  = 0;

  void dbgLights(DbgPainter& p) const;
  // Advances the scene; counts the ticks until the renderer fills it.
  void tick(uint64_t /*dt*/) { ++ticks; }

  size_t ticks = 0;
  void dbgClusters(Vantor::Painter& p, Vantor::Vec2 screenSize) const;

  // The particle systems of the world.
  PfxObjects pfxGroup;

 private:
  const World& owner;
};
