#version 450
// Writes a known colour into the left half of a packed-float storage image.
layout(local_size_x = 4, local_size_y = 4) in;
layout(binding = 0, r11f_g11f_b10f) uniform writeonly image2D target;

void main() {
  const ivec2 at = ivec2(gl_GlobalInvocationID.xy);
  if (at.x < imageSize(target).x / 2) imageStore(target, at, vec4(0.5, 1.0, 2.0, 1.0));
}
