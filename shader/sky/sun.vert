#version 450

// The sun or moon sprite: a screen quad around the projected direction, at the far plane.
layout(push_constant, std430) uniform Push {
  vec2  sunPos;
  vec2  sunSz;
  vec3  sunDir;
  float GSunIntensity;
  mat4  viewProjectInv;
  uint  isSun;
} push;

layout(location = 0) out vec2 uv;

void main() {
  const vec2 corners[6] = vec2[](vec2(-1, -1), vec2(1, 1), vec2(1, -1), vec2(-1, -1), vec2(-1, 1), vec2(1, 1));
  const vec2 c = corners[gl_VertexIndex];
  uv          = c * 0.5 + 0.5;
  gl_Position = vec4(push.sunPos + c * push.sunSz * 0.5, 1.0, 1.0);
}
