#pragma once

#include <Vantor/math/basicpoint.h>

namespace Vantor {
class Painter;
}

class DbgPainter;
class World;

// The renderer's scene of one world. Only the debug overlays the main window calls are in place;
// the scene itself comes with the renderer.
class WorldView {
 public:
  explicit WorldView(const World& owner) : owner(owner) {}

  void dbgLights(DbgPainter& p) const;
  void dbgClusters(Vantor::Painter& p, Vantor::Vec2 screenSize) const;

 private:
  const World& owner;
};
