/*
 * Checks what a particle bucket writes for the GPU and when it uploads and draws it. The first
 * tests need no device: they fill a bucket, overwrite particles or trail points by hand, call
 * buildSsbo() and read pfxCpu or trlCpu. Apart from the capacity arithmetic, the others use the
 * fake device in frame order: allocEmitter(), tick(), buildSsbo(), preFrameUpdate() for one of two
 * frames in flight, then a draw pass. Results come from the command log, the counters buffersMade
 * and bytesUploaded, and records read back by gpu().
 */
#include "pfxfakefixture.h"

#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/sceneglobals.h"
#include "resources.h"

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texture2d.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using Vantor::Vec3;
using State = PfxBucket::PfxState;

const Vantor::Texture2d someTexture;

// Two particles a second living a second: blocks of two slots, both filled by the first tick.
ParticleFx twoSlots() {
  ParticleFx f;
  f.visMaterial.tex = &someTexture;
  f.ppsValue        = 2;
  f.lspPartAvg      = 1000;
  return f;
}

// A bucket with one active slot at `at` whose block was filled once.
struct Filled {
  // Members are initialised in declaration order, so pfx must stay declared above b, which refers
  // to a bucket that pfx hands out.
  explicit Filled(const ParticleFx& f, Vec3 at = {}) : b(pfx.getBucket(f)) {
    id            = b.allocEmitter();
    b.get(id).pos = at;
    b.get(id).st  = PfxBucket::S_Active;
    b.tick(16, Vec3{});
  }
  PfxObjects pfx;
  PfxBucket& b;
  size_t id = 0;
};

// Red goes into the lowest byte, alpha into the highest. Nothing is masked, so an argument above
// 255 would spill into the next channel; the rows therefore write 44 for a blue of 300.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

}  // namespace

