#version 450
layout(triangles, equal_spacing, ccw) in;
layout(location = 0) in vec2 uv[];
layout(location = 0) out vec2 uvOut;

void main() {
  const vec3 c = gl_TessCoord;
  uvOut        = c.x * uv[0] + c.y * uv[1] + c.z * uv[2];
  gl_Position  = c.x * gl_in[0].gl_Position + c.y * gl_in[1].gl_Position + c.z * gl_in[2].gl_Position;
}
