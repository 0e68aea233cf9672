/*
 * Sizes a chain of depth levels and records the two compute passes that fill it. The size
 * functions feed one another: the first level follows from the target, and the level count and
 * counter grid follow from the first level. build works on images already created to those sizes,
 * and fills level 0 before the pass that derives the others from it.
 */
#include "hizpyramid.h"

#include "graphics/shaders.h"

#include <Vantor/graphics/texture2d.h>

#include <algorithm>

namespace {

uint32_t nextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

Vantor::Size HiZPyramid::mip0Size(uint32_t w, uint32_t h) {
  // A 2560 x 1080 target rounds up to 4096 x 2048, and six halvings give 64 x 32.
  uint32_t x = nextPow2(std::max(w, 1u)), y = nextPow2(std::max(h, 1u));
  while (x > 64 || y > 64) {
    x = std::max((x + 1) / 2, 1u);
    y = std::max((y + 1) / 2, 1u);
  }
  return Vantor::Size(int(x), int(y));
}

uint32_t HiZPyramid::mipCount(Vantor::Size mip0) {
  uint32_t n = 1, s = uint32_t(std::max(mip0.w, mip0.h));
  while (s > 1) {
    s >>= 1;
    ++n;
  }
  return n;
}

Vantor::Size HiZPyramid::counterSize(Vantor::Size mip0) {
  return Vantor::Size(std::max(mip0.w / 4, 1), std::max(mip0.h / 4, 1));
}

void HiZPyramid::build(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const Vantor::Texture2d& depth,
                       const Vantor::StorageImage& hiZ, const Vantor::StorageImage& counters) {
  Shaders& sh = Shaders::inst();
  cmd.setFramebuffer({});
  cmd.setBinding(0, depth, Vantor::Sampler::nearest());
  cmd.setBinding(1, hiZ, Vantor::Sampler::nearest(), 0);
  cmd.setBinding(2, counters, Vantor::Sampler::nearest(), 0);
  cmd.setPipeline(sh.hiZPot);
  cmd.dispatch(size_t(hiZ.w()), size_t(hiZ.h()), 1);

  // The whole chain in one dispatch: binding i holds level i - 1, the levels past the last one
  // repeat it (the program never goes beyond the count it is pushed).
  const uint32_t mips = hiZ.mipCount();
  cmd.setBinding(0, counters, Vantor::Sampler::nearest(), 0);
  // A 64 x 32 first level has 7 levels, so bindings 7 and 8 both hold level 6.
  for (uint32_t i = 1; i <= 8; ++i) cmd.setBinding(i, hiZ, Vantor::Sampler::nearest(), std::min(i - 1, mips - 1));
  cmd.setPushData(&mips, sizeof(mips));
  cmd.setPipeline(sh.hiZMip);
  cmd.dispatchThreads(size_t(hiZ.w()), size_t(hiZ.h()), 1);
}