// life counts down, so 90 of 100 is a tenth of the way: width 20 * 1.1 = 22, red 100 * 0.9 = 90,
// blue 270 kept as its low byte 14, opacity 0.4 + 0.1 * 0.4 = 0.44. At birth itself the rows
// expect opacity 0. Additive light multiplies the colour by the opacity and writes alpha 255: at
// half, (50, 100, 150) * 0.6 = (30, 60, 90).
TEST(PfxBucketRecords, BillboardsFadeGrowAndTint) {
  struct Row {
    const char* what;
    uint16_t life, maxLife;
    Material::AlphaFunc alpha;
    Vec3 size;
    uint32_t color;
  };
  // Opacity 0.4 at birth and 0.8 at death, colour (100, 200, 300) to (0, 0, 0), size (20, 10) to twice it.
  const std::vector<Row> rows = {
      {"at birth", 100, 100, Material::AlphaTest, {20, 10, 1.5f}, rgba(100, 200, 44, 0)},
      {"at a tenth", 90, 100, Material::AlphaTest, {22, 11, 1.65f}, rgba(90, 180, 14, uint32_t(0.44f * 255))},
      {"at half", 50, 100, Material::AlphaTest, {30, 15, 2.25f}, rgba(50, 100, 150, uint32_t(0.6f * 255))},
      {"additive light premultiplies", 50, 100, Material::AdditiveLight, {30, 15, 2.25f},
       rgba(30, 60, 90, 255)},
      {"additive light at birth", 100, 100, Material::AdditiveLight, {20, 10, 1.5f}, rgba(0, 0, 0, 255)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f       = twoSlots();
    f.visMaterial.alpha = r.alpha;
    f.visAlphaStart    = 0.4f;
    f.visAlphaEnd      = 0.8f;
    f.visTexColorStart = {100, 200, 300};
    f.visSizeStart     = {20, 10};
    f.visSizeEndScale  = 2;
    Filled s(f, {1, 2, 3});
    // The tick has already given this particle a life, place and direction; they are overwritten
    // so that the record depends on the row alone.
    auto& p   = s.b.particles[1];
    p.life    = r.life;
    p.maxLife = r.maxLife;
    p.pos     = {10, 0, 0};
    p.dir     = {0, 1, 0};
    s.b.buildSsbo();
    const State& v = s.b.pfxCpu[1];
    EXPECT_NEAR(v.size.x, r.size.x, 1e-4f);
    EXPECT_NEAR(v.size.y, r.size.y, 1e-4f);
    EXPECT_NEAR(v.size.z, r.size.z, 1e-4f);
    EXPECT_EQ(v.color, r.color);
    EXPECT_EQ(v.pos, (Vec3{11, 2, 3})) << "relative to the emitter";
    EXPECT_EQ(v.dir, (Vec3{0, 1, 0}));
  }
}

// Pins the byte for floats outside 0 to 255, where a plain C++ cast may be undefined. Fractions
// are cut, and whole numbers keep their low byte: 300 - 256 = 44, and -1 gives 255. NaN gives 0,
// and 1e30 gives 255, the low byte of the largest signed 32-bit integer.
TEST(PfxBucketRecords, ColourBytesOfAnyFloat) {
  struct Row {
    float r;
    uint32_t byte;
  };
  for (const Row& r : {Row{300, 44}, Row{255.9f, 255}, Row{-1, 255}, Row{NAN, 0}, Row{1e30f, 255}, Row{256, 0}}) {
    SCOPED_TRACE(r.r);
    ParticleFx f       = twoSlots();
    f.visTexColorStart = {r.r, 0, 0};
    Filled s(f);
    s.b.particles[1].life = s.b.particles[1].maxLife = 100;
    s.b.buildSsbo();
    EXPECT_EQ(s.b.pfxCpu[1].color & 0xFF, r.byte);
  }
}

// The expected bits add up from the flags: z bias 1, quad 2, yaw align 4, Velocity 0x10,
// Velocity3d 0x20. Row two is 1 + 2 + 0x10 = 0x13, row three 2 + 4 + 0x20 = 0x26. The value 8
// belongs to trail segments, as the next test shows.
TEST(PfxBucketRecords, FlagsPositionsAndDeadSlots) {
  struct Row {
    bool zBias, quad, yaw;
    ParticleFx::Orientation orient;
    bool emittersFor;
    uint32_t bits;
  };
  for (const Row& r : {Row{false, false, false, ParticleFx::Orientation::None, true, 0},
                       Row{true, true, false, ParticleFx::Orientation::Velocity, true, 0x13},
                       Row{false, true, true, ParticleFx::Orientation::Velocity3d, false, 0x26}}) {
    SCOPED_TRACE(r.bits);
    ParticleFx f       = twoSlots();
    f.visZBias         = r.zBias;
    f.visTexIsQuadPoly = r.quad;
    f.visYawAlign      = r.yaw;
    f.visOrientation   = r.orient;
    f.useEmittersFOR   = r.emittersFor;
    f.visSizeStart     = {4, 4};
    Filled s(f, {100, 0, 0});
    s.b.buildSsbo();
    EXPECT_EQ(s.b.pfxCpu[0].bits0, r.bits);
    // With useEmittersFOR the particle's position is relative and the emitter's is added; without
    // it the stored position is already in the world and goes out unchanged.
    const Vec3 world = r.emittersFor ? s.b.particles[0].pos + Vec3{100, 0, 0} : s.b.particles[0].pos;
    EXPECT_EQ(s.b.pfxCpu[0].pos, world);
    // A slot that died loses its size; its other fields may stay.
    s.b.particles[0].life = 0;
    // The block counts its live particles, so a death made by hand has to lower the count from 2
    // to 1 as well.
    s.b.block[0].count    = 1;
    s.b.buildSsbo();
    EXPECT_EQ(s.b.pfxCpu[0].size, Vec3{});
    EXPECT_NE(s.b.pfxCpu[1].size, Vec3{});
  }
}

// Trail points are stored oldest first, as position and age. A segment has its start in pos, the
// difference to its end in dir, the width in size.x, and the fade at both ends in size.y and
// size.z. The fade is 1 - age / 40 here, so ages 40, 20 and 0 give 0, 0.5 and 1; dividing by the
// trail time of 100 would give 0.6, 0.8 and 1.
TEST(PfxBucketRecords, TrailSegmentsAndTheirColours) {
  struct Row {
    Material::AlphaFunc alpha;
    // Colours at fade 0, 0.5 and 1. Additive light fades red, green and blue and keeps alpha 255,
    // transparent fades alpha alone, and alpha test does not fade. 0.5 * 255 = 127.5 is cut to
    // 127.
    uint32_t at0, atHalf, at1;
  };
  for (const Row& r : {Row{Material::AdditiveLight, rgba(0, 0, 0, 255), rgba(127, 127, 127, 255), 0xFFFFFFFFu},
                       Row{Material::Transparent, rgba(255, 255, 255, 0), rgba(255, 255, 255, 127), 0xFFFFFFFFu},
                       Row{Material::AlphaTest, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(int(r.alpha));
    ParticleFx f        = twoSlots();
    f.visMaterial.alpha = r.alpha;
    f.trlTexture        = &someTexture;
    f.trlWidth          = 3;
    f.trlFadeSpeed      = 0.1f;
    Filled s(f);
    ASSERT_EQ(s.b.maxTrlTime, 100u);
    s.b.particles[0].trail = {{{0, 0, 0}, 40}};
    s.b.particles[1].trail = {{{0, 0, 0}, 40}, {{1, 0, 0}, 20}, {{1, 2, 0}, 0}};
    s.b.buildSsbo();
    ASSERT_EQ(s.b.trlCpu.size(), 2u) << "one point makes no segment, three make two";
    const State& a = s.b.trlCpu[0];
    const State& b = s.b.trlCpu[1];
    EXPECT_EQ(a.pos, Vec3{});
    EXPECT_EQ(a.dir, (Vec3{1, 0, 0}));
    EXPECT_EQ(b.pos, (Vec3{1, 0, 0}));
    EXPECT_EQ(b.dir, (Vec3{0, 2, 0}));
    // The oldest point is younger than the trail time: it sets the scale.
    EXPECT_EQ(a.size, (Vec3{3, 0, 0.5f}));
    EXPECT_EQ(b.size, (Vec3{3, 0.5f, 1}));
    EXPECT_EQ(a.bits0, 8u);
    // color belongs to the segment's start and colorB to its end.
    EXPECT_EQ(a.color, r.at0);
    EXPECT_EQ(a.colorB, r.atHalf);
    EXPECT_EQ(b.colorB, r.at1);
    // Rebuilt into the same array, not appended.
    s.b.buildSsbo();
    EXPECT_EQ(s.b.trlCpu.size(), 2u);
  }
}

namespace {

// Gives buckets a fake device to make pipelines and buffers on. The test owns the bucket from
// bucket() and steps it by hand.
class PfxBucketFake : public PfxFakeDevice {
 protected:
  ParticleFx fx(Material::AlphaFunc a) {
    ParticleFx f        = twoSlots();
    f.visMaterial.tex   = black;
    f.visMaterial.alpha = a;
    return f;
  }
  std::unique_ptr<PfxBucket> bucket(const ParticleFx& f) {
    return std::make_unique<PfxBucket>(f, pfx, scene.get(), nullptr);
  }
  // Reads back the records that a frame's draw would use. An empty draw gives an empty vector
  // without touching the buffer, which may have no bytes.
  std::vector<State> gpu(const PfxBucket::Draw& d) {
    // The drawn records only: the buffer may hold room for more.
    std::vector<State> out(d.count);
    if (!out.empty()) fake.readBytes(d.pfxGpu, out.data(), out.size() * sizeof(State));
    return out;
  }

  PfxObjects pfx;
};

}  // namespace

// Particles and trails get their pipelines independently, and item and itemTrl are both indexed by
// frame in flight.
TEST_F(PfxBucketFake, PipelinesOnlyWithATexture) {
  auto b = bucket(fx(Material::AlphaTest));
  EXPECT_NE(b->item[0].pMain, nullptr);
  EXPECT_NE(b->item[1].pShadow, nullptr);
  EXPECT_EQ(b->itemTrl[0].pMain, nullptr) << "no trails";

  ParticleFx none = fx(Material::AlphaTest);
  none.visMaterial.tex = nullptr;
  none.trlTexture      = black;
  none.trlWidth        = 1;
  none.trlFadeSpeed    = 1;
  auto t = bucket(none);
  EXPECT_EQ(t->item[0].pMain, nullptr);
  EXPECT_NE(t->itemTrl[0].pMain, nullptr);
  // Without particle pipelines the records never reach the GPU.
  size_t id = t->allocEmitter();
  t->get(id).st = PfxBucket::S_Active;
  t->tick(16, Vec3{});
  t->buildSsbo();
  t->preFrameUpdate(*scene, 0);
  EXPECT_TRUE(t->item[0].isEmpty());
}

TEST_F(PfxBucketFake, UploadsRewriteInPlaceAndRemakeOnANewSize) {
  const ParticleFx f = fx(Material::AlphaTest);
  auto b = bucket(f);
  size_t id = b->allocEmitter();
  b->get(id).st = PfxBucket::S_Active;
  b->tick(16, Vec3{});
  b->buildSsbo();

  api.log.clear();
  b->preFrameUpdate(*scene, 0);
  // Comparing the list with its own first entry checks that exactly one buffer was made; at(0)
  // throws if there was none.
  EXPECT_EQ(api.log.with("createBuffer"), (std::vector<std::string>{api.log.with("createBuffer").at(0)}));
  EXPECT_NE(api.log.with("createBuffer")[0].find("size=96 usage=319 heap=1 data"), std::string::npos)
      << api.log.with("createBuffer")[0];
  EXPECT_EQ(b->bytesUploaded, 96u);
  EXPECT_TRUE(b->item[1].isEmpty()) << "the other frame keeps its own buffer";

  // The same size: overwritten in place with the new records.
  b->particles[1].pos = {7, 8, 9};
  b->buildSsbo();
  api.log.clear();
  b->preFrameUpdate(*scene, 0);
  EXPECT_EQ(api.log.count("createBuffer"), 0u);
  // Two records of 48 bytes, counted for the latest preFrameUpdate() alone: a running total would
  // be 192 here. buffersMade does add up over the calls.
  EXPECT_EQ(b->bytesUploaded, 96u);
  EXPECT_EQ(gpu(b->item[0])[1].pos, (Vec3{7, 8, 9}));

  // A second emitter adds a block: a new buffer of four records.
  size_t other = b->allocEmitter();
  b->get(other).st = PfxBucket::S_Active;
  b->tick(16, Vec3{});
  b->buildSsbo();
  b->preFrameUpdate(*scene, 0);
  EXPECT_EQ(b->item[0].pfxGpu.byteSize(), 4 * 48u);
  EXPECT_EQ(b->buffersMade, 2u);
  const auto got = gpu(b->item[0]);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].color, b->pfxCpu[i].color) << i;
}

TEST_F(PfxBucketFake, DecalsLiveInDeviceMemoryAndUploadOnlyOnLayoutChanges) {
  ParticleFx f = fx(Material::AlphaTest);
  // The negative rate makes this a decal: one 48-byte record per emitter, built without setting
  // the slot active.
  f.ppsValue   = -1;
  auto b       = bucket(f);
  size_t id    = b->allocEmitter();
  b->tick(16, Vec3{});
  b->buildSsbo();
  api.log.clear();
  b->preFrameUpdate(*scene, 0);
  ASSERT_EQ(api.log.count("createBuffer"), 1u);
  EXPECT_NE(api.log.with("createBuffer")[0].find("size=48 usage=319 heap=0"), std::string::npos);

  // The decal only moves: nothing new reaches the GPU.
  for (uint8_t fId : {uint8_t(1), uint8_t(0), uint8_t(1), uint8_t(0)}) {
    // Moving the block changes the record on the CPU but not the layout, and the layout decides
    // whether a decal is uploaded.
    b->getBlock(b->get(id)).pos = {5, 5, 5};
    b->tick(16, Vec3{});
    b->buildSsbo();
    b->preFrameUpdate(*scene, fId);
    if (fId == 1 && b->buffersMade == 2) continue;  // frame 1's first upload makes its buffer
    EXPECT_EQ(b->bytesUploaded, 0u) << int(fId);
  }
  EXPECT_EQ(gpu(b->item[0])[0].pos, Vec3{}) << "the old place stays on the GPU";

  // A second slot changes the layout: both frames refresh once.
  size_t other = b->allocEmitter();
  b->tick(16, Vec3{});
  b->buildSsbo();
  b->preFrameUpdate(*scene, 0);
  // Two records of 48 bytes. The frames track the uploaded layout separately, so frame 1 still has
  // to refresh after frame 0 did, while a second call for frame 0 finds nothing to do.
  EXPECT_EQ(b->bytesUploaded, 96u);
  b->preFrameUpdate(*scene, 1);
  EXPECT_EQ(b->bytesUploaded, 96u);
  b->preFrameUpdate(*scene, 0);
  EXPECT_EQ(b->bytesUploaded, 0u);
  b->freeEmitter(other);
  b->freeEmitter(id);
}

TEST_F(PfxBucketFake, PassesDrawTheirAlphaFunctionsOnce) {
  struct Row {
    Material::AlphaFunc alpha;
    size_t gbuffer, shadow, translucent;
  };
  const std::vector<Row> rows = {
      {Material::Solid, 1, 1, 0},         {Material::AlphaTest, 1, 1, 0},   {Material::Water, 0, 0, 0},
      {Material::Multiply, 0, 0, 1},      {Material::Multiply2, 0, 0, 1},   {Material::Transparent, 0, 0, 1},
      {Material::AdditiveLight, 0, 0, 1}, {Material::Ghost, 0, 0, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(int(r.alpha));
    const ParticleFx f = fx(r.alpha);
    auto b             = bucket(f);
    size_t id          = b->allocEmitter();
    b->get(id).st      = PfxBucket::S_Active;
    b->tick(16, Vec3{});
    b->buildSsbo();
    b->preFrameUpdate(*scene, 0);
    // The shadow pipeline may be missing, and then the shadow pass has to skip the bucket.
    const bool hasShadow = b->item[0].pShadow != nullptr;
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawGBuffer(enc, *scene, 0); }), "draw "), r.gbuffer);
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawShadow(enc, *scene, 0, 1); }), "draw "),
              hasShadow ? r.shadow : 0);
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawTranslucent(enc, *scene, 0); }), "draw "), r.translucent);
    // Frame 1 has uploaded nothing yet, and a layer beyond the scene's views draws nothing.
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawGBuffer(enc, *scene, 1); }), "draw "), 0u);
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawShadow(enc, *scene, 0, 5); }), "draw "), 0u);
    EXPECT_EQ(count(draws([&](auto& enc) { b->drawShadow(enc, *scene, 0, -1); }), "draw "), 0u);
  }
}

