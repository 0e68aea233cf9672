#version 450
// dst[i] = src[i] + add.
layout(local_size_x = 4) in;
layout(binding = 0, std430) buffer Dst {
  uint v[];
} dst;
layout(binding = 1, std430) readonly buffer Src {
  uint v[];
} src;
layout(push_constant) uniform Push {
  uint add;
} pc;
void main() {
  uint i   = gl_GlobalInvocationID.x;
  dst.v[i] = src.v[i] + pc.add;
}
