#version 450
// Scales the colour by a uniform and counts the fragments it shades.
layout(location = 0) in vec4 inColor;
layout(binding = 0) uniform Scale {
  vec4 mul;
} scale;
layout(binding = 1, std430) buffer Hits {
  uint count[];
} hits;
layout(location = 0) out vec4 outColor;
void main() {
  atomicAdd(hits.count[0], 1u);
  outColor = inColor * scale.mul;
}
