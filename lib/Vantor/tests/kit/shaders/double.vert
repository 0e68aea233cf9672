#version 450
layout(location = 0) in dvec2 pos;

void main() {
  gl_Position = vec4(vec2(pos), 0.0, 1.0);
}
