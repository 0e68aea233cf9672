#version 450

#extension GL_GOOGLE_include_directive : enable

#include "software_rendering/swr_common.glsl"

// Tile-based rasteriser: one work group owns a 128 x 128 tile of the visibility image. Clusters
// are rejected for the whole tile, 1,024 at a time, before any triangle is looked at; the last
// covering triangle of the surviving meshlets wins, without a depth comparison.
layout(local_size_x = 32, local_size_y = 32) in;

const uint TileSize   = 128u;
const uint BatchSize  = 1024u;
const uint PixelSteps = TileSize / 32u;

shared uint  tileFarBits;
shared uint  mask[BatchSize / 32u];
shared uint  maskWords;
shared uvec2 counts;
shared vec4  clip[MeshletVerts];
shared vec4  pixel[MeshletVerts];
shared uvec3 prims[MeshletPrims];

bool clusterTouchesTile(const Cluster cl, const vec2 size, const ivec2 tileLo, const ivec2 tileHi, const float tileFar) {
  if (cl.instanceId != NO_INSTANCE || !(cl.sphere.w > 0.0))
    return false;
  if (!frustumTest(cl.sphere.xyz, cl.sphere.w))
    return false;
  const vec3 c = (scene.view * vec4(cl.sphere.xyz, 1.0)).xyz;
  // A sphere through the near plane has no rectangle: it may touch any tile.
  if (c.z - cl.sphere.w < push.znear)
    return true;
  if (projectedDepth(c.z - cl.sphere.w) > tileFar)
    return false;
  const vec4  r  = sphereRect(c, cl.sphere.w);
  const ivec2 lo = ivec2(round(r.xy * size));
  const ivec2 hi = ivec2(round(r.zw * size));
  return lo.x <= tileHi.x && hi.x >= tileLo.x && lo.y <= tileHi.y && hi.y >= tileLo.y;
}

void main() {
  const uint  i      = gl_LocalInvocationIndex;
  const ivec2 isize  = imageSize(outputImage);
  const vec2  size   = vec2(isize);
  const ivec2 tileLo = ivec2(gl_WorkGroupID.xy * TileSize);
  const ivec2 tileHi = min(tileLo + ivec2(TileSize), isize) - 1;

  if (i == 0u) {
    tileFarBits = 0u;
    maskWords   = 0u;
  }
  barrier();

  // The tile's farthest depth of the G-buffer; depths are never negative, so their bits compare
  // as unsigned numbers.
  uint value[PixelSteps * PixelSteps];
  for (uint k = 0u; k < PixelSteps * PixelSteps; ++k) {
    const ivec2 at = tileLo + ivec2(gl_LocalInvocationID.xy) + ivec2(k % PixelSteps, k / PixelSteps) * 32;
    value[k]       = packDepthColor(1.0, vec3(0));
    if (all(lessThan(at, isize)))
      atomicMax(tileFarBits, floatBitsToUint(texelFetch(depth, at, 0).r));
  }
  barrier();
  const float tileFar = uintBitsToFloat(tileFarBits);

  for (uint base = 0u; base < push.meshletCount; base += BatchSize) {
    if (i < BatchSize / 32u)
      mask[i] = 0u;
    if (i == 0u)
      maskWords = 0u;
    barrier();
    const uint id = base + i;
    if (id < push.meshletCount && clusterTouchesTile(clusters[id], size, tileLo, tileHi, tileFar)) {
      atomicOr(mask[i / 32u], 1u << (i % 32u));
      atomicOr(maskWords, 1u << (i / 32u));
    }
    barrier();

    // The whole group reads the same mask, so every invocation meets the same barriers.
    uint words = maskWords;
    while (words != 0u) {
      const uint w = findLSB(words);
      words &= ~(1u << w);
      uint bits = mask[w];
      while (bits != 0u) {
        const uint b = findLSB(bits);
        bits &= ~(1u << b);
        const Cluster cl       = clusters[base + w * 32u + b];
        const uint    bucketId = cl.bucketId_commandId >> 16;
        const uint    meshlet  = cl.firstMeshlet;

        if (i == 0u)
          counts = meshletCounts(bucketId, meshlet);
        barrier();
        const uint primCount = counts.x, vertCount = counts.y;
        if (i < vertCount)
          clip[i] = scene.viewProject * vec4(staticPosition(bucketId, meshlet, i), 1.0);
        barrier();
        if (i < primCount) {
          uvec3      t = meshletTriangle(bucketId, meshlet, i, vertCount);
          const vec4 a = clip[t.x], bb = clip[t.y], c = clip[t.z];
          const bool culled = (a.x < -a.w && bb.x < -bb.w && c.x < -c.w) || (a.x > a.w && bb.x > bb.w && c.x > c.w) ||
                           (a.y < -a.w && bb.y < -bb.w && c.y < -c.w) || (a.y > a.w && bb.y > bb.w && c.y > c.w);
          if (culled)
            t = uvec3(0);
          prims[i] = t;
        }
        if (i < vertCount)
          pixel[i] = toPixels(clip[i], size);
        barrier();

        for (uint k = 0u; k < PixelSteps * PixelSteps; ++k) {
          const ivec2 at = tileLo + ivec2(gl_LocalInvocationID.xy) + ivec2(k % PixelSteps, k / PixelSteps) * 32;
          const vec2  p  = vec2(at) + 0.5;
          for (uint q = 0u; q < primCount; ++q) {
            const uvec3 t    = prims[q];
            const vec4  a    = pixel[t.x], bb = pixel[t.y], c = pixel[t.z];
            const float area = edgeFunction(a.xy, bb.xy, c.xy);
            if (area == 0.0)
              continue;
            const vec3 e = vec3(edgeFunction(bb.xy, c.xy, p), edgeFunction(c.xy, a.xy, p), edgeFunction(a.xy, bb.xy, p));
            if (e.x < 0.0 || e.y < 0.0 || e.z < 0.0)
              continue;
            const vec3  bary = e / area;
            const float z    = dot(bary, vec3(a.z, bb.z, c.z));
            if (z < 0.0 || z > 1.0)
              continue;
            value[k] = packDepthColor(z, bary);
          }
        }
        barrier();
      }
    }
    barrier();
  }

  for (uint k = 0u; k < PixelSteps * PixelSteps; ++k) {
    const ivec2 at = tileLo + ivec2(gl_LocalInvocationID.xy) + ivec2(k % PixelSteps, k / PixelSteps) * 32;
    if (all(lessThan(at, isize)))
      imageStore(outputImage, at, uvec4(value[k]));
  }
}
