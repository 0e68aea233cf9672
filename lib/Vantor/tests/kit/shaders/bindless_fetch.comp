#version 450
#extension GL_EXT_nonuniform_qualifier : require
// Texel (0, 0) of every texture of a descriptor array, one invocation each, by a non-uniform index.
layout(local_size_x = 4) in;
layout(binding = 0) uniform sampler2D textures[];
layout(binding = 1, std430) writeonly buffer Texels { vec4 texel[]; } dst;

void main() {
  const uint i = gl_GlobalInvocationID.x;
  dst.texel[i] = texelFetch(textures[nonuniformEXT(i)], ivec2(0), 0);
}