// Checks the order of the bindings as well as their slots: texture and sampler, then the scene's
// textures if the alpha function reads them, then slots 0 and 2. The expected entries are
// prefixes, as resource names follow the slot.
TEST_F(PfxBucketFake, BindingsOfOneDraw) {
  const std::string tex = "tex";
  struct Row {
    const char* what;
    Material::AlphaFunc alpha;
    int pass;  // 0 G-buffer, 1 shadow, 2 translucent
    std::vector<std::string> want;
  };
  const std::vector<Row> rows = {
      {"alpha test, main view", Material::AlphaTest, 0, {"bind 6 " + tex, "bind 7 sampler", "bind 0 ", "bind 2 "}},
      {"alpha test, shadow: trilinear", Material::AlphaTest, 1, {"bind 6 " + tex, "bind 7 sampler", "bind 0 ", "bind 2 "}},
      {"solid, shadow: no texture", Material::Solid, 1, {"bind 0 ", "bind 2 "}},
      {"transparent reads the shadow maps", Material::Transparent, 2,
       {"bind 6 " + tex, "bind 7 sampler", "bind 8 ", "bind 9 ", "bind 0 ", "bind 2 "}},
      {"ghost reads the scene copies", Material::Ghost, 2,
       {"bind 6 " + tex, "bind 7 sampler", "bind 12 ", "bind 13 ", "bind 0 ", "bind 2 "}},
  };
  const Vantor::Texture2d* maps[2] = {black, black};
  scene->shadowMap[0] = maps[0];
  scene->shadowMap[1] = maps[1];
  scene->sceneColor   = black;
  scene->sceneDepth   = black;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const ParticleFx f = fx(r.alpha);
    auto b             = bucket(f);
    size_t id          = b->allocEmitter();
    b->get(id).st      = PfxBucket::S_Active;
    b->tick(16, Vec3{});
    b->buildSsbo();
    api.log.clear();
    b->preFrameUpdate(*scene, 0);
    const std::string made    = api.log.with("createBuffer").at(0);
    // "createBuffer " is 13 characters long, so this cuts out the word after it, the buffer's name
    // in the log.
    const std::string records = made.substr(13, made.find(' ', 13) - 13);
    if (r.pass == 1 && b->item[0].pShadow == nullptr) continue;
    api.boundSamplers.clear();
    // The sampler list is static and would still hold the entries of earlier rows.
    SamplerLog::samplers.clear();
    const auto log = draws([&](auto& enc) {
      if (r.pass == 0) b->drawGBuffer(enc, *scene, 0);
      if (r.pass == 1) b->drawShadow(enc, *scene, 0, SceneGlobals::V_Shadow1);
      if (r.pass == 2) b->drawTranslucent(enc, *scene, 0);
    });
    std::vector<std::string> binds;
    for (const auto& l : log)
      if (l.rfind("bind ", 0) == 0) binds.push_back(l);
    ASSERT_EQ(binds.size(), r.want.size());
    for (size_t i = 0; i < binds.size(); ++i) EXPECT_EQ(binds[i].rfind(r.want[i], 0), 0u) << binds[i];
    // Slot 2 holds this frame's records, the last buffer made.
    EXPECT_EQ(binds.back(), "bind 2 " + records + "+0");
    // The draw is the last entry but one, and size() - 2 would wrap around on a shorter log. It
    // uses no vertex buffer: six vertices per record, with the two records as instances.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "draw null stride=0 first=0 count=6 inst=0+2");
    if (r.want[0].rfind("bind 6", 0) == 0) {
      // The texture always with the anisotropic sampler; slot 7 trilinear in shadow views.
      ASSERT_FALSE(api.boundSamplers.empty());
      EXPECT_EQ(api.boundSamplers[0], Vantor::Sampler::anisotrophy());
      ASSERT_EQ(SamplerLog::samplers.size(), 1u);
      EXPECT_EQ(SamplerLog::samplers[0].first, 7u);
      EXPECT_EQ(SamplerLog::samplers[0].second,
                r.pass == 1 ? Vantor::Sampler::trillinear() : Vantor::Sampler::anisotrophy());
    }
    if (r.alpha == Material::Ghost) {
      Vantor::Sampler mirrored = Vantor::Sampler::bilinear();
      mirrored.setClamping(Vantor::ClampMode::MirroredRepeat);
      // Slot 6 comes first, then slot 12 with bilinear and slot 13 with nearest filtering. The
      // separate sampler of slot 7 is not in this list.
      ASSERT_EQ(api.boundSamplers.size(), 3u);
      EXPECT_EQ(api.boundSamplers[1], mirrored);
      mirrored = Vantor::Sampler::nearest();
      mirrored.setClamping(Vantor::ClampMode::MirroredRepeat);
      EXPECT_EQ(api.boundSamplers[2], mirrored);
    }
  }
}

