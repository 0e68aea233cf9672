/*
 * Checks the timed effects that GlobalEffects keeps in four lists: slowed time, screen blends,
 * view morphs and quakes. A test builds a fresh world where it needs one, starts effects by name
 * with text parameters, moves the world clock by hand, then looks at the lists or at what
 * scaleTime, morph, shake and scrBlend produce. An effect ends with its handle or its end time, so
 * handles stay in named locals even where nothing reads them. The end is judged by the world
 * clock, which has to be set before the call under test.
 */
#include <game/globaleffects.h>
#include <game_kit/logcapture.h>
#include <world/objects/globalfx.h>
#include <world/world.h>

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using Mode = Vantor::Log::Mode;

namespace {

// The largest 64-bit value stands for "no end". An effect started with length 0 carries it in both
// timeUntil and timeLen.
constexpr uint64_t kForever = uint64_t(-1);

// The world must be declared before fx: members are initialised in declaration order, and fx binds
// to an object the world hands out.
struct Fx {
  World world{"FX.ZEN"};
  GlobalEffects& fx = *world.globalFx();

  // The caller has to keep the returned handle, since destroying it stops the effect. The
  // arguments come by value, so the pointer passed on stays valid for the whole call.
  GlobalFx start(std::string_view name, uint64_t len, std::vector<std::string> args) {
    return fx.startEffect(name, len, args.data(), args.size());
  }
};

TEST(GlobalEffects, NamesStartTheirKindAndTimes) {
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    bool made;
  } const cases[] = {
      {"time.slw", {"0.5"}, true},        {"screenblend.scx", {}, true},
      {"morph.fov", {"1"}, true},         {"earthquake.eqk", {"1", "2", "3"}, true},
      {"earthquake.eqk", {"1", "2"}, false}, {"TIME.SLW", {"0.5"}, false},
      {"time.slw ", {"0.5"}, false},      {"", {}, false},
  };
  // A fresh world per row keeps the count below free of effects from earlier rows.
  for (const Case& c : cases) {
    Fx f;
    f.world.setTickCount(700);
    GlobalFx h = f.start(c.name, 300, c.args);
    EXPECT_EQ(!h.isEmpty(), c.made) << c.name;
    // Adding up all four lists shows that a good name makes exactly one effect, and that a wrong
    // case, a trailing blank or too few quake arguments make none.
    const size_t total = f.fx.slowTimeEffects().size() + f.fx.screenBlends().size() + f.fx.morphs().size() +
                         f.fx.quakes().size();
    EXPECT_EQ(total, c.made ? 1u : 0u) << c.name;
    if (!c.made) continue;
    EXPECT_EQ(h.effect()->timeStart, 700u);
    EXPECT_EQ(h.effect()->timeUntil, 1000u);
    EXPECT_EQ(h.effect()->timeLen, 300u);
  }

