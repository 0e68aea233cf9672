/*
 * Drives the CPU side of PfxBucket and checks its emitter slots, particle blocks, births, steps
 * and trails against worked-out numbers. A test fills in a ParticleFx, gets its bucket from a
 * PfxObjects, allocates a slot, sets the slot's state and calls tick with a step in milliseconds
 * and a viewer position. It then reads impl, block, particles and pfxCpu directly. Births draw
 * from the shared PfxBucket::rndEngine, so a test that predicts them copies the engine just before
 * the tick and replays the draws in the same order.
 */
#include "graphics/mesh/packedmesh.h"
#include "graphics/mesh/pfxemittermesh.h"
#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/pfxobjects.h"
#include "world/objects/pfxemitter.h"

#include <game_kit/logcapture.h>
#include <game_kit/meshes/meshfixtures.h>

#include <Vantor/graphics/texture2d.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Vantor::Vec3;
using Bucket = PfxBucket;

// Stands for a loaded texture: the simulation only asks whether there is one.
const Vantor::Texture2d someTexture;

// The shared base of the definitions here. The name is also what the cap test searches for in the
// log, so changing it breaks that test.
ParticleFx visible() {
  ParticleFx f;
  f.dbgName         = "TEST";
  f.visMaterial.tex = &someTexture;
  return f;
}

// One emitting definition: `pps` a second, each particle living `life` ms.
ParticleFx emitting(float pps, float life) {
  // Rate times life in seconds sets the block size: 10 a second living 1000 ms gives 10 slots.
  ParticleFx f  = visible();
  f.ppsValue    = pps;
  f.lspPartAvg  = life;
  return f;
}

// Scans the whole pool, across the blocks of all slots. A life of 0 marks a free particle, so this
// is an independent check on the blocks' own counts.
size_t live(const Bucket& b) {
  size_t n = 0;
  for (const auto& p : b.particles) n += p.life != 0;
  return n;
}

// A reference engine copied from the bucket's, to replay the draws a birth must make.
struct Draws {
  // The copy is taken when the object is built, so build it after the last unrelated draw and
  // before the tick to be predicted. Drawing from it leaves the bucket's engine where it was.
  std::mt19937 eng = PfxBucket::rndEngine;
  // One engine step gives a multiple of 1/10000 from 0 to 0.9999; 1 is not reached.
  float r() { return float(eng() % 10000) / 10000.f; }
  // Also a single step, giving base - var up to just under base + var. A spread of 0 still uses up
  // its draw, which the replays rely on.
  float r(float base, float var) { return (2.f * r() - 1.f) * var + base; }
};

// The tolerance is absolute, since the replays may round differently from the bucket's own
// arithmetic.
void expectNear(const Vec3& got, const Vec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

}  // namespace

