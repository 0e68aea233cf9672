// glslc: -g
#version 450
// Inputs at locations 0 and 2 leave location 1 without input.
layout(location = 0) in vec3 pos;
layout(location = 2) in vec2 texCoord;
layout(location = 0) out vec2 uv;

layout(binding = 0) uniform Scene {
  mat4 viewProj;
} scene;

layout(push_constant) uniform Push {
  mat4 model;
} push;

void main() {
  uv          = texCoord;
  gl_Position = scene.viewProj * push.model * vec4(pos, 1.0);
}
