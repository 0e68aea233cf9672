#version 450

// Traces each lit pixel's ray towards the sun through the triangles of its 32-pixel bin: solid
// triangles end it, alpha-tested ones let through 1 - alpha of their texture.
#extension GL_EXT_nonuniform_qualifier : enable
#define POS_LIST_BINDING 5
#include "rtsm/rtsm_common.glsl"

layout(local_size_x = 16, local_size_y = 16) in;

layout(push_constant, std430) uniform Push { vec3 originLwc; } push;

layout(binding = 0, r8) uniform image2D outputImage;
layout(binding = 1, std140) uniform UboScene { SceneDesc scene; };
layout(binding = 3) uniform usampler2D gbufNormal;
layout(binding = 4) uniform sampler2D  depth;
layout(binding = 6, rg32ui) uniform readonly uimage2D primTiles;
layout(binding = 7) uniform texture2D textures[];
layout(binding = 8) uniform sampler samplerMain;
layout(binding = 9, r32ui) uniform writeonly uimage2D dbg16;

const uint Chunk = 128u;

shared uint  chunk[Chunk];
shared uint  chunkCount;
shared uint  busy;
shared uint  groupRect[4];

void main() {
  const uint  lane = gl_LocalInvocationIndex;
  const ivec2 size = imageSize(outputImage);
  const ivec2 at   = ivec2(gl_GlobalInvocationID.xy);
  const bool  in_  = all(lessThan(at, size));
  const float mask = in_ ? imageLoad(outputImage, at).r : 0.0;
  if (lane == 0u) {
    groupRect[0] = 0xFFFFFFFFu;
    groupRect[1] = 0xFFFFFFFFu;
    groupRect[2] = 0u;
    groupRect[3] = 0u;
  }
  barrier();

  float t = mask;
  vec3  sp = vec3(0);
  if (t > 0.0) {
    const float z = texelFetch(depth, at, 0).r;
    const vec3  n = decodeNormal(texelFetch(gbufNormal, at, 0).r);
    sp = (scene.viewVirtualShadowLwc * vec4(rayOrigin(scene, at, z, n, vec2(size)), 1.0)).xyz;
    atomicMin(groupRect[0], orderedBits(sp.x));
    atomicMin(groupRect[1], orderedBits(sp.y));
    atomicMax(groupRect[2], orderedBits(sp.x));
    atomicMax(groupRect[3], orderedBits(sp.y));
  }
  barrier();
  const vec4 rect = vec4(orderedFloat(groupRect[0]), orderedFloat(groupRect[1]), orderedFloat(groupRect[2]),
                         orderedFloat(groupRect[3]));

  const uvec2 bin = imageLoad(primTiles, at / int(RTSM_BIN_SIZE)).xy;
  if (bin.y == BIN_BAD_BIT) {
    if (in_)
      imageStore(outputImage, at, vec4(((at.x / 4 + at.y / 4) & 1) == 0 ? 1.0 : 0.0));
    return;
  }
  const uint prims = bin.x == NULL ? 0u : bin.y;
  uint tested = 0u;
  for (uint first = 0u; first < prims; first += Chunk) {
    if (lane == 0u) {
      chunkCount = 0u;
      busy       = 0u;
    }
    barrier();
    if (t >= minOpacity)
      busy = 1u;
    const uint i = first + lane;
    if (lane < Chunk && i < prims) {
      const uint ref = pos.data[bin.x + i];
      const RtsmTriangle tr = loadTriangle(ref);
      const vec4 r = vec4(min(tr.a.xy, min(tr.b.xy, tr.c.xy)), max(tr.a.xy, max(tr.b.xy, tr.c.xy)));
      if (r.x <= rect.z && rect.x <= r.z && r.y <= rect.w && rect.y <= r.w)
        chunk[atomicAdd(chunkCount, 1u)] = ref;
    }
    barrier();
    // The whole group stops once every ray is blocked.
    if (busy == 0u)
      break;
    for (uint k = 0u; k < chunkCount && t >= minOpacity; ++k) {
      const RtsmTriangle tr = loadTriangle(chunk[k]);
      const vec3 w = barycentric(tr.a.xy, tr.b.xy, tr.c.xy, sp.xy);
      if (any(lessThan(w, vec3(0))))
        continue;
      const float d = dot(w, vec3(tr.a.z, tr.b.z, tr.c.z));
      if (!(d > sp.z))
        continue;
      ++tested;
      if ((tr.flags & BK_SOLID) != 0u) {
        t = 0.0;
        break;
      }
      const vec2  uv    = w.x * tr.ta + w.y * tr.tb + w.z * tr.tc;
      // No derivatives here: the farther the occluder, the coarser the level it is read at.
      const float level = max(log2(max((d - sp.z) * 128.0, 1e-6)), 0.0);
      const float alpha = textureLod(sampler2D(textures[nonuniformEXT(tr.bucket)], samplerMain), uv, level).a;
      t *= 1.0 - alpha;
    }
    barrier();
  }
  if (t < minOpacity)
    t = 0.0;
  if (in_ && t != mask)
    imageStore(outputImage, at, vec4(t));
  if (in_ && (at % 16) == ivec2(0))
    imageStore(dbg16, at / 16, uvec4(tested));
}
