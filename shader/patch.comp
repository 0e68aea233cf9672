#version 450

// Applies a list of word-range copies: group g finds its (destination offset, source offset, size)
// in words 3g to 3g + 2 of the source buffer and copies that range into the destination.
layout(local_size_x = 32) in;

layout(std430, binding = 0) buffer Dst { uint dst[]; };
layout(std430, binding = 1) readonly buffer Src { uint src[]; };

void main() {
  const uint g      = gl_WorkGroupID.x;
  const uint dstOff = src[g * 3u + 0u];
  const uint srcOff = src[g * 3u + 1u];
  const uint size   = src[g * 3u + 2u];
  // A range reaching past either buffer stops at its end instead of writing outside it.
  const uint dstLen = uint(dst.length());
  const uint srcLen = uint(src.length());
  for (uint i = gl_LocalInvocationID.x; i < size; i += gl_WorkGroupSize.x) {
    if (dstOff >= dstLen || i >= dstLen - dstOff || srcOff >= srcLen || i >= srcLen - srcOff)
      break;
    dst[dstOff + i] = src[srcOff + i];
  }
}
