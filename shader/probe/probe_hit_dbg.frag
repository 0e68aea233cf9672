#version 450

// Debug view of the probes' ray hits: the albedo each ray found.
layout(location = 0) in vec3 albedo;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(albedo, 1.0);
}
