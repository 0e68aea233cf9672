#version 450
layout(location = 0) in ivec3 cell;
layout(location = 1) in uvec2 ids;
layout(location = 2) in vec4 weight;
layout(location = 0) out vec2 uv;

void main() {
  uv          = vec2(ids);
  gl_Position = vec4(vec3(cell) + vec3(ids, 0.0), 1.0) * weight;
}
