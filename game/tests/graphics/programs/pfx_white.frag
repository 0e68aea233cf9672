#version 450

// Paints every fragment of a particle white, to see where the particle program put it.
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(1.0);
}
