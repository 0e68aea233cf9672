#include <graphics/pfx/pfxobjects.h>
#include <world/objects/pfxemitter.h>

#include <Vantor/graphics/texture2d.h>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

// Also built into the ThreadSanitizer program: level objects on two threads take, change and give
// back emitter slots of one particle system, in a shared bucket and in buckets of their own.
namespace {

const Vantor::Texture2d someTexture;

ParticleFx visibleFx() {
  ParticleFx f;
  f.visMaterial.tex = &someTexture;
  f.prefferedTime   = 700;
  f.ppsValue        = 10;
  f.lspPartAvg      = 1000;
  return f;
}

void useEmitters(PfxObjects& pfx, const ParticleFx& shared, const ParticleFx& own, int rounds) {
  std::vector<PfxEmitter> kept;
  for (int i = 0; i < rounds; ++i) {
    PfxEmitter e(pfx, (i % 2) == 0 ? &shared : &own);
    e.setActive(true);
    e.setPosition(float(i), 0, 0);
    e.setLooped((i % 3) == 0);
    (void)e.isActive();
    (void)e.isAlive();
    if ((i % 4) == 0) {
      kept.push_back(std::move(e));
    } else if (!kept.empty() && (i % 5) == 0) {
      kept.back() = std::move(e);
    }
    if (kept.size() > 8) kept.erase(kept.begin());
  }
}

TEST(PfxEmitterThreads, TwoThreadsTakeAndFreeSlotsOfOneParticleSystem) {
  PfxObjects pfx;
  const ParticleFx shared = visibleFx(), mine = visibleFx(), theirs = visibleFx();
  std::thread other([&] { useEmitters(pfx, shared, theirs, 600); });
  useEmitters(pfx, shared, mine, 600);
  other.join();

  EXPECT_EQ(pfx.bucketCount(), 3u);
  // Every handle is gone and no tick ran: every slot is free again.
  for (const PfxBucket& b : pfx.buckets()) {
    for (const auto& slot : b.impl) EXPECT_EQ(slot.st, PfxBucket::S_Free);
  }
}

}  // namespace