// Checks the sizes fixed when a bucket is made from its definition: slots per block, and how long
// trail points last in milliseconds.
TEST(PfxBucketSizes, BlockSizeAndTrailTime) {
  struct Row {
    const char* what;
    std::function<void(ParticleFx&)> set;
    size_t blockSize;
    uint64_t trlTime;
  };
  // In the first row the plain product 1.5 * 10.2 = 15.3 would round up to only 16; the expected
  // 17 fits a rate rounded up to 11 first, as 11 * 1.5 = 16.5. Rate keys count with their largest
  // value: 2 * 3 * 1 s = 6. A block has at least one slot, even without life. Trail time is the
  // fade speed times 1000, and 0 unless a width is set as well.
  const std::vector<Row> rows = {
      {"life 1500 at 10.2 a second", [](ParticleFx& f) { f.lspPartAvg = 1500, f.ppsValue = 10.2f; }, 17, 0},
      {"life and spread add up", [](ParticleFx& f) { f.lspPartAvg = 900, f.lspPartVar = 100, f.ppsValue = 3; }, 3,
       0},
      {"a decal", [](ParticleFx& f) { f.ppsValue = -1, f.lspPartAvg = 1000; }, 1, 0},
      {"no life", [](ParticleFx& f) { f.ppsValue = 50; }, 1, 0},
      {"rate keys raise the peak", [](ParticleFx& f) { f.lspPartAvg = 1000, f.ppsValue = 2, f.ppsScaleKeys = {1, 3}; },
       6, 0},
      {"trails", [](ParticleFx& f) { f.trlTexture = &someTexture, f.trlWidth = 2, f.trlFadeSpeed = 0.25f; }, 1, 250},
      {"trails without width", [](ParticleFx& f) { f.trlTexture = &someTexture, f.trlFadeSpeed = 0.25f; }, 1, 0},
      {"a huge rate is capped", [](ParticleFx& f) { f.lspPartAvg = 60000, f.ppsValue = 1e9f; },
       PfxBucket::maxBlockSize, 0},
      {"an infinite life is capped", [](ParticleFx& f) { f.lspPartAvg = INFINITY, f.ppsValue = 1; },
       PfxBucket::maxBlockSize, 0},
      {"a NaN life is none", [](ParticleFx& f) { f.lspPartAvg = NAN, f.ppsValue = 1; }, 1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f = visible();
    r.set(f);
    // A fresh owner for each row, asked for the bucket only after the row has changed the
    // definition, because the sizes come from the values found at that moment.
    PfxObjects pfx;
    const Bucket& b = pfx.getBucket(f);
    EXPECT_EQ(b.blockSize, r.blockSize);
    EXPECT_EQ(b.maxTrlTime, r.trlTime);
  }
}

// Asks for 1e7 * 30 s = 3e8 slots, far more than a block may have. The second getBucket for the
// same definition must not log again.
TEST(PfxBucketSizes, TheCapIsLoggedOncePerDefinition) {
  ParticleFx f = emitting(1e7f, 30000);
  // The capture has to exist before the first getBucket, which is the call expected to log.
  game_kit::LogCapture log;
  PfxObjects pfx;
  pfx.getBucket(f);
  pfx.getBucket(f);
  size_t lines = 0;
  for (const auto& l : log.lines()) lines += l.text.find("\"TEST\"") != std::string::npos;
  EXPECT_EQ(lines, 1u);
}

// Pins the generator, its scaling and its seed, which the birth tests build on.
TEST(PfxBucketRandom, DrawsFromOneMersenneTwister) {
  Draws ref;
  // The two sides own separate engines, so the order in which the macro evaluates its arguments
  // does not matter. Exact equality is right here, as both do the same arithmetic on the same
  // draws.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(PfxBucket::randf(), ref.r());
  for (int i = 0; i < 100; ++i) {
    const float got = PfxBucket::randf(10, 4);
    ASSERT_EQ(got, ref.r(10, 4));
    // The largest draw, 0.9999, gives (2 * 0.9999 - 1) * 4 + 10 = 13.9992, so the upper bound is
    // exclusive.
    ASSERT_GE(got, 6.f);
    ASSERT_LT(got, 14.f);
  }
  // The standard generator's default seed is 5489: a fresh one starts where a seeded one does.
  std::mt19937 fresh, seeded(5489);
  EXPECT_EQ(fresh(), seeded());
}

// Covers slots that never emitted. With no particles to wait for, releasing one makes it free at
// once instead of fading.
TEST(PfxBucketSlots, AllocationReusesTheFirstFreeSlot) {
  ParticleFx f = emitting(10, 1000);
  PfxObjects pfx;
  Bucket& b = pfx.getBucket(f);
  // Braced initialisers run left to right, so the ids are 0, 1 and 2 in that order.
  size_t ids[3] = {b.allocEmitter(), b.allocEmitter(), b.allocEmitter()};
  EXPECT_EQ(ids[2], 2u);
  b.get(0).pos       = {5, 6, 7};
  // These two casts only make non-null marks to see whether allocation clears them; the test
  // compares them with null and does not follow them.
  b.get(0).targetNpc = reinterpret_cast<const Npc*>(&b);
  b.get(0).pose      = reinterpret_cast<const Pose*>(&b);
  b.get(0).isLoop    = true;
  // freeEmitter takes the id by reference and overwrites it with none, so the checks below address
  // the slot by number.
  b.freeEmitter(ids[0]);
  EXPECT_EQ(ids[0], PfxBucket::none);
  EXPECT_EQ(b.get(0).st, Bucket::S_Free);

  // Cleared by hand so that the next check proves the allocation itself set both flags.
  b.forceUpdate[0] = b.forceUpdate[1] = false;
  EXPECT_EQ(b.allocEmitter(), 0u);
  EXPECT_TRUE(b.forceUpdate[0] && b.forceUpdate[1]);
  EXPECT_EQ(b.get(0).st, Bucket::S_Inactive);
  EXPECT_EQ(b.get(0).targetNpc, nullptr);
  EXPECT_EQ(b.get(0).pose, nullptr);
  EXPECT_EQ(b.get(0).mesh, nullptr);
  // The rest is its user's to set.
  EXPECT_EQ(b.get(0).pos, (Vec3{5, 6, 7}));
  EXPECT_TRUE(b.get(0).isLoop);

  // Releasing the last slot trims the trailing free ones; a free slot in the middle stays.
  b.freeEmitter(ids[1]);
  // Slot 0 is in use again and slot 2 still is, so the free slot 1 between them cannot be cut
  // without moving slot 2. Releasing slot 2 then drops both 2 and 1.
  EXPECT_EQ(b.impl.size(), 3u);
  b.freeEmitter(ids[2]);
  EXPECT_EQ(b.impl.size(), 1u);
}

// At 10 a second and 100 ms of life a block has a single slot, so each emitter puts out one
// particle in its first tick.
TEST(PfxBucketSlots, ReleaseFadesWhileParticlesLiveAndTrimsBlocks) {
  ParticleFx f = emitting(10, 100);
  PfxObjects pfx;
  Bucket& b = pfx.getBucket(f);
  size_t a = b.allocEmitter(), c = b.allocEmitter();
  b.get(a).st = b.get(c).st = Bucket::S_Active;
  b.tick(16, Vec3{});
  ASSERT_EQ(b.block.size(), 2u);
  ASSERT_EQ(b.particles.size(), 2 * b.blockSize);
  EXPECT_EQ(b.pfxCpu.size(), b.particles.size());
  EXPECT_GT(b.block[1].count, 0u);

  b.forceUpdate[0] = b.forceUpdate[1] = false;
  // Keeps the index, because freeEmitter resets its argument to none.
  const size_t fading = c;
  b.freeEmitter(c);
  EXPECT_EQ(b.get(fading).st, Bucket::S_Fade);
  EXPECT_TRUE(b.forceUpdate[0] && b.forceUpdate[1]);
  EXPECT_EQ(b.impl.size(), 2u);
  // The faded particles fly on; once the last dies the slot, its block and the storage go.
  b.tick(50, Vec3{});
  EXPECT_EQ(b.get(fading).st, Bucket::S_Fade);
  // The particle has now been stepped by 50 + 100 ms, past its life of 100 ms, so the fading slot
  // at the end can be trimmed. Slot 0 is still active and keeps its block.
  b.tick(100, Vec3{});
  EXPECT_EQ(b.impl.size(), 1u);
  EXPECT_EQ(b.block.size(), 1u);
  EXPECT_EQ(b.particles.size(), b.blockSize);
  EXPECT_EQ(b.pfxCpu.size(), b.blockSize);
}

// The viewer stands at the origin. The last row shows that the limit applies to straight-line
// distance: 2000 on each axis is about 3464 away, although the sum of the axes is 6000.
TEST(PfxBucketTick, RangeEndsJustShortOf4000) {
  struct Row {
    Vec3 pos;
    bool emits;
  };
  for (const Row& r : {Row{{4000, 0, 0}, false}, Row{{3999.9f, 0, 0}, true}, Row{{0, -4000, 0}, false},
                       Row{{2000, 2000, 2000}, true}}) {
    SCOPED_TRACE(testing::Message() << r.pos.x << " " << r.pos.y << " " << r.pos.z);
    ParticleFx f = emitting(10, 1000);
    PfxObjects pfx;
    Bucket& b   = pfx.getBucket(f);
    size_t id   = b.allocEmitter();
    b.get(id).pos = r.pos;
    b.get(id).st  = Bucket::S_Active;
    b.tick(16, Vec3{});
    EXPECT_EQ(live(b) > 0, r.emits);
    // Both range checks must agree on the same positions, the exact limit included.
    EXPECT_EQ(pfx.isInPfxRange(r.pos), r.emits);
  }
}

// A slot keeps its state out of range but gives its block back once the particles in it are dead.
// Emission progress is lost with the block.
TEST(PfxBucketTick, OutOfRangeSlotsReleaseTheirEmptyBlocks) {
  ParticleFx f = emitting(10, 100);
  PfxObjects pfx;
  Bucket& b = pfx.getBucket(f);
  size_t id = b.allocEmitter();
  b.get(id).st = Bucket::S_Active;
  b.tick(16, Vec3{});
  ASSERT_GT(live(b), 0u);
  // Gone out of range: the particles fly on, then the block goes, and its emitter time with it.
  const Vec3 far{10000, 0, 0};
  // Within the 100 ms life, so the block still has a particle and must stay.
  b.tick(50, far);
  EXPECT_NE(b.get(id).block, PfxBucket::none);
  b.tick(100, far);
  EXPECT_EQ(b.get(id).block, PfxBucket::none);
  EXPECT_EQ(b.get(id).st, Bucket::S_Active);
  EXPECT_TRUE(b.block.empty());
  // Back in range a non-looping effect plays again from the start.
  b.tick(16, Vec3{});
  EXPECT_EQ(live(b), b.blockSize);
}

// Follows the number of births over several ticks. Particles live 10 s and no row runs longer than
// 3 s, so none die and the live count equals the total born.
TEST(PfxBucketTick, EmissionCounts) {
  struct Row {
    const char* what;
    bool loop;
    uint64_t preferred;
    std::vector<uint64_t> steps;
    std::vector<size_t> born;  // live particles after each step
  };
  // Births follow the whole part of rate times emitter time, not of each step: with steps of 50 ms
  // the totals are 0.5, 1, 1.5 and 2, giving 0, 1, 1 and 2. A preferred time of 2000 ms ends a
  // single pass at 10 * 2 = 20.
  const std::vector<Row> rows = {
      // Life 10 s at 10 a second: blocks of 100 slots.
      {"without keys a single pass fills the block at once", false, 0, {16, 1000, 1000}, {100, 100, 100}},
      {"looping emits the rate", true, 0, {100, 400, 500, 1000}, {1, 5, 10, 20}},
      {"looping counts from the emitter time", true, 0, {50, 50, 50, 50}, {0, 1, 1, 2}},
      {"a preferred time stops a single pass", false, 2000, {1000, 1000, 1000}, {10, 20, 20}},
      {"a preferred time does not stop a loop", true, 2000, {1000, 1000, 1000}, {10, 20, 30}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f    = emitting(10, 10000);
    f.prefferedTime = r.preferred;
    PfxObjects pfx;
    Bucket& b      = pfx.getBucket(f);
    size_t id      = b.allocEmitter();
    b.get(id).st     = Bucket::S_Active;
    b.get(id).isLoop = r.loop;
    ASSERT_EQ(b.blockSize, 100u);
    for (size_t i = 0; i < r.steps.size(); ++i) {
      b.tick(r.steps[i], Vec3{});
      EXPECT_EQ(live(b), r.born[i]) << "after step " << i;
      EXPECT_EQ(b.block[0].count, live(b));
    }
    // A single pass that has finished emitting does not change the slot's state; that is left to
    // its user.
    EXPECT_EQ(b.get(id).st, Bucket::S_Active);
  }
}

// A birth that finds no free slot is lost for good, since the emitter time moves on regardless.
TEST(PfxBucketTick, AFullBlockTakesNoneAndTheSurplusIsDropped) {
  // Life 1 s at 4 a second: 4 slots; a loop asked for 40 in one tick gives 4.
  ParticleFx f = emitting(4, 1000);
  PfxObjects pfx;
  Bucket& b        = pfx.getBucket(f);
  size_t id        = b.allocEmitter();
  b.get(id).st     = Bucket::S_Active;
  b.get(id).isLoop = true;
  ASSERT_EQ(b.blockSize, 4u);
  // At 4 a second, 999 ms make 3.996, so three are born; the next millisecond completes the
  // fourth. After 1500 ms the total due is 6, but the block is full.
  b.tick(999, Vec3{});
  EXPECT_EQ(live(b), 3u);
  b.tick(1, Vec3{});
  EXPECT_EQ(live(b), 4u);
  b.tick(500, Vec3{});
  EXPECT_EQ(live(b), 4u) << "two asked for, none taken";
  // All four die in the next step; the two dropped before are not carried over.
  b.tick(600, Vec3{});
  // At 2100 ms the total due is 8, two more than at 1500 ms. They fit because deaths are handled
  // before births within a tick; carrying the dropped pair over would give 4.
  EXPECT_EQ(live(b), 2u);
  EXPECT_EQ(b.block[0].count, 2u);
}

// A life of 0 is the same value as a free slot, so counting such a birth would leave the block's
// count above its living particles.
TEST(PfxBucketTick, ParticlesWithoutLifeAreNeitherCountedNorShown) {
  ParticleFx f = emitting(1e6f, 0);
  PfxObjects pfx;
  Bucket& b    = pfx.getBucket(f);
  size_t id    = b.allocEmitter();
  b.get(id).st = Bucket::S_Active;
  ASSERT_EQ(b.blockSize, 1u);
  b.tick(16, Vec3{});
  EXPECT_EQ(b.block[0].count, 0u);
  EXPECT_EQ(live(b), 0u);
}

TEST(PfxBucketTick, InactiveSlotsEmitNothingButTheirParticlesFly) {
  ParticleFx f = emitting(10, 1000);
  // A fixed direction and a speed other than 0 are needed for the position check at the end to see
  // movement.
  f.dirMode    = ParticleFx::Dir::Dir;
  f.velAvg     = 1;
  PfxObjects pfx;
  Bucket& b    = pfx.getBucket(f);
  size_t id    = b.allocEmitter();
  b.tick(16, Vec3{});
  // A slot that has not been activated takes no block.
  EXPECT_EQ(b.get(id).block, PfxBucket::none);
  b.get(id).st = Bucket::S_Active;
  b.tick(16, Vec3{});
  const size_t n = live(b);
  ASSERT_GT(n, 0u);
  b.get(id).st = Bucket::S_Inactive;
  // Copied by value before the tick. The single pass filled all 10 slots, so slot 1 is surely
  // alive.
  const Vec3 before = b.particles[1].pos;
  b.tick(16, Vec3{});
  EXPECT_EQ(live(b), n);
  EXPECT_NE(b.particles[1].pos, before);
}

// Checks that each birth makes its draws in a fixed order: life, position, direction, speed. Every
// row supplies just the middle two; an added, missing or swapped draw shifts all that follow.
TEST(PfxBucketBirth, ShapesDirectionsAndFramesDrawInOrder) {
  const Vec3 at{100, 50, -20};
  const Vec3 dim{10, 20, 30};
  struct Row {
    const char* what;
    std::function<void(ParticleFx&)> set;
    // Replays the draws after the life's and gives the expected position and direction.
    std::function<void(Draws&, Vec3& pos, Vec3& dir)> expect;
  };
  const float pi2 = 6.2831855f, deg = 0.017453292f;
  // Two draws, height first and then the angle around the y axis, giving a unit vector spread
  // evenly over the sphere.
  auto randDir = [pi2](Draws& d) {
    const float z = 1.f - 2.f * d.r(), s = std::sqrt(1.f - z * z), a = d.r() * pi2;
    return Vec3{s * std::cos(a), z, s * std::sin(a)};
  };
  // The box draws z, then y, then x, and reaches from -dim to dim, while the line uses one draw
  // for all axes and starts at 0. The filled circle takes the square root of its draw for an even
  // spread; the filled sphere does not, so it is denser near the centre. Elevation makes its draw
  // although its spread has no effect. The two target rows draw nothing for the direction.
  // Positions are relative to the emitter except in the last row.
  const std::vector<Row> rows = {
      {"a point with an object offset", [](ParticleFx& f) { f.shpOffsetVec = {1, 2, 3}; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         p = {1, 2, 3};
         v = randDir(d);
       }},
      {"a line", [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Line, f.shpDim = dim; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float r = d.r();
         p             = Vec3{r, r, r} * dim;
         v             = randDir(d);
       }},
      {"a box", [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Box, f.shpDim = dim; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float a = d.r(), b = d.r(), c = d.r();
         p             = Vec3{2 * c - 1, 2 * b - 1, 2 * a - 1} * dim;
         v             = randDir(d);
       }},
      {"a filled circle",
       [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Circle, f.shpDim = dim, f.shpIsVolume = true; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float a = d.r() * pi2;
         p             = Vec3{std::sin(a), 0, std::cos(a)} * std::sqrt(d.r()) * dim;
         v             = randDir(d);
       }},
      {"a sphere surface", [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Sphere, f.shpDim = dim; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float a = d.r() * pi2, t = std::acos(1.f - 2.f * d.r());
         p = Vec3{std::cos(a) * std::sin(t), std::sin(a) * std::sin(t), std::cos(t)} * dim;
         v = randDir(d);
       }},
      {"a filled sphere scales by the draw itself",
       [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Sphere, f.shpDim = dim, f.shpIsVolume = true; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float a = d.r() * pi2, t = std::acos(1.f - 2.f * d.r());
         p = Vec3{std::cos(a) * std::sin(t), std::sin(a) * std::sin(t), std::cos(t)} * d.r() * dim;
         v = randDir(d);
       }},
      {"a mesh shape without any mesh", [&](ParticleFx& f) { f.shpType = ParticleFx::EmitterType::Mesh; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         p = Vec3{};
         v = randDir(d);
       }},
      {"a heading and elevation in the world",
       [](ParticleFx& f) {
         f.dirMode = ParticleFx::Dir::Dir, f.dirFOR = ParticleFx::Frame::World, f.dirAngleHead = 30,
         f.dirAngleHeadVar = 10, f.dirAngleElev = 20, f.dirAngleElevVar = 180;
       },
       [&](Draws& d, Vec3& p, Vec3& v) {
         const float h = (d.r(30, 10) + 90) * deg, e = d.r(20, 0) * deg;
         p             = Vec3{};
         v             = {std::cos(h) * std::cos(e), std::sin(e), std::sin(h) * std::cos(e)};
       }},
      {"a world target",
       [](ParticleFx& f) {
         f.dirMode = ParticleFx::Dir::Target, f.dirModeTargetFOR = ParticleFx::Frame::World,
         f.dirModeTargetPos = {100, 150, -20};
       },
       [&](Draws&, Vec3& p, Vec3& v) {
         p = Vec3{};
         v = {0, 1, 0};
       }},
      {"an object target without a character aims at the emitter",
       [](ParticleFx& f) {
         f.dirMode = ParticleFx::Dir::Target, f.shpOffsetVec = {0, 0, 5}, f.shpFOR = ParticleFx::Frame::World;
       },
       [&](Draws&, Vec3& p, Vec3& v) {
         p = {0, 0, 5};
         v = {0, 0, -1};
       }},
      {"particles left in the world", [](ParticleFx& f) { f.useEmittersFOR = false; },
       [&](Draws& d, Vec3& p, Vec3& v) {
         p = at;
         v = randDir(d);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f = emitting(1, 1000);
    f.lspPartVar = 200;
    f.velAvg     = 2;
    f.velVar     = 0.5f;
    r.set(f);
    PfxObjects pfx;
    Bucket& b     = pfx.getBucket(f);
    size_t id     = b.allocEmitter();
    b.get(id).pos    = at;
    b.get(id).st     = Bucket::S_Active;
    // Looping makes one second yield exactly one particle; a single pass would fill both slots at
    // once and use up more draws. The second slot comes from the longest life, 1.2 s, rounded up.
    b.get(id).isLoop = true;
    ASSERT_EQ(b.blockSize, 2u);

    Draws d;
    // Must come first, as the life is the first draw of a birth.
    const float life = d.r(1000, 200);
    Vec3 pos, dir;
    r.expect(d, pos, dir);
    // Dividing by the length means a row's direction only has to point the right way.
    const float len   = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    const float speed = d.r(2, 0.5f);

    // The step is as long as the average life, yet the new particle keeps its full life: births
    // come after the stepping of older particles in the same tick.
    b.tick(1000, Vec3{});
    // One particle a second; the first probe is slot 1.
    const auto& p = b.particles[1];
    ASSERT_NE(p.life, 0);
    // The fraction is cut off, then the value is stored in 16 bits.
    EXPECT_EQ(p.life, uint16_t(int(life)));
    EXPECT_EQ(p.maxLife, p.life);
    expectNear(p.pos, pos, "position");
    expectNear(p.dir, dir * (speed / len), "velocity");
    // No further draw was made for this particle: the next one starts where the replay ends.
    std::mt19937 after = PfxBucket::rndEngine;
    std::mt19937 want  = d.eng;
    EXPECT_EQ(b.particles[0].life, 0);
    EXPECT_EQ(after(), want());
  }
}

// An emitter's three directions are the axes of its object frame, and both offset and velocity
// pass through them.
TEST(PfxBucketBirth, AxesTurnObjectFramesAndTheLifeWraps) {
  ParticleFx f   = emitting(1, 0);
  f.lspPartAvg   = -3;
  f.shpOffsetVec = {1, 2, 3};
  f.dirMode      = ParticleFx::Dir::Dir;
  f.dirAngleElev = 90;
  f.velAvg       = 1;
  PfxObjects pfx;
  Bucket& b             = pfx.getBucket(f);
  size_t id             = b.allocEmitter();
  // The offset {1, 2, 3} becomes 1 * {0, 0, 1} + 2 * {1, 0, 0} + 3 * {0, 1, 0} = {2, 3, 1}. An
  // elevation of 90 is {0, 1, 0} in the object, which picks out the second axis.
  b.get(id).direction[0] = {0, 0, 1};
  b.get(id).direction[1] = {1, 0, 0};
  b.get(id).direction[2] = {0, 1, 0};
  b.get(id).st           = Bucket::S_Active;
  b.tick(16, Vec3{});
  // A life of -3 is stored in 16 bits: it wraps to 65533 and the particle lives on.
  const auto& p = b.particles[0];
  EXPECT_EQ(p.life, 65533);
  expectNear(p.pos, {2, 3, 1}, "offset through the axes");
  expectNear(p.dir, {1, 0, 0}, "straight up in the object is its y axis");
}

// Sets one particle's fields by hand before each step, so the results do not depend on random
// draws.
TEST(PfxBucketStep, DeathMovementGravityAndTrails) {
  ParticleFx f   = emitting(1, 1000);
  f.flyGravity   = {0, -0.5f, 0};
  f.trlTexture   = &someTexture;
  f.trlWidth     = 3;
  f.trlFadeSpeed = 0.05f;
  PfxObjects pfx;
  Bucket& b    = pfx.getBucket(f);
  size_t id    = b.allocEmitter();
  b.get(id).pos = {10, 0, 0};
  b.get(id).st = Bucket::S_Active;
  b.tick(16, Vec3{});
  // Stops further births, which would otherwise refill the slot after a death.
  b.get(id).st = Bucket::S_Inactive;
  // This reference is used across all later ticks, so the particle storage must not be resized:
  // the test keeps to one emitter with one block of one slot.
  auto& p      = b.particles[0];
  ASSERT_EQ(b.maxTrlTime, 50u);

  struct Row {
    uint16_t life;
    Vec3 dir;
    uint64_t dt;
    bool dies;
  };
  // A particle dies when the step is at least its remaining life: 16 of 16 dies, 16 of 17 leaves
  // 1.
  for (const Row& r : {Row{5, {1, 0, 0}, 16, true}, Row{16, {1, 0, 0}, 16, true}, Row{17, {1, 0, 0}, 16, false}}) {
    SCOPED_TRACE(r.life);
    p.life = p.maxLife = r.life;
    p.pos              = {0, 0, 0};
    p.dir              = r.dir;
    p.trail.clear();
    // A death in the previous row lowered the count to 0, so it has to be set again along with the
    // life.
    b.block[0].count = 1;
    b.tick(r.dt, Vec3{});
    if (r.dies) {
      EXPECT_EQ(p.life, 0);
      EXPECT_EQ(p.maxLife, 1);
      EXPECT_EQ(p.pos, Vec3{});
      EXPECT_EQ(b.block[0].count, 0u);
      EXPECT_TRUE(p.trail.empty());
    } else {
      EXPECT_EQ(p.life, 1);
      // Moved with the old velocity, then bent.
      EXPECT_EQ(p.pos, (Vec3{16, 0, 0}));
      // Gravity adds -0.5 * 16 = -8 after the move, so the position shows no fall yet. The trail
      // point is the new position 16 plus the emitter's 10.
      EXPECT_EQ(p.dir, (Vec3{1, -8, 0}));
      ASSERT_EQ(p.trail.size(), 1u);
      EXPECT_EQ(p.trail[0].pos, (Vec3{26, 0, 0})) << "trail points are in the world";
    }
  }

  // A still particle keeps one point of age 0; a moving one ages its points off at 50 ms.
  f.flyGravity = Vec3{};
  // The bucket reads gravity from the definition at every tick, so the change just made already
  // applies. It is needed to keep the particle still.
  p.life = p.maxLife = 1000;
  p.pos = p.dir = Vec3{};
  p.trail.clear();
  b.block[0].count = 1;
  for (int i = 0; i < 3; ++i) b.tick(20, Vec3{});
  ASSERT_EQ(p.trail.size(), 1u);
  EXPECT_EQ(p.trail[0].time, 0u);
  p.dir = {1, 0, 0};
  // With steps of 20 ms the ages are 20, 0, then 40, 20, 0; after that the oldest would reach 60
  // and is dropped, so the trail stays at three points. The front is the oldest.
  std::vector<size_t> sizes;
  for (int i = 0; i < 5; ++i) {
    b.tick(20, Vec3{});
    sizes.push_back(p.trail.size());
    EXPECT_LT(p.trail.front().time, 50u);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{2, 3, 3, 3, 3}));
}

// A negative rate makes a decal: one particle that ignores viewer distance and the slot's inactive
// state, and goes only when the slot is released.
TEST(PfxBucketDecals, InactiveSlotsShowAndReleasedOnesGoOnTheNextTick) {
  ParticleFx f = visible();
  f.ppsValue   = -1;
  f.lspPartAvg = 1000;
  PfxObjects pfx;
  Bucket& b     = pfx.getBucket(f);
  size_t id     = b.allocEmitter();
  b.get(id).pos = {1, 2, 3};
  // The viewer is far beyond the normal range, and the slot was never activated.
  b.tick(16, Vec3{99999, 0, 0});
  ASSERT_EQ(b.block.size(), 1u);
  EXPECT_EQ(b.block[0].count, 1u);
  EXPECT_EQ(b.particles[0].life, 32767);
  EXPECT_EQ(b.particles[0].maxLife, 65535);
  // Decals are never stepped and never emit a second one.
  b.tick(100000, Vec3{});
  EXPECT_EQ(b.particles[0].life, 32767);
  EXPECT_EQ(b.block[0].count, 1u);

  b.freeEmitter(id);
  // Read through impl because freeEmitter has reset the id. Unlike a normal particle, this one
  // does not have to age out; the next tick clears it.
  EXPECT_EQ(b.impl[0].st, Bucket::S_Fade);
  b.tick(16, Vec3{});
  EXPECT_EQ(b.impl[0].st, Bucket::S_Free);
  EXPECT_EQ(b.particles[0].life, 0);
  EXPECT_EQ(b.block[0].count, 0u);
  EXPECT_FALSE(b.block[0].allocated);
}

namespace {

// A rigid emitter mesh straight from positions and triangles.
PfxEmitterMesh rigidMesh(const std::vector<Vec3>& pos) {
  // The fixture supplies a valid one-triangle mesh, whose vertices and indices are then replaced.
  // The indices are fixed at 0, 1, 2, so pos needs at least three points, and further ones belong
  // to no triangle.
  PackedMesh p(game_kit::meshes::objectMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{{0, 1, 2}, {{0, 1, 2}}}}),
               PackedMesh::PK_Visual);
  p.vertices.assign(pos.size(), Resources::Vertex{});
  for (size_t i = 0; i < pos.size(); ++i) {
    p.vertices[i].pos[0] = pos[i].x;
    p.vertices[i].pos[1] = pos[i].y;
    p.vertices[i].pos[2] = pos[i].z;
  }
  p.indices = {0, 1, 2};
  return PfxEmitterMesh(p);
}

}  // namespace

// The two triangles lie apart, x from 0 to 1 and from 10 to 12, so a point taken from the wrong
// mesh cannot pass.
TEST(PfxBucketBirth, MeshShapesTakeTheSlotsMeshBeforeTheDefinitions) {
  const PfxEmitterMesh own = rigidMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  const PfxEmitterMesh def = rigidMesh({{10, 0, 0}, {12, 0, 0}, {10, 2, 0}});
  struct Row {
    const char* what;
    const PfxEmitterMesh* slotMesh;
    const PfxEmitterMesh& expected;
  };
  for (const Row& r : {Row{"the definition's mesh", nullptr, def}, Row{"the slot's mesh", &own, own}}) {
    SCOPED_TRACE(r.what);
    ParticleFx f = emitting(1, 1000);
    f.shpType    = ParticleFx::EmitterType::Mesh;
    f.shpMesh    = &def;
    // Large on purpose: if the size were applied to mesh points, the result would be far off.
    f.shpDim     = {100, 100, 100};
    PfxObjects pfx;
    Bucket& b              = pfx.getBucket(f);
    size_t id              = b.allocEmitter();
    b.get(id).pos          = {100, 0, 0};
    b.get(id).direction[0] = {0, 1, 0};
    b.get(id).direction[1] = {1, 0, 0};
    b.get(id).mesh         = r.slotMesh;
    b.get(id).st           = Bucket::S_Active;
    b.get(id).isLoop       = true;
    Draws d;
    // Uses up the life's draw; the next one picks the point on the mesh.
    d.r(1000, 0);
    // The emitter's position is subtracted before the axes apply. A mesh point {11, 1, 0} becomes
    // {-89, 1, 0}, and the axes, which swap x and y, turn it into {1, -89, 0}.
    const Vec3 m = r.expected.randCoord(d.r(), nullptr) - Vec3{100, 0, 0};
    b.tick(1000, Vec3{});
    ASSERT_NE(b.particles[0].life, 0);
    // Through the slot's axes, and the shape size does not apply.
    expectNear(b.particles[0].pos, Vec3{m.y, m.x, m.z}, "on the mesh");
  }
}

// An emitter that creates another of its own definition adds to the very slots being ticked. A
// slot made during a tick emits only from the next one, which keeps growth to one a tick.
TEST(PfxBucketTick, ADefinitionChainingItselfGrowsOneSlotATick) {
  ParticleFx f  = emitting(10, 1000);
  f.ppsCreateEm = &f;
  PfxObjects pfx;
  {
    // The inner scope ends this emitter's life before the final checks, and its destruction
    // releases the whole chain.
    PfxEmitter e(pfx, &f);
    e.setActive(true);
    Bucket& b = *e.bucket;
    for (size_t t = 1; t <= 3; ++t) {
      b.tick(16, Vec3{});
      EXPECT_EQ(b.impl.size(), t + 1);
    }
  }
  // The chain goes with its first emitter: the slots that emitted fade, the last one is gone.
  const Bucket& b = pfx.getBucket(f);
  // Four slots existed. The last had not emitted, so it is freed and trimmed; the other three have
  // particles at most 48 ms into a life of 1000 ms and must fade.
  ASSERT_EQ(b.impl.size(), 3u);
  for (const auto& slot : b.impl) {
    EXPECT_EQ(slot.st, Bucket::S_Fade);
    EXPECT_EQ(slot.next, nullptr);
  }
}