// The frame is (tickCount + timeShift) / 100 modulo 3: 150 gives 1, 250 gives 2, and 1000 gives
// 10, which wraps to 1. Frames 0 and 2 share a texture, so time 250 must match time 0.
TEST_F(PfxBucketFake, AnimatedTexturesPickTheFrameByTime) {
  ParticleFx f = fx(Material::AlphaTest);
  const Vantor::Texture2d other = fake.texture(Vantor::Pixmap(2, 2, Vantor::TextureFormat::RGBA8), false);
  f.visMaterial.frames       = {black, &other, black};
  f.visMaterial.texAniFPSInv = 100;
  auto b                     = bucket(f);
  size_t id                  = b->allocEmitter();
  b->get(id).st              = PfxBucket::S_Active;
  b->tick(16, Vec3{});
  b->buildSsbo();
  b->preFrameUpdate(*scene, 0);
  // Returns the log entry for slot 6, or an empty string if nothing was bound there. first is
  // checked for that below, since two empty results would also compare equal.
  auto bound = [&](uint64_t time) {
    scene->tickCount = time;
    for (const auto& l : draws([&](auto& enc) { b->drawGBuffer(enc, *scene, 0); }))
      if (l.rfind("bind 6 ", 0) == 0) return l;
    return std::string();
  };
  const std::string first = bound(0), second = bound(150);
  EXPECT_NE(first, second);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(bound(250), first);
  EXPECT_EQ(bound(399), first) << "frame 3 of 3 wraps to the first";
  EXPECT_EQ(bound(1000), second);
  b->item[0].timeShift = 100;
  EXPECT_EQ(bound(0), second) << "the shift is added to the scene time";
}

