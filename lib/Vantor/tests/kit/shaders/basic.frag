#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;

layout(binding = 0) uniform Scene {
  mat4 viewProj;
} scene;
layout(binding = 1) uniform sampler2D albedo;

// Larger than the vertex stage's block: the pipeline takes the larger size.
layout(push_constant) uniform Push {
  layout(offset = 64) vec4 tint;
} push;

void main() {
  color = texture(albedo, uv) * push.tint * scene.viewProj[0][0];
}
