#version 450

// Declares the scene block as every pass does, so its reflection shows the layout the GPU sees.
#include "scene.glsl"

layout(local_size_x = 1) in;

layout(binding = 0, std140) uniform UboScene { SceneDesc scene; };
layout(std430, binding = 1) writeonly buffer Out { float outValue[]; };

void main() {
  outValue[0] = scene.probeGridBias;
}
