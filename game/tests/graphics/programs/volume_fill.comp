#version 450

// Fills a 3D image with offset + slope x the slice's centre fraction (z + 0.5) / depth, so a
// volume can hold a known ramp along its depth.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

layout(push_constant, std140) uniform Push {
  vec4 offset;
  vec4 slope;
} push;

layout(binding = 0, rgba16f) uniform writeonly image3D volume;

void main() {
  const ivec3 size = imageSize(volume);
  const ivec3 at   = ivec3(gl_GlobalInvocationID);
  if(any(greaterThanEqual(at, size)))
    return;
  imageStore(volume, at, push.offset + push.slope * ((float(at.z) + 0.5) / float(size.z)));
}
