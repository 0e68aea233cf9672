#version 450

// Copies between an R32U volume and a buffer of its words (x fastest, then y, then z): push 0
// fills the volume from the buffer, 1 reads it back into the buffer.
layout(local_size_x = 8, local_size_y = 8) in;

layout(push_constant, std430) uniform Push { uint toBuffer; } push;
layout(binding = 0, r32ui) uniform uimage3D vol;
layout(binding = 1, std430) buffer Words { uint words[]; };

void main() {
  const ivec3 at   = ivec3(gl_GlobalInvocationID);
  const ivec3 size = imageSize(vol);
  if (any(greaterThanEqual(at, size)))
    return;
  const uint i = uint((at.z * size.y + at.y) * size.x + at.x);
  if (push.toBuffer != 0u)
    words[i] = imageLoad(vol, at).r;
  else
    imageStore(vol, at, uvec4(words[i]));
}
