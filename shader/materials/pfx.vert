#version 450

#extension GL_GOOGLE_include_directive : enable

// Particles: one instance per particle, two triangles (six vertices) per quad, turned to the eye
// by the scene's billboard axes, or along the particle's direction for trails and velocity
// alignment.

#include "materials/materials_common.glsl"

struct Particle {
  vec3 pos;
  uint color;
  vec3 size;
  uint bits0;
  vec3 dir;
  uint colorB;
};

layout(binding = L_Pfx, std430) readonly buffer Pfx { Particle pfx[]; };

layout(location = 0) flat out uint bucketIdOut;
layout(location = 1) out Varyings shOut;

const float texU[6] = float[](0, 1, 0, 0, 1, 1);
const float texV[6] = float[](1, 0, 0, 1, 1, 0);
const float quadX[6] = float[](-0.5, 0.5, -0.5, -0.5, 0.5, 0.5);
const float quadY[6] = float[](0.5, -0.5, -0.5, 0.5, 0.5, -0.5);
const float triX[6] = float[](-0.3333, 1.5, -0.3333, 0, 0, 0);
const float triY[6] = float[](1.5, -0.3333, -0.3333, 0, 0, 0);

void main() {
  const Particle p   = pfx[gl_InstanceIndex];
  const int k        = gl_VertexIndex % 6;
  const bool zBias   = (p.bits0 & 0x1u) != 0u;
  const bool quad    = (p.bits0 & 0x2u) != 0u;
  const bool yaw     = (p.bits0 & 0x4u) != 0u;
  const bool trail   = (p.bits0 & 0x8u) != 0u;
  const uint orient  = (p.bits0 >> 4) & 0x3u;

  vec3 left  = scene.pfxLeft;
  vec3 top   = scene.pfxTop;
  vec3 depth = scene.pfxDepth;
  if (yaw) {
    left = normalize(vec3(left.x, 0, left.z));
    top  = vec3(0, -1, 0);
  }

  vec3 normal = -depth;
  vec4 color  = unpackUnorm4x8(p.color);
  vec2 uv     = vec2(texU[k], texV[k]);
  vec3 pos;
  if (trail) {
    normal          = vec3(0, 1, 0);
    const float ox  = quadX[k];
    const float oy  = quadY[k];
    if (oy > 0.0)
      color = unpackUnorm4x8(p.colorB);
    const vec3 across = normalize(cross(depth, p.dir));
    pos = p.pos + p.dir * (oy + 0.5) + across * ox * p.size.x;
    uv  = vec2(ox + 0.5, 1.0 - (p.size.y + (oy + 0.5) * (p.size.z - p.size.y)));
  } else {
    if (orient == 2u) {
      top  = -normalize(p.dir);
      left = -cross(top, depth);
    } else if (orient == 1u) {
      const vec3 d   = (scene.view * vec4(p.dir, 0.0)).xyz;
      const float a  = atan(d.y, -d.x) + M_PI * 0.5;
      const float c  = cos(a);
      const float s  = sin(a);
      const float sc = 1.5 * (1.0 - abs(d.z));
      const vec3 l   = left;
      const vec3 t   = top;
      left = (l * c - t * s) * sc;
      top  = (l * s + t * c) * sc;
    }
    const float ox = quad ? quadX[k] : triX[k];
    const float oy = quad ? quadY[k] : triY[k];
    pos = p.pos + left * ox * p.size.x + top * oy * p.size.y;
    if (zBias)
      pos -= depth * p.size.z;
  }

  bucketIdOut = 0u;
#if defined(MAT_VARYINGS_UV)
  shOut.uv = uv;
#endif
#if defined(MAT_VARYINGS_NORMAL)
  shOut.normal = normal;
#endif
#if defined(MAT_VARYINGS_POS)
  shOut.pos = pos;
#endif
#if defined(MAT_VARYINGS_COLOR)
  shOut.color = color;
#endif
#if !defined(MAT_VARYINGS_UV) && !defined(MAT_VARYINGS_NORMAL) && !defined(MAT_VARYINGS_POS) && \
    !defined(MAT_VARYINGS_COLOR)
  shOut.dummy = 0.0;
#endif
  gl_Position = scene.viewProject * vec4(pos, 1.0);
}
