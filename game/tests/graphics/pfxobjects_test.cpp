/*
 * Checks the system that owns the particle buckets: how it turns absolute time into steps, which
 * definitions share a bucket, and when a bucket is dropped. An emitter gets its bucket from the
 * system, tick() simulates and builds records, preFrameUpdate() uploads them for one frame in
 * flight, and the draw calls go through the buckets. The first tick after resetTicks() just stores
 * the time, so tests tick twice before they expect particles. The later tests add a world and a
 * scene on the fake device.
 */
#include "pfxfakefixture.h"

#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/visualobjects.h"
#include "graphics/worldview.h"
#include "world/objects/pfxemitter.h"
#include "world/world.h"

#include <Vantor/graphics/texture2d.h>

#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using Vantor::Vec3;

const Vantor::Texture2d someTexture;

// Particles live ten seconds, longer than the time any test here simulates with this definition
// unchanged.
ParticleFx looping(float pps) {
  ParticleFx f;
  f.visMaterial.tex = &someTexture;
  f.ppsValue        = pps;
  f.lspPartAvg      = 10000;
  f.visSizeStart    = {1, 1};
  return f;
}

// Compares addresses, because a bucket belongs to one definition object and not to its contents.
const PfxBucket* find(const PfxObjects& pfx, const ParticleFx& f) {
  for (const auto& b : pfx.buckets())
    if (&b.decl == &f) return &b;
  return nullptr;
}

}  // namespace

TEST(PfxObjects, TicksFromAbsoluteTime) {
  const ParticleFx f = looping(10);
  PfxObjects pfx;
  PfxEmitter e(pfx, &f);
  e.setActive(true);
  e.setLooped(true);
  const PfxBucket& b = *e.bucket;
  pfx.resetTicks();
  // Traced: 5000 is stored, 5100 adds 100, and the repeated 5100 adds nothing. 300 lies in the
  // past and becomes the new base without changing the total, so 350 adds 50 and 1350 adds 1000,
  // which makes 1150.
  struct Step {
    uint64_t at;
    uint64_t emitterTime;  // 0 while the slot has no block yet
  };
  // The first tick takes the time; an earlier one rebases; an equal one does nothing.
  for (const Step& s : {Step{5000, 0}, Step{5100, 100}, Step{5100, 100}, Step{300, 100}, Step{350, 150},
                        Step{1350, 1150}}) {
    SCOPED_TRACE(s.at);
    pfx.tick(s.at);
    EXPECT_EQ(pfx.lastTick(), s.at);
    const uint64_t t = b.get(e.id).block == PfxBucket::none ? 0 : b.block[b.get(e.id).block].timeTotal;
    EXPECT_EQ(t, s.emitterTime);
  }
  // Records follow every simulated tick.
  EXPECT_NE(b.pfxCpu[1].size, Vec3{}) << "the particles of the last tick have their records";
}

TEST(PfxObjects, ABucketMadeDuringTheTickIsTickedInTheSamePass) {
  ParticleFx chained = looping(10);
  ParticleFx first   = looping(10);
  first.ppsCreateEm  = &chained;
  PfxObjects pfx;
  pfx.resetTicks();
  PfxEmitter e(pfx, &first);
  e.setActive(true);
  pfx.tick(1000);
  pfx.tick(1016);
  ASSERT_EQ(pfx.bucketCount(), 2u);
  const PfxBucket* b = find(pfx, chained);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->block.size(), 1u);
  // The chained bucket appears while the step from 1000 to 1016 is running. A total of 16 shows
  // that it took part in that step; waiting for the next one would leave it without a block or
  // records.
  EXPECT_EQ(b->block[0].timeTotal, 16u);
  EXPECT_GT(b->block[0].count, 0u);
  EXPECT_NE(b->pfxCpu[1].size, Vec3{}) << "and its records are built";
  // The chained emitter is made once per slot.
  pfx.tick(1032);
  EXPECT_EQ(b->impl.size(), 1u);
}