// Growth takes the larger of the need and twice the old room: 6 in 5 gives 10, 300 in 5 gives 300.
// Shrinking goes to twice the need, but not too early: 2 in 10 keeps 10, while 2 in 12 gives 4.
// The limit cuts the doubling of 500 to 800, yet a need of 900 still gets 900.
TEST(PfxBucketCapacity, GrowsByDoublingAndShrinksOnlyFarBelow) {
  struct Row {
    size_t needed, capacity, limit, want;
  };
  constexpr size_t big = size_t(1) << 20;
  const std::vector<Row> rows = {
      // growth
      {0, 0, big, 0}, {5, 0, big, 5}, {5, 5, big, 5}, {6, 5, big, 10}, {300, 5, big, 300},
      // shrinking
      {9, 10, big, 10}, {2, 10, big, 10}, {2, 12, big, 4}, {1, 16, big, 2}, {0, 3, big, 0},
      // the device's largest buffer bounds the room, never the need
      {600, 500, 800, 800}, {900, 500, 800, 900},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PfxBucket::capacityFor(r.needed, r.capacity, r.limit), r.want)
        << r.needed << " in " << r.capacity << " up to " << r.limit;
}

TEST_F(PfxBucketFake, TrailScenesRemakeTheirBuffersRarely) {
  // Moving particles with trails whose number of segments changes nearly every frame, while
  // emitters come and go: the buffers follow the count by capacity, and every draw still covers
  // exactly the records built.
  ParticleFx f   = fx(Material::AdditiveLight);
  f.ppsValue     = 40;
  f.lspPartAvg   = 600;
  f.velAvg       = 0.2f;
  f.trlTexture   = black;
  f.trlWidth     = 2;
  f.trlFadeSpeed = 0.25f;
  auto b         = bucket(f);
  ASSERT_NE(b->itemTrl[0].pMain, nullptr);

  auto start = [&] {
    size_t id        = b->allocEmitter();
    b->get(id).st    = PfxBucket::S_Active;
    b->get(id).isLoop = true;
    return id;
  };
  std::vector<size_t> ids = {start()};

  size_t countChanges = 0, lastTrl = 0, maxTrl = 0;
  for (int frame = 0; frame < 900; ++frame) {
    // Emitters join at frames 50, 150, 250 and 350, which makes five, and leave at 500, 600, 700
    // and 800, so one lasts to the end.
    if (frame % 100 == 50 && frame < 450) ids.push_back(start());
    if (frame >= 500 && frame % 100 == 0 && ids.size() > 1) {
      b->freeEmitter(ids.back());
      ids.pop_back();
    }
    b->tick(16, Vec3{});
    b->buildSsbo();
    const auto fId = uint8_t(frame & 1);
    b->preFrameUpdate(*scene, fId);

    countChanges += b->trlCpu.size() != lastTrl;
    lastTrl = b->trlCpu.size();
    maxTrl  = std::max(maxTrl, lastTrl);

    const auto log = draws([&](auto& enc) { b->drawTranslucent(enc, *scene, fId); });
    std::vector<std::string> expect;
    // Particles are drawn before trails, and a kind without records gets no draw.
    for (size_t n : {b->pfxCpu.size(), b->trlCpu.size()})
      if (n != 0) expect.push_back("inst=0+" + std::to_string(n));
    std::vector<std::string> got;
    for (const auto& l : log)
      if (l.rfind("draw ", 0) == 0) got.push_back(l.substr(l.find("inst=")));
    ASSERT_EQ(got, expect) << "frame " << frame;
  }
  ASSERT_GT(countChanges, 300u) << "the scene must change its trail count most frames";
  ASSERT_GT(maxTrl, 100u);

  // Both frames in flight, particles and trails: a few doublings each from the first count.
  size_t bound = 0;
  // Counts the doublings from 1 until maxTrl fits: 200 segments take 8. Two kinds of records for
  // two frames, with two spare steps each, then allow 4 * (8 + 2) = 40 buffers, far below the
  // number of count changes.
  for (size_t n = 1; n < maxTrl; n *= 2) ++bound;
  EXPECT_LE(b->buffersMade, 4 * (bound + 2)) << countChanges << " count changes";

  // What the GPU holds is what was built, room or not.
  EXPECT_EQ(gpu(b->itemTrl[1]).size(), b->trlCpu.size());
  const auto got = gpu(b->itemTrl[1]);
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].pos, b->trlCpu[i].pos) << i;

  for (size_t& id : ids) b->freeEmitter(id);
}