  Fx f;
  f.world.setTickCount(50);
  // Length 0 is not added to the clock: 50 + 0 would give an effect that is over at once.
  GlobalFx endless = f.start("morph.fov", 0, {"1"});
  EXPECT_EQ(endless.effect()->timeUntil, kForever);
  EXPECT_EQ(endless.effect()->timeLen, kForever);
  EXPECT_EQ(endless.effect()->timeStart, 50u);
  f.world.setTickCount(1'000'000'000);
  f.fx.tick(16);
  EXPECT_EQ(f.fx.morphs().size(), 1u) << "an unlimited effect lives until it is stopped";
}

TEST(GlobalEffects, TickDropsEffectsPastTheirEndAndStopped) {
  Fx f;
  // Three lengths, one list: the ends are 100, 200 and never, and the amplitudes 1, 2 and 3 tell
  // the effects apart after some are removed.
  GlobalFx a = f.start("morph.fov", 100, {"1"});
  GlobalFx b = f.start("morph.fov", 200, {"2"});
  GlobalFx c = f.start("morph.fov", 0, {"3"});
  f.world.setTickCount(100);
  // Passing 0 shows that expiry depends on the world clock and not on the step. At 100 the first
  // effect stays because its end is not yet below the clock; at 101 it goes.
  f.fx.tick(0);
  EXPECT_EQ(f.fx.morphs().size(), 3u) << "timeUntil equal to the clock stays one more tick";
  f.world.setTickCount(101);
  f.fx.tick(0);
  ASSERT_EQ(f.fx.morphs().size(), 2u);
  EXPECT_EQ(f.fx.morphs()[0]->amplitude, 2) << "the rest keep their order";
  EXPECT_EQ(f.fx.morphs()[1]->amplitude, 3);
  {
    // Moving the handle into a local that dies at the brace stops the third effect, although its
    // end time would never come.
    GlobalFx dropped = std::move(c);
  }
  f.fx.tick(0);
  ASSERT_EQ(f.fx.morphs().size(), 1u) << "a dropped handle stops its effect";
  EXPECT_EQ(f.fx.morphs()[0]->amplitude, 2);
}

TEST(GlobalEffects, StopEffectEndsTheWholeKind) {
  Fx f;
  GlobalFx a = f.start("morph.fov", 0, {"1"});
  GlobalFx b = f.start("morph.fov", 0, {"2"});
  GlobalFx s = f.start("time.slw", 0, {"0.5"});
  f.fx.stopEffect("morph.FOV");
  EXPECT_EQ(f.fx.morphs().size(), 2u) << "names compare with case";
  // No tick is needed here, and the handles a and b are still held: stopping by name empties the
  // list directly and leaves other kinds alone.
  f.fx.stopEffect("morph.fov");
  EXPECT_TRUE(f.fx.morphs().empty());
  EXPECT_EQ(f.fx.slowTimeEffects().size(), 1u);
}

TEST(GlobalEffects, ParametersAndTheirErrors) {
  // A bad parameter is reported by its index but does not prevent the effect, so each row expects
  // a handle as well as the exact errors in order. An empty text is an error for the time factor,
  // yet passes silently as the blend's parameter 3.
  struct Case {
    std::string_view name;
    std::vector<std::string> args;
    std::vector<std::string> errors;
  } const cases[] = {
      {"time.slw", {"  0.25x", "abc"}, {"invalid time.slw parameter [1]: \"abc\""}},
      {"time.slw", {""}, {"invalid time.slw parameter [0]: \"\""}},
      {"time.slw", {"0"}, {"invalid time.slw parameter [0]: \"0\""}},
      {"time.slw", {"-2"}, {"invalid time.slw parameter [0]: \"-2\""}},
      {"time.slw", {"nan"}, {"invalid time.slw parameter [0]: \"nan\""}},
      {"time.slw", {"inf"}, {"invalid time.slw parameter [0]: \"inf\""}},
      {"screenblend.scx",
       {"x", "1", "y", "", "z"},
       {"invalid screenblend.scx parameter [0]: \"x\"", "invalid screenblend.scx parameter [2]: \"y\"",
        "invalid screen-blend parameter [4]: \"z\""}},
      {"morph.fov", {"1", "q"}, {"invalid morph.fov parameter [1]: \"q\""}},
      {"earthquake.eqk", {"w", "2", "1 2 3"}, {"invalid earthquake.eqk parameter [0]: \"w\""}},
  };
  for (const Case& c : cases) {
    Fx f;
    game_kit::LogCapture log;
    GlobalFx h = f.start(c.name, 10, c.args);
    EXPECT_FALSE(h.isEmpty()) << c.name;
    std::vector<std::string> errors;
    // Only error lines are compared, so other log output cannot break a row.
    for (const auto& l : log.lines())
      if (l.mode == Mode::Error) errors.push_back(l.text);
    EXPECT_EQ(errors, c.errors) << c.name << " " << (c.args.empty() ? "" : c.args[0]);
  }

  Fx f;
  GlobalFx slow = f.start("time.slw", 0, {"  0.25x"});
  // The factor is kept as a fraction over 1000: 0.25 becomes 250 / 1000, and the trailing x is
  // ignored.
  EXPECT_EQ(f.fx.slowTimeEffects()[0]->mul, 250u) << "leading blanks and the numeric prefix";
  EXPECT_EQ(f.fx.slowTimeEffects()[0]->div, 1000u);
  GlobalFx bad = f.start("time.slw", 0, {"-2"});
  EXPECT_EQ(f.fx.slowTimeEffects()[1]->mul, 1000u) << "a bad factor keeps the default 1";
  // 0.0001 * 1000 is 0.1, which would cut down to 0 and freeze the game clock, so the multiplier
  // is held at 1 or more.
  GlobalFx tiny = f.start("time.slw", 0, {"0.0001"});
  EXPECT_EQ(f.fx.slowTimeEffects()[2]->mul, 1u) << "a tiny factor still lets time run";

  // The loop time is given in seconds and stored in milliseconds, 1.5 to 1500. The empty fourth
  // text names no picture, so there are no frames, but the rate after it is still read.
  GlobalFx blend = f.start("screenblend.scx", 0, {"1.5", "255 0 0", "2", "", "7"});
  const auto& sb = *f.fx.screenBlends()[0];
  EXPECT_EQ(sb.timeLoop, 1500u);
  EXPECT_EQ(sb.cl, (Vantor::Color(1, 0, 0, 0)));
  EXPECT_EQ(sb.inout, 2);
  EXPECT_EQ(sb.fps, 7u);
  EXPECT_TRUE(sb.frames.empty());
  GlobalFx plain = f.start("screenblend.scx", 0, {});
  EXPECT_EQ(f.fx.screenBlends()[1]->cl, (Vantor::Color(1, 1, 1, 1)));
  EXPECT_EQ(f.fx.screenBlends()[1]->fps, 1u);

  // Four numbers are taken in order; a fifth is accepted and leaves them as they are.
  GlobalFx morph = f.start("morph.fov", 0, {"1", "2", "3", "4", "5"});
  const auto& m  = *f.fx.morphs()[0];
  EXPECT_EQ((std::vector<float>{m.amplitude, m.speed, m.baseX, m.baseY}), (std::vector<float>{1, 2, 3, 4}));

  // Here too the loop time goes from seconds to milliseconds, 0.5 to 500, while the third text is
  // parsed as a vector.
  GlobalFx quake = f.start("earthquake.eqk", 0, {"3", "0.5", "10 20 30"});
  const auto& q  = *f.fx.quakes()[0];
  EXPECT_EQ(q.first, 3);
  EXPECT_EQ(q.timeLoop, 500u);
  EXPECT_EQ(q.off, (Vantor::Vec3{10, 20, 30}));
}

TEST(GlobalEffects, ColourAndVectorTexts) {
  // How many numbers could be read decides the result. A single one fills all channels with alpha
  // 1, so "128" is an opaque grey; from two on, missing channels are 0, alpha included, so "255 0
  // 0" has alpha 0. Reading ends at the first text that is no number, which makes "  10 x 20" the
  // same as "10".
  struct Case {
    std::string_view text;
    Vantor::Color color;
    Vantor::Vec3 vec;
  } const cases[] = {
      {"128", {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}, {128, 128, 128}},
      {"255 0 0", {1, 0, 0, 0}, {255, 0, 0}},
      {"", {0, 0, 0, 1}, {0, 0, 0}},
      {"51 102 153 255", {0.2f, 0.4f, 0.6f, 1}, {51, 102, 153}},
      {"  10 x 20", {10 / 255.f, 10 / 255.f, 10 / 255.f, 1}, {10, 10, 10}},  // the second read stops at x
      {"10 20 x", {10 / 255.f, 20 / 255.f, 0, 0}, {10, 20, 0}},
      {"1 2", {1 / 255.f, 2 / 255.f, 0, 0}, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    const Vantor::Color got = GlobalEffects::parseColor(c.text);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got.data()[i], c.color.data()[i]) << '"' << c.text << '"' << i;
    EXPECT_EQ(GlobalEffects::parseVec3(c.text), c.vec) << '"' << c.text << '"';
  }
}

TEST(GlobalEffects, SlowTimeCarriesTheRemainder) {
  Fx f;
  GlobalFx half = f.start("time.slw", 0, {"0.5"});
  std::vector<uint64_t> steps;
  // Half of 33 is 16.5. The first step gives 16 and keeps 500 / 1000; the second computes 16500 +
  // 500 = 17000 and gives 17, so no time is lost over many frames.
  for (int i = 0; i < 4; ++i) {
    uint64_t dt = 33;
    f.fx.scaleTime(dt);
    steps.push_back(dt);
  }
  EXPECT_EQ(steps, (std::vector<uint64_t>{16, 17, 16, 17}));

  // The first effect is still running, so the factors multiply: 3300 ms become 825. Dropping the
  // fractions would give 8 per step, 800 in all, well outside the tolerance.
  GlobalFx again = f.start("time.slw", 0, {"0.5"});
  uint64_t total = 0;
  for (int i = 0; i < 100; ++i) {
    uint64_t dt = 33;
    f.fx.scaleTime(dt);
    total += dt;
  }
  EXPECT_NEAR(double(total), 3300 / 4.0, 1.0) << "two effects give a quarter";
}

TEST(GlobalEffects, MorphPulsesTheFirstTwoColumns) {
  Fx f;
  GlobalFx m = f.start("morph.fov", 0, {"2"});
  for (uint64_t t : {0ull, 1250ull, 2500ull, 3333ull, 7000ull}) {
    f.world.setTickCount(t);
    // The matrix starts as identity in each pass because morph scales what it is given; reusing it
    // would pile up the factors.
    Vantor::Matrix4x4 proj = Vantor::Matrix4x4::mkIdentity();
    f.fx.morph(proj);
    const double A = 2 * 0.075, pi = std::acos(-1.0);
    // Two sine waves drive the pulse, with periods of 5000 and 9000 ms, each shifted by half a
    // period so that it is 0 at time 0. At 1250 the fast one is sin(pi * 0.5) = 1.
    const double a = std::sin(pi * (2.0 * double((t + 2500) % 5000) / 5000 - 1));
    const double b = std::sin(pi * (2.0 * double((t + 4500) % 9000) / 9000 - 1));
    // The fast wave has opposite signs in the two columns, so one widens while the other narrows;
    // the slow wave scales both alike.
    EXPECT_NEAR(proj.at(0, 0), (1 + A * a) * (1 + A * b), 1e-5) << t;
    EXPECT_NEAR(proj.at(1, 1), (1 - A * a) * (1 + A * b), 1e-5) << t;
    EXPECT_EQ(proj.at(2, 2), 1) << t;
  }
  f.world.setTickCount(1250);
  Vantor::Matrix4x4 proj = Vantor::Matrix4x4::mkIdentity();
  f.fx.morph(proj);
  EXPECT_NEAR(proj.at(0, 0), 1.15 * (1 + 0.15 * std::sin(std::acos(-1.0) * (2.0 * 5750 / 9000 - 1))), 1e-5)
      << "a quarter period into the 5000 ms wave the first column is widest";
}

TEST(GlobalEffects, QuakeShakesAtMostEveryTenMilliseconds) {
  Fx f;
  GlobalFx q = f.start("earthquake.eqk", 0, {"0", "0", "100 0 50"});
  // A fixed seed repeats the same std::rand sequence, which the lower bound of 60 further down
  // relies on.
  std::srand(7);
  Vantor::Vec3 out;
  f.world.setTickCount(10);
  f.fx.shake(out);
  EXPECT_EQ(out, (Vantor::Vec3{})) << "tLast + 10 >= t skips the quake";
  f.world.setTickCount(11);
  f.fx.shake(out);
  // The limit is the given offset times the strength: 100 * 0.625 = 62.5 for x and 50 * 0.625 =
  // 31.25 for z, while a 0 in y stays 0.
  EXPECT_LE(std::abs(out.x), 62.5f);
  EXPECT_EQ(out.y, 0);
  EXPECT_LE(std::abs(out.z), 31.25f);
  EXPECT_EQ(out, f.fx.quakes()[0]->last);
  Vantor::Vec3 second;
  // The last shake was at 11, and 11 + 10 >= 21 still holds, so this call is skipped.
  f.world.setTickCount(21);
  f.fx.shake(second);
  EXPECT_EQ(second, (Vantor::Vec3{})) << "no new offset within 10 ms";

  // Without a loop the strength is 0.625: the largest offsets stay within it and come near it.
  float largest = 0;
  // A step of 11 is the smallest that gets past the 10 ms limit every time, so each pass draws a
  // new offset.
  for (uint64_t t = 100; t < 20000; t += 11) {
    f.world.setTickCount(t);
    Vantor::Vec3 o;
    f.fx.shake(o);
    largest = std::max(largest, std::abs(o.x));
  }
  EXPECT_LE(largest, 62.5f);
  EXPECT_GT(largest, 60.f);

  // Both quakes are due at 40000. Since x comes out as 0, the later quake replaces the offset of
  // the first instead of adding to it.
  GlobalFx later = f.start("earthquake.eqk", 0, {"0", "0", "0 7 0"});
  f.world.setTickCount(40000);
  Vantor::Vec3 o;
  f.fx.shake(o);
  EXPECT_EQ(o.x, 0) << "the last quake that produced an offset wins";
}

TEST(GlobalEffects, BlendFadesAndPicksFrames) {
  // The blend is filled by hand and needs no world, as blendFade and blendFrame work only on the
  // blend and the time passed in.
  GlobalEffects::ScreenBlend b;
  b.inout     = 2;
  b.timeStart = 1000;
  b.timeUntil = 11000;
  struct Fade {
    uint64_t now;
    float alpha;
  } const fades[] = {{1000, 0}, {2000, 0.5f}, {3000, 1}, {6000, 1}, {9000, 1}, {10000, 0.5f}, {11000, 0}, {12000, 0}};
  // With an inout of 2 seconds, alpha rises over the first 2000 ms and falls over the last 2000:
  // at 2000 it is 1000 / 2000 = 0.5, and at 10000 the remaining 1000 ms give 0.5 again.
  for (const Fade& c : fades) EXPECT_FLOAT_EQ(GlobalEffects::blendFade(b, c.now), c.alpha) << c.now;
  b.timeUntil = kForever;
  EXPECT_FLOAT_EQ(GlobalEffects::blendFade(b, 1'000'000), 1) << "an unlimited blend never fades out";
  // The end now lies before the clock. An unsigned 0 - 5000 would wrap to a huge remaining time,
  // so the end has to be compared before subtracting.
  b.timeUntil = 0;
  EXPECT_FLOAT_EQ(GlobalEffects::blendFade(b, 5000), 0) << "a stopped blend paints nothing";

  // Null frames are enough, since only their number matters for picking an index.
  b.frames.assign(8, nullptr);
  b.fps = 10;
  struct Frame {
    uint64_t now;
    size_t frame;
  } const frames[] = {{1000, 0}, {1099, 0}, {1100, 1}, {1700, 7}, {1800, 0}, {2950, 3}};
  // At 10 frames per second each frame lasts 100 ms and the sequence wraps: 2950 is 1950 ms in,
  // frame 19, and 19 % 8 = 3.
  for (const Frame& c : frames) EXPECT_EQ(GlobalEffects::blendFrame(b, c.now), c.frame) << c.now;
  // A rate of 0 has to give frame 0 rather than end in a division by zero.
  b.fps = 0;
  EXPECT_EQ(GlobalEffects::blendFrame(b, 5555), 0u);
}

TEST(GlobalEffects, ScreenBlendPaintsTheRectangle) {
  Fx f;
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  {
    // The inner block ends the painter before the recorded quads are read; keep that order.
    Vantor::PaintEvent e{dev, atlas, 100u, 50u};
    Vantor::Painter p{e, Vantor::Painter::Preserve};
    f.fx.scrBlend(p, Vantor::Rect(0, 0, 100, 50));
  }
  EXPECT_TRUE(dev.quads(100, 50).empty()) << "nothing without a blend";

  f.world.setTickCount(1000);
  // The fourth colour number is needed here: with only three the alpha would be 0. The fade takes
  // 2 seconds, so at clock 2000 the blend is 1000 / 2000 in, and its full alpha is halved.
  GlobalFx blend = f.start("screenblend.scx", 10000, {"0", "255 0 0 255", "2"});
  f.world.setTickCount(2000);
  vantor_kit::RecordingPaintDevice dev2;
  {
    Vantor::PaintEvent e{dev2, atlas, 100u, 50u};
    Vantor::Painter p{e, Vantor::Painter::Preserve};
    f.fx.scrBlend(p, Vantor::Rect(0, 0, 100, 50));
  }
  const auto quads = dev2.quads(100, 50);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].w, 100);
  EXPECT_EQ(quads[0].h, 50);
  EXPECT_FLOAT_EQ(quads[0].r, 1);
  EXPECT_FLOAT_EQ(quads[0].g, 0);
  EXPECT_FLOAT_EQ(quads[0].a, 0.5f) << "half way through the fade-in";
}

}  // namespace
