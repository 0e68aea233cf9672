#pragma once

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/storageimage.h>
#include <Vantor/math/size.h>

#include <cstdint>

namespace Vantor {
class Texture2d;
}

// The hierarchical depth pyramid the main view's culling reads: the farthest depth of every tile,
// packed as (z - 0.95) x 20, over a chain of levels whose first is at most 64 x 64.
class HiZPyramid {
 public:
  // The first level for a target: its size rounded up to powers of two, halved on both axes
  // (never below 1) while either exceeds 64.
  static Vantor::Size mip0Size(uint32_t w, uint32_t h);
  // Levels down to 1 x 1.
  static uint32_t mipCount(Vantor::Size mip0);

  // The counter grid of a first level: a quarter of it on both axes, at least 1 x 1.
  static Vantor::Size counterSize(Vantor::Size mip0);

  // Records the reduction of `depth` into level 0 of `hiZ`, then all other levels in one dispatch
  // over `counters` (R32U, counterSize, zero before and after).
  static void build(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const Vantor::Texture2d& depth,
                    const Vantor::StorageImage& hiZ, const Vantor::StorageImage& counters);
};
