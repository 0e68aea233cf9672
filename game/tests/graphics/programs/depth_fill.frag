#version 450

// Writes a depth picture into the depth attachment, texel for texel.
layout(binding = 0) uniform sampler2D depthIn;

void main() {
  gl_FragDepth = texelFetch(depthIn, ivec2(gl_FragCoord.xy), 0).r;
}
