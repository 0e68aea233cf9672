#version 450

// One cube per point light around its sphere; lights outside the view degenerate, and a light
// whose cube reaches behind the near plane covers the whole screen instead.
#include "common.glsl"
#include "scene.glsl"

struct LightSource {
  vec3  pos;
  float range;
  vec3  color;
  float pading;
};

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 4, std430) readonly buffer Lights { LightSource lights[]; };

layout(location = 0) out flat uint lightId;

// The unit cube's corners in the order of the cube index buffer, whose faces wind so that the
// pipeline's culling keeps the ones towards the camera.
vec3 corner(int i) {
  return vec3((i == 1 || i == 2 || i == 5 || i == 6) ? 1.0 : -1.0, (i == 2 || i == 3 || i == 6 || i == 7) ? -1.0 : 1.0,
              i >= 4 ? 1.0 : -1.0);
}

void main() {
  lightId = uint(gl_InstanceIndex);
  const LightSource l = lights[gl_InstanceIndex];
  const float nan = uintBitsToFloat(0x7fc00000u);

  for(int i = 0; i < 6; ++i) {
    if(dot(vec4(l.pos, 1.0), scene.frustrum[i]) <= -l.range) {
      gl_Position = vec4(nan);
      return;
    }
  }

  bool anyBehind = false, allBehind = true;
  for(int i = 0; i < 8; ++i) {
    const vec4 c = scene.viewProject * vec4(l.pos + corner(i) * l.range, 1.0);
    if(c.z < 0.0)
      anyBehind = true;
    else
      allBehind = false;
  }

  const int v = gl_VertexIndex;
  if(anyBehind && !allBehind) {
    if(v < 4) {
      gl_Position = vec4(corner(v).xy, 0.0, 1.0);
    } else {
      gl_Position = vec4(nan);
    }
    return;
  }
  gl_Position = scene.viewProject * vec4(l.pos + corner(v) * l.range, 1.0);
}
