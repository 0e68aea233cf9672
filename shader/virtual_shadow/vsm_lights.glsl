#ifndef VSM_LIGHTS_GLSL
#define VSM_LIGHTS_GLSL

// The point lights as the light group stores them (32 bytes each), and the visible-light list of
// the virtual-shadow passes: a count, then (light index, rectangle minimum as two 16-bit pixel
// coordinates, rectangle maximum likewise, 0) per light.
struct LightSource {
  vec3  pos;
  float range;
  vec3  color;
  float pading;
};

#endif
