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

void HiZPyramid::build(Vantor::Encoder<Vantor::CommandBuffer>& cmd, const Vantor::Texture2d& depth,
                       const Vantor::StorageImage& hiZ) {
  Shaders& sh = Shaders::inst();
  cmd.setFramebuffer({});
  cmd.setBinding(0, depth, Vantor::Sampler::nearest());
  cmd.setBinding(1, hiZ, Vantor::Sampler::nearest(), 0);
  cmd.setPipeline(sh.hiZPot);
  cmd.dispatch(size_t(hiZ.w()), size_t(hiZ.h()), 1);

  // One dispatch per level: each reads only what the one before it wrote.
  const uint32_t mips = hiZ.mipCount();
  for (uint32_t m = 1; m < mips; ++m) {
    const size_t w = std::max<size_t>(size_t(hiZ.w()) >> m, 1), h = std::max<size_t>(size_t(hiZ.h()) >> m, 1);
    cmd.setBinding(0, hiZ, Vantor::Sampler::nearest(), m - 1);
    cmd.setBinding(1, hiZ, Vantor::Sampler::nearest(), m);
    cmd.setPipeline(sh.hiZMip);
    cmd.dispatchThreads(w, h, 1);
  }
}
