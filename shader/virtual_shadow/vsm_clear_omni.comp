#version 450

#extension GL_GOOGLE_include_directive : enable

// The point-light half of the frame's start: no face requests, no visible lights.
layout(local_size_x = 64) in;

layout(binding = 0, std430) writeonly buffer Omni { uint pageTblOmni[]; };
layout(binding = 1, std430) writeonly buffer Visible { uint count; uvec4 lights[]; } visible;

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if(i < uint(pageTblOmni.length()))
    pageTblOmni[i] = 0u;
  if(i == 0u)
    visible.count = 0u;
}
