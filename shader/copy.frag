#version 450

// Copies the source picture texel for texel onto a target of the same size.
layout(binding = 0) uniform sampler2D src;

layout(location = 0) out vec4 outColor;

void main() {
  outColor = texelFetch(src, ivec2(gl_FragCoord.xy), 0);
}
