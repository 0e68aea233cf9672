#version 450

#extension GL_GOOGLE_include_directive : enable

#include "scene.glsl"

// Shows the software rasteriser's visibility image and clears it behind itself, which is what
// prepares the image for the next frame's atomic maximum.
layout(binding = 0, r32ui) uniform uimage2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 2) uniform sampler2D  gbufDiffuse;
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 at = ivec2(gl_FragCoord.xy);
  const uint  v  = imageLoad(outputImage, at).r;
  imageStore(outputImage, at, uvec4(0));
  if (v == 0u) {
    outColor = vec4(0);
    return;
  }
  const uvec3 c = uvec3((v >> 11) & 0x1Fu, (v >> 5) & 0x3Fu, v & 0x1Fu);
  outColor      = vec4(vec3(c) / vec3(31, 63, 31), 1.0);
}
