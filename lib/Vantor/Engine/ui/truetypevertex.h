#pragma once
// The face parser's outline point, for every file that compiles the parser (include it before the
// parser's header): 32-bit coordinates. The parser places a composite's components by a float
// transform, and a scaled or moved component of a 16-bit outline need not fit 16 bits again (the
// conversion would be undefined); the glyph check bounds how far a component may reach. One
// definition for all of them keeps the point type the same in every file of a program.
#define stbtt_vertex_type int
typedef struct {
  stbtt_vertex_type x, y, cx, cy, cx1, cy1;
  unsigned char type, padding;
} stbtt_vertex;
#define stbtt_vertex stbtt_vertex
