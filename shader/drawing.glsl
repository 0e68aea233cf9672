#ifndef DRAWING_GLSL
#define DRAWING_GLSL

// The records of the GPU-driven drawing, as the engine writes them.

// A culling unit: sphere (xyz centre, w radius; 0 or less is free or disabled), the packed ids
// (bucket << 16 | command), the meshlets it covers and its instance (0xFFFFFFFF: world space).
struct Cluster {
  vec4 sphere;
  uint bucketId_commandId;
  uint firstMeshlet;
  uint meshletCount;
  uint instanceId;
};

// Per mesh and material.
struct Bucket {
  vec4  bbox[2];
  ivec2 texAniMapDirPeriod;
  float bboxRadius;
  float waveMaxAmplitude;
  float alphaWeight;
  float envMapping;
  uint  flags;
  uint  padd;
};

const uint BK_SOLID = 0x1u;
const uint BK_SKIN  = 0x2u;
const uint BK_MORPH = 0x4u;
const uint BK_WATER = 0x8u;

const uint NO_INSTANCE = 0xFFFFFFFFu;

// One indirect record is five words: vertex count, instance count, first vertex, first instance,
// and the first payload entry of its command.
const uint INDIRECT_WORDS = 5u;

// The instance record at `id` of the heap (16 words): the first three rows of the four columns.
#define INSTANCE_MATRIX(heap, id) \
  mat4(vec4(uintBitsToFloat(heap[(id) * 16u + 0u]), uintBitsToFloat(heap[(id) * 16u + 1u]), \
            uintBitsToFloat(heap[(id) * 16u + 2u]), 0.0), \
       vec4(uintBitsToFloat(heap[(id) * 16u + 3u]), uintBitsToFloat(heap[(id) * 16u + 4u]), \
            uintBitsToFloat(heap[(id) * 16u + 5u]), 0.0), \
       vec4(uintBitsToFloat(heap[(id) * 16u + 6u]), uintBitsToFloat(heap[(id) * 16u + 7u]), \
            uintBitsToFloat(heap[(id) * 16u + 8u]), 0.0), \
       vec4(uintBitsToFloat(heap[(id) * 16u + 9u]), uintBitsToFloat(heap[(id) * 16u + 10u]), \
            uintBitsToFloat(heap[(id) * 16u + 11u]), 1.0))

// The pyramid keeps depths from 0.95 on, spread over the 16 bits.
float packHiZ(float z) {
  return (z - 0.95) * 20.0;
}

#endif
