#version 450

// Shows the per-tile work counters of the traced shadows: black for none, then blue to red as the
// count grows towards 256.
layout(binding = 0) uniform usampler2D dbg;

layout(location = 0) out vec4 outColor;

void main() {
  const ivec2 size = textureSize(dbg, 0);
  const ivec2 at   = min(ivec2(gl_FragCoord.xy) / 16, size - 1);
  const uint  v    = texelFetch(dbg, at, 0).r;
  if (v == 0u) {
    outColor = vec4(0, 0, 0, 1);
    return;
  }
  const float t = clamp(float(v) / 256.0, 0.0, 1.0);
  outColor = vec4(t, 0.0, 1.0 - t, 1.0);
}
