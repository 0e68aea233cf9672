#version 450

// The full-screen triangle: three vertices without a vertex buffer cover the whole target.
#ifdef HAS_UV
layout(location = 0) out vec2 uv;
#endif

void main() {
  const vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
#ifdef HAS_UV
  uv = p;
#endif
  gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
