/*
 * Particle definitions are tested from their smallest parts up to whole chains. First come the
 * text parsers for keywords and number lists, then the arithmetic on scale keys, rates, lifetimes
 * and preferred times, run on objects filled in by hand. After that, definitions are built in the
 * three ways used here: from a world object, from a base plus an effect key, and from a script
 * record. The last group needs the game fixture, because a record names its chained effect and
 * that name is looked up in the particle table. Extreme numbers recur throughout, since rates and
 * times come from floats but end as unsigned milliseconds.
 */
#include "../shell/morrakfixture.h"

#include "graphics/pfx/particlefx.h"
#include "resources.h"

#include <game_kit/graphics/effectscript.h>
#include <game_kit/scriptimages.h>
#include <skarda/addon/particle_effect.h>
#include <skarda/world/visual.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using P = ParticleFx;

TEST(ParticleFxWords, KeywordsAreWholeAndCaseSensitive) {
  struct Row {
    const char* text;
    P::EmitterType emit;
    P::Frame frame;
    P::Distribution distrib;
    P::Dir dir;
    P::Orientation orient;
  };
  // Each text goes to all five parsers, and one that does not know it answers with its default:
  // Point, World, Rand, Rand or None. DIR is the one word here that two parsers know, for
  // distribution and for direction. Upper-case OBJECT and lower-case object are different frames,
  // Object and Node, while the mixed spelling is unknown; folding case would merge them.
  const Row rows[] = {
      {"", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"POINT", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"LINE", P::Line, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"BOX", P::Box, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"CIRCLE", P::Circle, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"SPHERE", P::Sphere, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"MESH", P::Mesh, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"sphere", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"OBJECT", P::Point, P::Frame::Object, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"object", P::Point, P::Frame::Node, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"Object", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"WORLD", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"DIR", P::Point, P::Frame::World, P::Distribution::Dir, P::Dir::Dir, P::Orientation::None},
      {"UNIFORM", P::Point, P::Frame::World, P::Distribution::Uniform, P::Dir::Rand, P::Orientation::None},
      {"WALK", P::Point, P::Frame::World, P::Distribution::Walk, P::Dir::Rand, P::Orientation::None},
      {"WALKW", P::Point, P::Frame::World, P::Distribution::Walk, P::Dir::Rand, P::Orientation::None},
      {"TARGET", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Target, P::Orientation::None},
      {"TARGET ", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
      {"VELO", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::Velocity},
      {"VELO3D", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::Velocity3d},
      {"VELOCITY", P::Point, P::Frame::World, P::Distribution::Rand, P::Dir::Rand, P::Orientation::None},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(P::loadEmitType(r.text), r.emit);
    EXPECT_EQ(P::loadFrameType(r.text), r.frame);
    EXPECT_EQ(P::loadDistribType(r.text), r.distrib);
    EXPECT_EQ(P::loadDirType(r.text), r.dir);
    EXPECT_EQ(P::loadOrientation(r.text), r.orient);
  }
}

TEST(ParticleFxWords, KeyListsStopAtTheFirstNonNumber) {
  struct Row {
    std::string text;
    std::vector<float> keys;
  };
  // Reading stops at the first piece that is not a number and keeps what came before, so "1 a 2"
  // gives one key and "x 1" none. Exponents are read too: -1.25e1 is -12.5.
  const std::vector<Row> rows = {
      {"1 2 3", {1, 2, 3}},
      {"1 a 2", {1}},
      {"", {}},
      {"  0.5   -1.25e1", {0.5f, -12.5f}},
      {"x 1", {}},
      // A text far longer than any fixed buffer would hold is read to its end.
      {std::string(5000, ' ') + "7", {7}},
  };
  for (const Row& r : rows) {
    // Cut short because one row is more than 5000 characters long.
    SCOPED_TRACE(r.text.substr(0, 20));
    EXPECT_EQ(P::loadArr(r.text), r.keys);
  }
  // Only the view's bytes count: the number after its end is not read.
  const std::string text = "4 5";
  // The view covers only "4" although " 5" follows directly in memory, so a reader that runs on to
  // a terminating null would return two keys.
  EXPECT_EQ(P::loadArr(std::string_view(text).substr(0, 1)), (std::vector<float>{4}));
}

TEST(ParticleFxWords, KeyListsReadADotInEveryLocale) {
  // A locale with a decimal comma, when the system has one; the C locale otherwise.
  const char* old  = std::setlocale(LC_NUMERIC, nullptr);
  // The text must be copied, because the pointer setlocale returned may be overwritten by the next
  // call to it.
  const std::string saved = old != nullptr ? old : "C";
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const auto keys  = P::loadArr("0.5 1.5");
  // The locale belongs to the whole process, so it is put back before the check; a failure then
  // cannot leave it changed for later tests. Under a decimal comma, a reader that followed the
  // locale would stop after the 0 of "0.5".
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(keys, (std::vector<float>{0.5f, 1.5f})) << (comma ? "under a decimal comma" : "in the C locale");
}

TEST(ParticleFxKeys, SamplingByTime) {
  struct Row {
    const char* what;
    std::vector<float> keys;
    float fps;
    bool smooth, loop;
    uint64_t time;
    float pps, shp;
  };
  // The position among the keys is time * fps / 1000. Without smoothing the nearest key is taken:
  // 400 ms at one key a second is 0.4, key 0, and 500 ms is key 1. Smoothing blends instead, so
  // keys 1 and 3 at 250 ms give 1 + 2 * 0.25 = 1.5. Looping takes the index round: 1500 ms rounds
  // to key 2 of two, which is key 0 again. Without looping the last key holds, even when the
  // product is far beyond any integer.
  const std::vector<Row> rows = {
      {"no keys", {}, 1, false, false, 400, 1, 1},
      {"first key before the half", {1, 2}, 1, false, false, 400, 1, 1},
      {"second key from the half", {1, 2}, 1, false, false, 500, 2, 2},
      {"the last key holds", {1, 2}, 1, false, false, 5000, 2, 2},
      {"looping wraps", {1, 2}, 1, false, true, 1500, 1, 1},
      {"looping, second half of the last key blends toward the first", {1, 2}, 1, false, true, 1600, 1, 1},
      {"smooth blends", {1, 3}, 1, true, false, 250, 1.5f, 1.5f},
      {"smooth past the end holds", {1, 3}, 1, true, false, 9000, 3, 3},
      {"negative rate is 0, the shape keeps its sign", {-1}, 1, false, false, 0, 0, -1},
      {"two keys a second", {1, 2, 4}, 2, false, false, 1000, 4, 4},
      {"no rate stays on the first key", {1, 2}, 0, false, false, 100000, 1, 1},
      {"a negative rate stays on the first key", {5, 2}, -3, false, true, 100000, 5, 5},
      {"a NaN rate stays on the first key", {5, 2}, std::nanf(""), false, false, 100000, 5, 5},
      {"the longest time saturates", {1, 2}, 1e30f, false, false, UINT64_MAX, 2, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f;
    // Both tracks get the same keys, rate and flags, so their answers may differ only in the sign
    // rule: the emission scale stops at 0, while the shape scale may be negative.
    f.ppsScaleKeys      = r.keys;
    f.ppsFPS            = r.fps;
    f.ppsIsSmooth       = r.smooth;
    f.ppsIsLooping      = r.loop;
    f.shpScaleKeys      = r.keys;
    f.shpScaleFPS       = r.fps;
    f.shpScaleIsSmooth  = r.smooth;
    f.shpScaleIsLooping = r.loop;
    EXPECT_FLOAT_EQ(f.ppsScale(r.time), r.pps);
    EXPECT_FLOAT_EQ(f.shpScale(r.time), r.shp);
  }
}

TEST(ParticleFxKeys, RatesAndLifetimes) {
  struct Row {
    const char* what;
    float pps;
    std::vector<float> keys;
    float pps_max;
  };
  // The maximum is the base rate times the largest key: 10 * 3 = 30. With only negative keys it is
  // 0, and with no keys the scale counts as 1. A rate of -1 marks a decal, which emits one
  // particle whatever its keys say.
  const std::vector<Row> rows = {
      {"the largest key", 10, {0.5f, 3}, 30},
      {"never below 0", 10, {-1, -2}, 0},
      {"no keys: the rate", 10, {}, 10},
      {"a decal emits one", -1, {5}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ParticleFx f;
    f.ppsValue     = r.pps;
    f.ppsScaleKeys = r.keys;
    EXPECT_FLOAT_EQ(f.maxPps(), r.pps_max);
  }

  struct Life {
    float avg, var;
    uint64_t ms;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The longest life is average plus variance, cut to whole milliseconds: 1000 + 500.7 gives 1500.
  // Negative sums and NaN give 0; sums too large for 64 bits, infinity included, give the maximum.
  // The limits matter because converting such a float to an integer directly is undefined in C++.
  for (const Life& l : {Life{1000, 500.7f, 1500}, Life{0, 0, 0}, Life{-300, 0, 0}, Life{std::nanf(""), 1, 0},
                        Life{1e30f, 1e30f, UINT64_MAX}, Life{inf, 0, UINT64_MAX}}) {
    SCOPED_TRACE(l.avg);
    ParticleFx f;
    f.lspPartAvg = l.avg;
    f.lspPartVar = l.var;
    EXPECT_EQ(f.maxLifetime(), l.ms);
  }
}

TEST(ParticleFxKeys, PreferredTimes) {
  struct Row {
    size_t keys;
    float fps;
    uint64_t ms;
  };
  // The time is keys * 1000 / fps: 3 keys at 7 a second take 428.57 ms, which becomes 429, and one
  // key at 1e9 a second still takes 1 ms and not 0. A rate of zero, below zero or NaN gives 0. So
  // does 5 keys at 1e-6, whose 5e9 ms are not clamped to a maximum, unlike the sums further down.
  for (const Row& r : {Row{3, 7, 429}, Row{2, 1, 2000}, Row{0, 7, 0}, Row{3, 0, 0}, Row{3, -1, 0},
                       Row{1, 1e9f, 1}, Row{5, 1e-6f, 0}, Row{2, std::nanf(""), 0}}) {
    SCOPED_TRACE(testing::Message() << r.keys << " keys at " << r.fps);
    // Only the number of keys counts here, so they are all 1.
    EXPECT_EQ(P::calcPrefferedTimeSingle(P::KeyList(r.keys, 1.f), r.fps), r.ms);
  }

  ParticleFx a, b, c;
  EXPECT_EQ(a.effectPrefferedTime(), 1u) << "no keys: 1 ms";
  a.prefferedTime    = 500;
  a.ppsCreateEmDelay = 300;
  b.prefferedTime    = 1000;
  a.ppsCreateEm      = &b;
  // The chained effect starts after its delay and then runs its own time: 300 + 1000 = 1300, which
  // is longer than the 500 of the first. The result is the larger of the two, as the 5000 below
  // shows from the other side.
  EXPECT_EQ(a.effectPrefferedTime(), 1300u);
  a.prefferedTime = 5000;
  EXPECT_EQ(a.effectPrefferedTime(), 5000u) << "its own time when longer";
  b.ppsCreateEm      = &c;
  b.ppsCreateEmDelay = UINT64_MAX;
  EXPECT_EQ(a.effectPrefferedTime(), UINT64_MAX) << "sums saturate";
  // A ring made in code (the definitions table never makes one) still ends.
  c.ppsCreateEm = &a;
  // With a to b to c and back to a there is no meaningful total, so only the return from the call
  // and the minimum of 1 ms are checked.
  EXPECT_GE(a.effectPrefferedTime(), 1u);
}

TEST(ParticleFxDecal, FromTheObject) {
  struct Row {
    const char* what;
    bool decal;
    skarda::SpriteAlignment facing;
    int32_t bias;
  };
  Material mat;
  mat.alpha = Material::Transparent;
  // Both rows become decals, whatever the visual: one particle with a life of one second. Only a
  // real decal visual brings a size; the other stays at 0 by 0.
  for (const Row& r : {Row{"a decal facing by yaw with a bias", true, skarda::SpriteAlignment::YAW, 3},
                       Row{"another visual, fully facing, no bias", false, skarda::SpriteAlignment::FULL, 0}}) {
    SCOPED_TRACE(r.what);
    skarda::VirtualObject vob;
    if (r.decal) {
      auto d       = std::make_shared<skarda::VisualDecal>();
      d->name      = "SPOT.TGA";
      d->dimension = {30, 40};
      vob.visual   = d;
    } else {
      vob.visual       = std::make_shared<skarda::Visual>();
      vob.visual->name = "BLOB.TGA";
    }
    vob.sprite_camera_facing_mode = r.facing;
    vob.bias                      = r.bias;
    const ParticleFx f(mat, vob);
    EXPECT_EQ(f.dbgName, r.decal ? "SPOT.TGA" : "BLOB.TGA");
    EXPECT_TRUE(f.isDecal());
    EXPECT_EQ(f.maxPps(), 1.f);
    EXPECT_EQ(f.maxLifetime(), 1000u);
    EXPECT_EQ(f.prefferedTime, 0u);
    EXPECT_EQ(f.dirMode, P::Dir::Dir);
    EXPECT_EQ(f.dirFOR, P::Frame::World);
    EXPECT_EQ(f.shpFOR, P::Frame::World);
    EXPECT_EQ(f.dirAngleElev, 90.f);
    EXPECT_EQ(f.visTexColorStart, (Vantor::Vec3{255, 255, 255}));
    // The stored dimension is doubled on each axis, 30 by 40 becoming 60 by 80, as for a half-size
    // turned into a full one.
    EXPECT_EQ(f.visSizeStart, r.decal ? (Vantor::Vec2{60, 80}) : (Vantor::Vec2{0, 0}));
    EXPECT_EQ(f.visYawAlign, r.facing == skarda::SpriteAlignment::YAW);
    // The bias is reduced to a flag; its amount, 3 here, is not kept in it.
    EXPECT_EQ(f.visZBias, r.bias != 0);
    EXPECT_EQ(f.visAlphaStart, 1.f);
    EXPECT_EQ(f.visAlphaEnd, 1.f);
    EXPECT_EQ(f.visSizeEndScale, 1.f);
    EXPECT_EQ(f.visMaterial.alpha, Material::Transparent);
  }
}

TEST(ParticleFxVariant, AKeyChangesItsCopy) {
  ParticleFx base;
  base.dbgName          = "BASE";
  base.shpIsVolume      = true;
  base.shpDim           = {1, 2, 3};
  base.shpScaleFPS      = 4;
  base.velAvg           = 0.5f;
  base.lspPartAvg       = 700;
  base.visAlphaStart    = 0.25f;
  base.dirMode          = P::Dir::Target;
  base.prefferedTime    = 900;
  // The pointer to itself serves only as a recognisable non-null value; no call in this test
  // follows the chain.
  base.ppsCreateEm      = &base;
  base.ppsValue         = 12;

  const VisualFx::Key empty;
  // A key made with defaults leaves the base in place, since numbers of 0, empty texts and unset
  // vectors count as not given. The volume flag is the exception: it is taken from the key as it
  // stands, so a key that should keep a volume has to set it again.
  const ParticleFx same(base, empty);
  EXPECT_FALSE(same.shpIsVolume) << "a key that does not set the volume flag clears it";
  EXPECT_EQ(same.shpDim, base.shpDim);
  EXPECT_EQ(same.shpScaleFPS, 4.f);
  EXPECT_EQ(same.velAvg, 0.5f);
  EXPECT_EQ(same.lspPartAvg, 700.f);
  EXPECT_EQ(same.visAlphaStart, 0.25f) << "an opacity of 0 keeps the base's";
  EXPECT_EQ(same.dirMode, P::Dir::Target) << "an empty text keeps the base's word";

  // This key sets fields of each sort: vectors, rates, the flag and words. The words pass through
  // the same rules as the parsers above, so "object" and "OBJECT" lead to different frames, and
  // the target position is read from a text of three numbers.
  VisualFx::Key k;
  k.pfx_shpDim              = Vantor::Vec3{9, 9, 9};
  k.pfx_shpIsVolumeChg      = true;
  k.pfx_shpScaleFPS         = 8;
  k.pfx_shpDistribWalkSpeed = 3;
  k.pfx_shpOffsetVec        = Vantor::Vec3{0, 5, 0};
  k.pfx_shpDistribType_S    = "UNIFORM";
  k.pfx_dirMode_S           = "DIR";
  k.pfx_dirFOR_S            = "object";
  k.pfx_dirModeTargetFOR_S  = "OBJECT";
  k.pfx_dirModeTargetPos_S  = "1 2 3";
  k.pfx_velAvg              = 2;
  k.pfx_lspPartAvg          = 100;
  k.pfx_visAlphaStart       = 128;
  k.pfx_ppsValue            = 99;
  k.pfx_flyGravity          = Vantor::Vec3{0, -1, 0};
  const ParticleFx v(base, k);
  EXPECT_EQ(v.dbgName, "BASE");
  EXPECT_EQ(v.shpDim, (Vantor::Vec3{9, 9, 9}));
  EXPECT_TRUE(v.shpIsVolume);
  EXPECT_EQ(v.shpScaleFPS, 8.f);
  EXPECT_EQ(v.shpDistribWalkSpeed, 3.f);
  EXPECT_EQ(v.shpOffsetVec, (Vantor::Vec3{0, 5, 0}));
  EXPECT_EQ(v.shpDistribType, P::Distribution::Uniform);
  EXPECT_EQ(v.dirMode, P::Dir::Dir);
  EXPECT_EQ(v.dirFOR, P::Frame::Node);
  EXPECT_EQ(v.dirModeTargetFOR, P::Frame::Object);
  EXPECT_EQ(v.dirModeTargetPos, (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(v.velAvg, 2.f);
  EXPECT_EQ(v.lspPartAvg, 100.f);
  EXPECT_EQ(v.visAlphaStart, 128.f) << "taken as it is, not divided by 255";
  // What the key does not apply here.
  EXPECT_EQ(v.ppsValue, 12.f);
  EXPECT_EQ(v.flyGravity, (Vantor::Vec3{0, 0, 0}));
  EXPECT_EQ(v.prefferedTime, 900u);
  EXPECT_EQ(v.ppsCreateEm, &base);
}

// Definitions built from script records, with the resource manager and the game object's
// particle table over a compiled particle script.
class ParticleFxScript : public morrakfixture::MorrakFixture {
 protected:
  // Builds the game over a particle script compiled from the given instances. The script has to be
  // in the folder before make() and setupGlobalScripts(), and only after those two can
  // loadParticleFx find the names in it. Tests that construct a ParticleFx from a record must
  // therefore call this first.
  void install(const std::vector<game_kit::EffectInstance>& pfx) {
    game_kit::addSideScripts(folder, "ParticleFx.dat");
    put("_work/Data/Scripts/_compiled/ParticleFx.dat", gamegpu::text(game_kit::effectScript(pfx)));
    make();
    morrak->setupGlobalScripts();
  }
};

TEST_F(ParticleFxScript, FromARecord) {
  // The chained name must exist before the record is turned into a definition, because the
  // constructor looks it up at once.
  install({{"PFX_CHAINED", "C_PARTICLEFX", {{"PPSVALUE", 4.f}}}});
  skarda::IParticleEffect rec;
  // A rate of -5 is not the decal mark, so it is raised to 0 and isDecal() stays false. The
  // emission key rate of 0 becomes 1, which gives the two keys their 2000 ms.
  rec.pps_value              = -5;
  rec.pps_fps                = 0;
  rec.pps_scale_keys_s       = "1 2";
  rec.pps_create_em_s        = "PFX_CHAINED";
  rec.pps_create_em_delay    = 250.9f;
  rec.shp_for_s              = "object";
  // A single number fills all three axes, whereas the "1 2 3" of the next field sets them one by
  // one.
  rec.shp_offset_vec_s       = "7";
  rec.shp_dim_s              = "1 2 3";
  rec.shp_scale_fps          = 0;
  rec.dir_mode_s             = "TARGET";
  rec.vis_orientation_s      = "VELO3D";
  rec.vis_alpha_start        = 255;
  // Opacity in a record runs from 0 to 255 and is scaled to 0 to 1 here: 51 / 255 = 0.2. The
  // effect keys tested above are not scaled.
  rec.vis_alpha_end          = 51;
  rec.vis_size_start_s       = "10 20";
  rec.trl_width              = 2;
  rec.trl_fade_speed         = 0.5f;
  rec.use_emitters_for       = 0;
  rec.lsp_part_avg           = 1500;
  const ParticleFx f(rec, "PFX_MINE");
  EXPECT_EQ(f.dbgName, "PFX_MINE");
  EXPECT_EQ(f.ppsValue, 0.f) << "only decals are negative";
  EXPECT_FALSE(f.isDecal());
  EXPECT_EQ(f.ppsFPS, 1.f);
  EXPECT_EQ(f.prefferedTime, 2000u) << "two keys at one a second";
  ASSERT_NE(f.ppsCreateEm, nullptr);
  // The link is the very object the particle table keeps, not a copy, so the chained definition
  // has to stay in place as long as this one is used.
  EXPECT_EQ(f.ppsCreateEm, morrak->loadParticleFx("PFX_CHAINED", false));
  EXPECT_EQ(f.ppsCreateEmDelay, 250u) << "truncated to whole ms";
  EXPECT_EQ(f.shpFOR, P::Frame::Node);
  EXPECT_EQ(f.shpOffsetVec, (Vantor::Vec3{7, 7, 7}));
  EXPECT_EQ(f.shpDim, (Vantor::Vec3{1, 2, 3}));
  EXPECT_EQ(f.shpScaleFPS, 0.f) << "no default for the shape rate";
  EXPECT_EQ(f.dirMode, P::Dir::Target);
  EXPECT_EQ(f.visOrientation, P::Orientation::Velocity3d);
  EXPECT_FLOAT_EQ(f.visAlphaStart, 1.f);
  EXPECT_FLOAT_EQ(f.visAlphaEnd, 0.2f);
  EXPECT_EQ(f.visSizeStart, (Vantor::Vec2{10, 20}));
  EXPECT_FALSE(f.useEmittersFOR);
  EXPECT_EQ(f.maxLifetime(), 1500u);
  // No texture of that name: the black fallback, so trails rest on width and fade speed alone.
  EXPECT_EQ(f.trlTexture, &Resources::fallbackBlack());
  EXPECT_EQ(f.mrkTexture, &Resources::fallbackBlack());
  EXPECT_TRUE(f.hasTrails());
  EXPECT_EQ(f.shpMesh, nullptr);

  // The same record is changed and used again. The fade speed is still 0.5, so the width of 0
  // alone is enough to switch trails off.
  rec.trl_width           = 0;
  rec.pps_create_em_s     = "";
  rec.pps_create_em_delay = -40;
  const ParticleFx g(rec, "PFX_PLAIN");
  EXPECT_FALSE(g.hasTrails());
  EXPECT_EQ(g.ppsCreateEm, nullptr);
  EXPECT_EQ(g.ppsCreateEmDelay, 0u) << "a negative delay starts at once";
}

TEST_F(ParticleFxScript, SelfNamingChainsEnd) {
  // PFX_SELF chains itself; PFX_A and PFX_B chain each other.
  install({{"PFX_SELF", "C_PARTICLEFX", {{"PPSCREATEEM_S", std::string("PFX_SELF")}, {"PPSCREATEEMDELAY", 100.f}}},
           {"PFX_A", "C_PARTICLEFX", {{"PPSCREATEEM_S", std::string("PFX_B")}, {"PPSCREATEEMDELAY", 10.f}}},
           {"PFX_B", "C_PARTICLEFX", {{"PPSCREATEEM_S", std::string("PFX_A")}, {"PPSCREATEEMDELAY", 20.f}}}});
  // While PFX_SELF is being built, its constructor asks for the same name and gets null, which is
  // what stops the recursion. The delay is kept even though nothing is chained, and it adds
  // nothing to the time: without a chain and without keys the result is the minimum of 1 ms.
  const ParticleFx* self = morrak->loadParticleFx("PFX_SELF", false);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->ppsCreateEm, nullptr) << "the name under construction answers null";
  EXPECT_EQ(self->ppsCreateEmDelay, 100u);
  EXPECT_EQ(self->effectPrefferedTime(), 1u);
  EXPECT_EQ(morrak->loadParticleFx("PFX_SELF", false), self) << "and it is kept afterwards";

  // The order of loading decides where the ring is cut. PFX_A is asked for first, so building it
  // builds PFX_B, whose request for PFX_A meets a name still under construction and gets null.
  // PFX_B stays in the table in that shortened form, and the later load returns the same object.
  const ParticleFx* a = morrak->loadParticleFx("PFX_A", false);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->ppsCreateEm, nullptr);
  const ParticleFx* b = morrak->loadParticleFx("PFX_B", false);
  EXPECT_EQ(a->ppsCreateEm, b);
  EXPECT_EQ(b->ppsCreateEm, nullptr) << "the ring ends at the first name again";
  // PFX_B alone lasts the minimum of 1 ms and starts after 10 ms, so 10 + 1 = 11. The delay of 20
  // on PFX_B does not count, because its own link is null.
  EXPECT_EQ(a->effectPrefferedTime(), 11u);
}

}  // namespace
