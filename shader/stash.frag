#version 450

// Keeps a copy of the scene as drawn so far: colour and depth go to two targets, read later by the
// water and ghost materials.
layout(binding = 0) uniform sampler2D sceneColor;
layout(binding = 1) uniform sampler2D sceneDepth;

layout(location = 0) out vec4 outColor;
layout(location = 1) out float outDepth;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  outColor = texelFetch(sceneColor, at, 0);
  outDepth = texelFetch(sceneDepth, at, 0).r;
}
