#version 450

#extension GL_GOOGLE_include_directive : enable

// The atlas placement without size passes: pages in list order, each in the first row (a
// multiple of its height) with room. Built beside the five-pass placement; no pass runs it.
#define ALLOC_IN_LIST_ORDER
#include "virtual_shadow/vsm_alloc.glsl"
