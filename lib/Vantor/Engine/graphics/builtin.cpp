/*
 * Builds the painter's pipelines while the device is being constructed. Each shader set compiles
 * one vertex and one fragment shader and combines them with three blend states and two topologies.
 */
#include "builtin.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/renderstate.h>

#include <builtin_shaders.h>

namespace Vantor {

namespace {
// The depth test passes always and depth is not written, so later draws land over earlier ones
// whatever their depth.
RenderState state2d(RenderState::BlendMode src, RenderState::BlendMode dst) {
  RenderState st;
  st.setBlendSource(src);
  st.setBlendDest(dst);
  st.setBlendOp(RenderState::BlendOp::Add);
  st.setZTestMode(RenderState::ZTestMode::Always);
  st.setCullFaceMode(RenderState::CullMode::Back);
  st.setRasterDiscardEnabled(false);
  st.setZWriteEnabled(false);
  return st;
}
}  // namespace

Builtin::Builtin(Device& device) : device(device) {
  // Should the second set fail, the first one dies with this half-built object.
  brushE  = mkShaderSet(false);
  brushT2 = mkShaderSet(true);
}

Builtin::Item Builtin::mkShaderSet(bool textures) {
  using namespace Detail;
  const Shader vs = textures ? device.shader(tex_brush_vert_sprv, tex_brush_vert_sprv_size)
                             : device.shader(empty_vert_sprv, empty_vert_sprv_size);
  const Shader fs = textures ? device.shader(tex_brush_frag_sprv, tex_brush_frag_sprv_size)
                             : device.shader(empty_frag_sprv, empty_frag_sprv_size);

  using Blend                = RenderState::BlendMode;
  const RenderState stNormal = state2d(Blend::One, Blend::Zero);
  // With a source of 0.8 at alpha 0.25 over 0.4, this yields 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
  const RenderState stBlend  = state2d(Blend::SrcAlpha, Blend::OneMinusSrcAlpha);
  // Sums both colours: 0.8 over 0.4 gives 1.2, which a normalised target clamps to 1.
  const RenderState stAlpha  = state2d(Blend::One, Blend::One);

  // Pipelines made before a failing one are released as the exception leaves this frame.
  Item it;
  it.pen    = device.pipeline(Topology::Lines, stNormal, vs, fs);
  it.brush  = device.pipeline(Topology::Triangles, stNormal, vs, fs);
  it.penB   = device.pipeline(Topology::Lines, stBlend, vs, fs);
  it.brushB = device.pipeline(Topology::Triangles, stBlend, vs, fs);
  it.penA   = device.pipeline(Topology::Lines, stAlpha, vs, fs);
  it.brushA = device.pipeline(Topology::Triangles, stAlpha, vs, fs);
  return it;
}

}  // namespace Vantor