TEST(PfxObjects, BucketsByDefinitionIdentity) {
  const ParticleFx base = looping(10);
  const ParticleFx same = base;
  PfxObjects pfx;
  PfxBucket& a = pfx.getBucket(base);
  EXPECT_EQ(&pfx.getBucket(base), &a);
  EXPECT_NE(&pfx.getBucket(same), &a) << "equal contents still run apart";
  EXPECT_EQ(pfx.bucketCount(), 2u);
}

TEST(PfxObjects, DecalsShareOnlyWhenEverythingMatches) {
  Material mat;
  mat.tex = &someTexture;
  Material other = mat;
  other.alpha    = Material::Transparent;
  auto vob       = [](Vantor::Vec2 dim, int32_t bias, skarda::SpriteAlignment align) {
    skarda::VirtualObject v;
    // A new visual is made on each call, so a shared bucket must come from equal values and not
    // from the same pointer.
    auto decal                 = std::make_shared<skarda::VisualDecal>();
    decal->dimension           = {dim.x, dim.y};
    decal->name                = "DECAL.TGA";
    v.visual                   = decal;
    v.bias                     = bias;
    v.sprite_camera_facing_mode = align;
    return v;
  };
  using A = skarda::SpriteAlignment;
  PfxObjects pfx;
  const auto base  = vob({10, 20}, 0, A::NONE);
  PfxBucket& first = pfx.getBucket(mat, base);
  EXPECT_TRUE(first.decl.isDecal());
  // The decal's dimension is doubled to get the particle size: (10, 20) becomes (20, 40).
  EXPECT_EQ(first.decl.visSizeStart, (Vantor::Vec2{20, 40}));
  struct Row {
    const char* what;
    const Material& m;
    skarda::VirtualObject v;
    bool shared;
  };
  const std::vector<Row> rows = {
      {"the same decal", mat, vob({10, 20}, 0, A::NONE), true},
      {"another size", mat, vob({10, 21}, 0, A::NONE), false},
      {"another bias", mat, vob({10, 20}, 2, A::NONE), false},
      {"another facing", mat, vob({10, 20}, 0, A::YAW), false},
      {"another material", other, vob({10, 20}, 0, A::NONE), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(&pfx.getBucket(r.m, r.v) == &first, r.shared);
  }
  // Asked again, each variation finds the definition made for it.
  const size_t buckets = pfx.bucketCount();
  for (const Row& r : rows) pfx.getBucket(r.m, r.v);
  EXPECT_EQ(pfx.bucketCount(), buckets);
  // The first bucket plus one each for size, bias, facing and material; the equal decal adds none.
  EXPECT_EQ(buckets, 5u);
}

TEST(PfxObjects, RangeAndARecursiveLock) {
  PfxObjects pfx;
  pfx.setViewerPos({0, 100, 0});
  // The viewer stands at height 100, so this point is exactly 4000 away and already out of range,
  // while 3999 is inside. The third point is about 2828 away, measured across both horizontal
  // axes.
  EXPECT_FALSE(pfx.isInPfxRange({0, 4100, 0}));
  EXPECT_TRUE(pfx.isInPfxRange({0, 4099, 0}));
  EXPECT_TRUE(pfx.isInPfxRange({2000, 100, 2000}));
  std::lock_guard a(pfx.sync);
  EXPECT_TRUE(pfx.sync.try_lock()) << "an emitter's chain takes the lock again on the same thread";
  // Gives back the second lock; the guard releases the first at the end of the scope.
  pfx.sync.unlock();
}

namespace {

// A particle system with a scene over the fake device.
class PfxObjectsFake : public PfxFakeDevice {
 protected:
  void SetUp() override {
    PfxFakeDevice::SetUp();
    world   = std::make_unique<World>("PFX.ZEN");
    view    = std::make_unique<WorldView>(*world);
    visuals = std::make_unique<VisualObjects>(*scene, std::pair<Vec3, Vec3>{});
    pfx     = std::make_unique<PfxObjects>(*view, *scene, *visuals);
    pfx->resetTicks();
  }
  // pfx was built from the view, the scene and the visuals, so it goes first, and the base class
  // drops the scene last.
  void TearDown() override {
    pfx.reset();
    visuals.reset();
    view.reset();
    world.reset();
    PfxFakeDevice::TearDown();
  }
  ParticleFx fx(Material::AlphaFunc a) {
    ParticleFx f        = looping(10);
    f.visMaterial.tex   = black;
    f.visMaterial.alpha = a;
    // Short enough for a single later tick to outlast every particle.
    f.lspPartAvg        = 100;
    return f;
  }

  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  std::unique_ptr<VisualObjects> visuals;
  std::unique_ptr<PfxObjects> pfx;
};

}  // namespace

TEST_F(PfxObjectsFake, ABucketGoesOnlyAfterBothFramesUploadedNothing) {
  const ParticleFx f = fx(Material::AlphaTest);
  {
    PfxEmitter e(*pfx, &f);
    e.setActive(true);
    pfx->tick(0);
    pfx->tick(16);
    pfx->preFrameUpdate(0);
    pfx->preFrameUpdate(1);
    ASSERT_FALSE(e.bucket->item[0].isEmpty());
    ASSERT_FALSE(e.bucket->item[1].isEmpty());
  }
  // Released with live particles: the bucket stays while they fly.
  pfx->preFrameUpdate(0);
  EXPECT_EQ(pfx->bucketCount(), 1u);
  // The step from 16 to 200 is 184 ms, longer than the 100 ms life, so the last particles die and
  // the slot is released.
  pfx->tick(200);
  ASSERT_TRUE(pfx->buckets().front().impl.empty());
  std::vector<size_t> left;
  for (uint8_t fId : {uint8_t(1), uint8_t(0), uint8_t(1)}) {
    pfx->preFrameUpdate(fId);
    left.push_back(pfx->bucketCount());
  }
  // Frame 1 uploads nothing, then frame 0 does the same, and the bucket is still there after both.
  // The next call finds both frames empty and removes it.
  EXPECT_EQ(left, (std::vector<size_t>{1, 1, 0}));
  // The next emitter of the definition makes a new bucket.
  PfxEmitter again(*pfx, &f);
  EXPECT_EQ(pfx->bucketCount(), 1u);
}

TEST_F(PfxObjectsFake, PassesGoThroughEveryBucketInOrder) {
  const ParticleFx solid = fx(Material::Solid), glow = fx(Material::AdditiveLight), test = fx(Material::AlphaTest);
  PfxEmitter a(*pfx, &solid), b(*pfx, &glow), c(*pfx, &test);
  for (auto* e : {&a, &b, &c}) e->setActive(true);
  pfx->tick(0);
  pfx->tick(16);
  pfx->preFrameUpdate(0);
  // The solid and the alpha test bucket draw here; the additive one is left for the translucent
  // pass.
  EXPECT_EQ(count(draws([&](auto& enc) { pfx->drawGBuffer(enc, 0); }), "draw "), 2u);
  EXPECT_EQ(count(draws([&](auto& enc) { pfx->drawTranslucent(enc, 0); }), "draw "), 1u);
  const size_t shadows = count(draws([&](auto& enc) { pfx->drawShadow(enc, 0, 0); }), "draw ");
  // A shadow pipeline may be missing, so the expected number is taken from the two buckets that
  // can cast shadows.
  EXPECT_EQ(shadows, size_t(a.bucket->item[0].pShadow != nullptr) + size_t(c.bucket->item[0].pShadow != nullptr));
  EXPECT_EQ(count(draws([&](auto& enc) { pfx->drawShadow(enc, 1, 0); }), "draw "), 0u) << "frame 1 is empty";
}
