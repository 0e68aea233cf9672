#version 450

#extension GL_GOOGLE_include_directive : enable

#include "drawing.glsl"
#include "scene.glsl"
#include "virtual_shadow/vsm_lights.glsl"

// The point lights whose sphere may light a visible pixel: inside the frustum, not hidden behind
// the occluder pyramid, each with its screen rectangle for the tiles of the omni marking.
layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push {
  float znear;
  uint  lightsTotal;
} push;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 1, std430) readonly buffer Lights { LightSource lights[]; };
layout(binding = 2, std430) buffer Visible { uint count; uvec4 list[]; } visible;
layout(binding = 3) uniform sampler2D hiZ;

bool frustumTest(const vec3 c, const float r) {
  for(int i = 0; i < 6; ++i)
    if(dot(vec4(c, 1.0), scene.frustrum[i]) <= -r)
      return false;
  return true;
}

// The exact screen bounds (xy min, zw max, in [0, 1]) of a sphere in front of the near plane, and
// its nearest depth; the whole screen at depth 0 when it reaches in front of the near plane.
void projectSphere(const vec3 centre, const float R, out vec4 aabb, out float depth) {
  const vec3 c = (scene.view * vec4(centre, 1.0)).xyz;
  if(c.z - R < push.znear) {
    aabb  = vec4(0, 0, 1, 1);
    depth = 0.0;
    return;
  }
  const mat4 P = scene.project;
  depth = P[3][2] / (c.z - R) + P[2][2];

  const float vx   = sqrt(c.x * c.x + c.z * c.z - R * R);
  const float minx = (vx * c.x - c.z * R) / (vx * c.z + c.x * R);
  const float maxx = (vx * c.x + c.z * R) / (vx * c.z - c.x * R);
  const float vy   = sqrt(c.y * c.y + c.z * c.z - R * R);
  const float miny = (vy * c.y - c.z * R) / (vy * c.z + c.y * R);
  const float maxy = (vy * c.y + c.z * R) / (vy * c.z - c.y * R);
  aabb = vec4(minx * P[0][0], miny * P[1][1], maxx * P[0][0], maxy * P[1][1]);
  aabb = clamp(aabb * 0.5 + 0.5, vec4(0), vec4(1));
}

bool hiZTest(const vec4 aabb, const float depth) {
  if(depth <= 0.0)
    return true;
  const ivec2 size = textureSize(hiZ, 0);
  const ivec2 tile = max(scene.hiZTileSize, ivec2(1));
  ivec2 lo = clamp(ivec2(aabb.xy * vec2(scene.screenRes)) / tile, ivec2(0), size - 1);
  ivec2 hi = clamp(ivec2(aabb.zw * vec2(scene.screenRes)) / tile, ivec2(0), size - 1);
  const float z   = packHiZ(depth);
  const int s     = max(hi.x - lo.x, hi.y - lo.y);
  const int level = min(findMSB(uint(max(s - 1, 0))) + 1, textureQueryLevels(hiZ) - 1);
  const ivec2 at  = lo >> level;
  const ivec2 lsz = textureSize(hiZ, level);
  float far = 0.0;
  for(int i = 0; i < 4; ++i) {
    const ivec2 p = at + ivec2(i & 1, i >> 1);
    if(p.x < lsz.x && p.y < lsz.y)
      far = max(far, texelFetch(hiZ, p, level).x);
  }
  return z <= far;
}

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if(i >= push.lightsTotal || i >= uint(lights.length()))
    return;
  const LightSource l = lights[i];
  if(!(l.range > 0.0) || !frustumTest(l.pos, l.range))
    return;
  vec4  aabb;
  float depth;
  projectSphere(l.pos, l.range, aabb, depth);
  if(!hiZTest(aabb, depth))
    return;
  const uvec4 px = uvec4(clamp(aabb * vec4(scene.screenRes, scene.screenRes), vec4(0), vec4(65535)));
  const uint at  = atomicAdd(visible.count, 1u);
  if(at < uint(visible.list.length()))
    visible.list[at] = uvec4(i, px.x | (px.y << 16), px.z | (px.w << 16), 0u);
}
