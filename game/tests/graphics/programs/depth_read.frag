#version 450

// Copies a depth buffer's values into a colour target, which the tests can read back.
layout(binding = 0) uniform sampler2D depth;
layout(location = 0) out float outDepth;

void main() {
  outDepth = texelFetch(depth, ivec2(gl_FragCoord.xy), 0).r;
}
