// glslc: --target-env=vulkan1.2
#version 460
#extension GL_EXT_ray_query : require
layout(local_size_x = 8, local_size_y = 4) in;

layout(binding = 0) uniform Params { vec4 a; vec2 b; } params;
layout(binding = 1) readonly buffer Src { vec4 v[4]; } src;
layout(binding = 2) buffer Dst { float f[]; } dst;
layout(binding = 3, rgba8) uniform image2D target;
layout(binding = 4) uniform sampler3D volume;
layout(binding = 5) uniform texture2D plain;
layout(binding = 6) uniform sampler plainSampler;
layout(binding = 7) uniform sampler2D four[4];
layout(binding = 8) uniform accelerationStructureEXT scene;
layout(binding = 9) uniform texture3D volumeImage;

void main() {
  rayQueryEXT q;
  rayQueryInitializeEXT(q, scene, 0, 0xFF, vec3(0.0), 0.0, vec3(0.0, 0.0, 1.0), 1.0);
  vec4 s = texture(volume, vec3(0.0)) + texelFetch(sampler2D(plain, plainSampler), ivec2(0), 0) +
           texture(four[1], vec2(0.0)) + texture(sampler3D(volumeImage, plainSampler), vec3(0.0));
  imageStore(target, ivec2(gl_GlobalInvocationID.xy), s + params.a + src.v[0]);
  dst.f[gl_GlobalInvocationID.x] = params.b.x;
}
