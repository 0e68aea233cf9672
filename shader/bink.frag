#version 450

// Turns one decoded video picture into RGBA: the three planes arrive as bytes packed into 32-bit
// words, luma at full resolution and both chroma planes at half resolution in each direction.
layout(std430, binding = 0) readonly buffer PlaneY {
  uint planeY[];
};
layout(std430, binding = 1) readonly buffer PlaneU {
  uint planeU[];
};
layout(std430, binding = 2) readonly buffer PlaneV {
  uint planeV[];
};

// Row strides of the three planes, in bytes.
layout(push_constant) uniform UboPush {
  uint strideY;
  uint strideU;
  uint strideV;
} push;

layout(location = 0) out vec4 outColor;

// Byte i of a plane lies in word i / 4, least significant byte first.
float byteOf(uint word, uint i) {
  return float((word >> (8u * (i & 3u))) & 0xFFu);
}

void main() {
  const uvec2 p = uvec2(gl_FragCoord.xy);
  const uvec2 c = p / 2u;

  const uint iy = p.x + p.y * push.strideY;
  const uint iu = c.x + c.y * push.strideU;
  const uint iv = c.x + c.y * push.strideV;

  const float y = byteOf(planeY[iy >> 2u], iy) - 16.0;
  const float u = byteOf(planeU[iu >> 2u], iu) - 128.0;
  const float v = byteOf(planeV[iv >> 2u], iv) - 128.0;

  const float r = 1.164 * y + 1.596 * v;
  const float g = 1.164 * y - 0.813 * v - 0.391 * u;
  const float b = 1.164 * y + 2.018 * u;

  outColor = vec4(clamp(vec3(r, g, b), 0.0, 255.0) / 255.0, 1.0);
}
