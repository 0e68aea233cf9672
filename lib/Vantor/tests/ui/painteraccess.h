/*
 * Lets the painter tests read a Painter's current matrix, pixel scale factors, state number and
 * atlas without going through a draw call.
 */
#pragma once

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>

namespace Vantor {

struct PainterTestAccess {
  static const Transform& transform(const Painter& p) { return p.s.tr.mat; }
  static float invW(const Painter& p) { return p.s.tr.invW; }
  static float invH(const Painter& p) { return p.s.tr.invH; }
  static int state(const Painter& p) { return p.state; }
  static TextureAtlas* atlas(const Painter& p) { return &p.ta; }
};

}  // namespace Vantor
