#version 450

// The texture as it is, without the texels that alpha-test away.
layout(binding = 0) uniform sampler2D diffuse;

layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 outColor;

void main() {
  const vec4 t = texture(diffuse, uv);
  if (t.a < 0.5)
    discard;
  outColor = t;
}
