#pragma once

#include <Vantor/math/rect.h>
#include <Vantor/math/size.h>

#include <cstdint>
#include <vector>

namespace vantor_kit {

// The 2D painter's vertex: position in device coordinates, texture coordinates, colour; 36 bytes.
struct Vertex2d {
  float x, y, z;
  float u, v;
  float r, g, b, a;
};
static_assert(sizeof(Vertex2d) == 36);

struct Rgba {
  float r, g, b, a;
};

// Two triangles covering the pixels of `px` exactly on a target of `target` pixels, texture
// coordinates 0..1 over the rectangle. Both triangles are clockwise on screen (y down), the front
// face of the built-in pipelines, which cull the back.
std::vector<Vertex2d> quad(const Vantor::Rect& px, const Vantor::Size& target, Rgba colour);

// The same triangles wound the other way round: culled by the built-ins.
std::vector<Vertex2d> backFacingQuad(const Vantor::Rect& px, const Vantor::Size& target, Rgba colour);

}  // namespace vantor_kit
