#pragma once

#include "utils/dbgpainter.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace dbgdrawing {

using Rgb = std::tuple<float, float, float>;

// What a developer overlay painted, drawn with the eye at the origin and w taking z, so that
// everything at z > 0 lies in front of it, on a target of 400 x 400.
struct Drawn {
  // Vertices per colour: a point is two triangles, a line two vertices.
  std::map<Rgb, size_t> colours;
  // Glyph quads of the texts.
  size_t quads = 0;

  std::set<Rgb> colourSet() const {
    std::set<Rgb> out;
    for (const auto& [c, n] : colours) out.insert(c);
    return out;
  }
};

inline Drawn draw(const std::function<void(DbgPainter&)>& fn) {
  const Vantor::Matrix4x4 perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  {
    Vantor::PaintEvent e{dev, atlas, 400u, 400u};
    Vantor::Painter painter{e, Vantor::Painter::Preserve};
    DbgPainter d(painter, perspective, 400, 400);
    fn(d);
  }
  Drawn out;
  for (const auto& pt : dev.points) ++out.colours[{pt.r, pt.g, pt.b}];
  out.quads = dev.quads(400, 400).size();
  return out;
}

}  // namespace dbgdrawing
