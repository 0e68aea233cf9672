#version 450

// A light that asked for more than one page per side on some face gets one size smaller on
// every face (at least 1): the tile footprint overestimates by about one step.
layout(local_size_x = 64) in;

layout(push_constant, std430) uniform Push { uint lightsTotal; } push;
layout(binding = 0, std430) buffer Omni { uint pageTblOmni[]; };

void main() {
  const uint l = gl_GlobalInvocationID.x;
  if(l >= push.lightsTotal || (l + 1u) * 6u > uint(pageTblOmni.length()))
    return;
  bool large = false;
  for(uint f = 0; f < 6u; ++f)
    large = large || pageTblOmni[l * 6u + f] > 1u;
  if(!large)
    return;
  for(uint f = 0; f < 6u; ++f) {
    const uint v = pageTblOmni[l * 6u + f];
    pageTblOmni[l * 6u + f] = v > 0u ? max(v - 1u, 1u) : 0u;
  }
}
