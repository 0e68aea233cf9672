#version 450
#extension GL_EXT_nonuniform_qualifier : require
layout(location = 0) flat in uint index;
layout(location = 0) out vec4 color;

layout(binding = 0) uniform sampler2D textures[];
layout(binding = 1) uniform sampler2D single[1];
layout(binding = 2) uniform sampler2D four[4];

void main() {
  color = texture(textures[nonuniformEXT(index)], vec2(0.0)) + texture(single[0], vec2(0.0)) +
          texture(four[index & 3u], vec2(0.0));
}
