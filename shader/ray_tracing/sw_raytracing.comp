#version 450

// The sun tracer in 8 x 8 work groups over the screen.
#include "ray_tracing/sw_raytracing.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

ivec2 pixelOf() {
  return ivec2(gl_GlobalInvocationID.xy);
}