TEST_F(PfxBucketFake, AnEmptiedBucketGivesItsBuffersBackAndRetires) {
  // Room kept for later must not keep a bucket alive: once nothing is drawn the buffers go.
  ParticleFx f = fx(Material::AlphaTest);
  auto b       = bucket(f);
  size_t id    = b->allocEmitter();
  size_t other = b->allocEmitter();
  b->get(id).st = b->get(other).st = PfxBucket::S_Active;
  b->tick(16, Vec3{});
  b->buildSsbo();
  for (uint8_t fId : {uint8_t(0), uint8_t(1)}) b->preFrameUpdate(*scene, fId);
  // One emitter less: the count halves but stays in its buffer.
  b->freeEmitter(other);
  // 16 seconds outlast the one-second life, so the freed emitter's particles are gone. Two records
  // in room for four are not few enough to shrink the buffer.
  b->tick(16000, Vec3{});
  b->buildSsbo();
  const size_t made = b->buffersMade;
  b->preFrameUpdate(*scene, 0);
  EXPECT_EQ(b->buffersMade, made);
  EXPECT_EQ(b->item[0].count, b->pfxCpu.size());

  b->freeEmitter(id);
  for (int i = 0; i < 3; ++i) b->tick(16000, Vec3{});
  b->buildSsbo();
  // isEmpty() also depends on what the frames hold: both have to take over the zero count and drop
  // their buffers first.
  EXPECT_FALSE(b->isEmpty()) << "the frames have not uploaded yet";
  for (uint8_t fId : {uint8_t(0), uint8_t(1)}) b->preFrameUpdate(*scene, fId);
  EXPECT_TRUE(b->isEmpty());
  EXPECT_EQ(b->item[0].pfxGpu.byteSize(), 0u);
  EXPECT_EQ(b->item[1].pfxGpu.byteSize(), 0u);
}
