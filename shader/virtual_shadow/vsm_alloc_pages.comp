#version 450

#extension GL_GOOGLE_include_directive : enable

#include "virtual_shadow/vsm_alloc.glsl"
