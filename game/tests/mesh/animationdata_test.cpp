/*
 * Prepares blocks of animation samples and events for playback and checks the result: root motion
 * drawn out of the samples, event frames turned into millisecond windows, and frame numbers
 * clamped to indices. The tests that need a block fill its fields by hand first, because
 * setupMoveTr works from the nodeIndex and samples already in place, and setupEvents from the
 * events plus the frame rate it is given. The last two tests cover frameClamp and saturateCast,
 * free functions that need no block.
 */
#include "animfixtures.h"

#include "graphics/mesh/animationdata.h"
#include "utils/saturate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using skarda::MdsEventType;
using Data = Animation::AnimData;

// The rotation is the same in each sample, so position is the only thing that can differ between
// them.
skarda::AnimationSample at(float x, float y = 0, float z = 0) {
  skarda::AnimationSample s;
  s.position = {x, y, z};
  s.rotation = {1, 0, 0, 0};
  return s;
}

TEST(AnimDataTest, NewBlockIsEmptyAt60Fps) {
  Data d;
  EXPECT_EQ(d.fpsRate, 60.f);
  EXPECT_EQ(d.numFrames, 0u);
  EXPECT_FALSE(d.hasMoveTr);
  EXPECT_EQ(d.translate, Vantor::Vec3());
  Animation::MdsParticleEffect p;
  EXPECT_FALSE(p.pfxStop);
}

TEST(AnimDataTest, RootMotionOverFramesOfTwoSlots) {
  Data d;
  d.nodeIndex = {0, 7};
  // Three frames, the root first in each; the second slot is far away and must not count.
  d.samples = {at(5, 1, 2), at(900), at(6, 1, 2), at(900), at(9, 3, 2), at(900)};
  // Six samples over two slots make three frames, with the root at indices 0, 2 and 4. Track
  // entries are relative to the first frame, and moveTr is last minus first: (9, 3, 2) - (5, 1, 2)
  // = (4, 2, 0).
  d.setupMoveTr();
  EXPECT_EQ(d.translate, Vantor::Vec3(5, 1, 2));
  EXPECT_EQ(d.moveTr, Vantor::Vec3(4, 2, 0));
  ASSERT_EQ(d.tr.size(), 2u);
  EXPECT_EQ(d.tr[0], Vantor::Vec3(0, 0, 0));
  EXPECT_EQ(d.tr[1], Vantor::Vec3(1, 0, 0));
  EXPECT_TRUE(d.hasMoveTr);
}

// A track needs node 0 in the first slot and at least two whole frames. The last two rows still
// set translate from the first sample: two samples over three slots make no whole frame, over two
// slots just one.
TEST(AnimDataTest, NoRootMotionCases) {
  struct Case {
    const char* what;
    std::vector<uint32_t> nodes;
    std::vector<skarda::AnimationSample> samples;
    Vantor::Vec3 translate;
  };
  const Case cases[] = {
      {"first slot is not the root", {3, 0}, {at(5), at(1), at(8), at(1)}, {}},
      {"no node slots", {}, {at(5)}, {}},
      {"fewer samples than slots", {0, 1, 2}, {at(5), at(6)}, {5, 0, 0}},
      {"one frame of samples", {0, 1}, {at(5), at(6)}, {5, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Data d;
    d.nodeIndex = c.nodes;
    d.samples   = c.samples;
    d.setupMoveTr();
    EXPECT_TRUE(d.tr.empty());
    EXPECT_EQ(d.moveTr, Vantor::Vec3());
    EXPECT_FALSE(d.hasMoveTr);
    EXPECT_EQ(d.translate, c.translate);
  }
}

// The threshold applies to the size of each axis, not to the vector's length: 0.39 on all three
// axes is about 0.68 long and still counts as no movement. Exactly 0.4 counts, and so does NaN, so
// turning the comparison round would change the NaN row.
TEST(AnimDataTest, MoveThresholdIsPointFour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    skarda::AnimationSample moved;
    bool hasMoveTr;
  };
  const Case cases[] = {
      {at(0.39f, 0.39f, 0.39f), false},
      {at(-0.39f, -0.39f, -0.39f), false},
      {at(0.4f), true},
      {at(0, 0, -0.4f), true},
      {at(0, nan, 0), true},
  };
  for (const auto& c : cases) {
    Data d;
    d.nodeIndex = {0};
    // The track keeps frames 0 to 2; the last frame only counts into moveTr.
    d.samples = {at(0), c.moved, at(0), at(50)};
    // The moved sample sits mid-track and the track returns to zero after it, so checking only the
    // final entry would miss it. The 50 in moveTr does not make hasMoveTr true either.
    d.setupMoveTr();
    EXPECT_EQ(d.hasMoveTr, c.hasMoveTr)
        << c.moved.position.x << " " << c.moved.position.y << " " << c.moved.position.z;
  }
}

TEST(AnimDataTest, HitEndFramesBecomeMilliseconds) {
  Data d;
  d.events = {animfix::tag(MdsEventType::HIT_END, 0, {10, 20}),
              animfix::tag(MdsEventType::PARRY_FRAME, 0, {5, 15}),
              animfix::tag(MdsEventType::COMBO_WINDOW, 0, {1, 2, 3, 4})};
  // At 25 fps a frame lasts 1000 / 25 = 40 ms, so hit end frame 10 becomes 400.
  d.setupEvents(25);
  EXPECT_EQ(d.defHitEnd, (std::vector<uint64_t>{400, 800}));
  EXPECT_EQ(d.defParFrame, (std::vector<uint64_t>{200, 600}));
  EXPECT_EQ(d.defWindow, (std::vector<uint64_t>{40, 80, 120, 160}));

  // The last event of a kind wins, and a second call changes nothing.
  d.events.push_back(animfix::tag(MdsEventType::HIT_END, 0, {50}));
  d.setupEvents(25);
  d.setupEvents(25);
  EXPECT_EQ(d.defHitEnd, (std::vector<uint64_t>{2000}));
}

// Only the OPTIMAL_FRAME events whose first frame equals the smallest one survive. Here that is
// 12, so {12} and {12, 40} stay while {30} and {50} go.
TEST(AnimDataTest, OptimalFramesKeepOnlyTheEarliest) {
  Data d;
  d.events = {animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {12}),
              animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {30}), animfix::tag(MdsEventType::ITEM_CREATE, 4),
              animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {12, 40}),
              animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {50})};
  d.setupEvents(25);
  int kept = 0, items = 0;
  for (const auto& e : d.events) {
    if (e.type == MdsEventType::OPTIMAL_FRAME) {
      ++kept;
      EXPECT_EQ(e.frames[0], 12);
    }
    if (e.type == MdsEventType::ITEM_CREATE) ++items;
  }
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(items, 1);
  // setupEvents edits the list in place, so a second pass over its own result must remove nothing
  // more.
  const auto once = d.events;
  d.setupEvents(25);
  EXPECT_EQ(d.events, once);
}

// An event with no frames has no first frame to compare, so it neither sets the minimum nor gets
// removed.
TEST(AnimDataTest, OptimalFrameWithoutFramesTakesNoPart) {
  Data d;
  d.events = {animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {}),
              animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {30}),
              animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {20})};
  d.setupEvents(25);
  ASSERT_EQ(d.events.size(), 2u);
  EXPECT_TRUE(d.events[0].frames.empty());
  EXPECT_EQ(d.events[1].frames, std::vector<int32_t>{20});
}

// An unusable rate skips the pruning of OPTIMAL_FRAME events as well as the windows, so all three
// events stay.
TEST(AnimDataTest, NoWindowsWithoutAPositiveRate) {
  for (float fps : {0.f, -25.f, std::numeric_limits<float>::quiet_NaN()}) {
    Data d;
    d.events = {animfix::tag(MdsEventType::HIT_END, 0, {10}),
                animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {1}),
                animfix::tag(MdsEventType::OPTIMAL_FRAME, 0, {2})};
    d.setupEvents(fps);
    EXPECT_TRUE(d.defHitEnd.empty()) << fps;
    EXPECT_EQ(d.events.size(), 3u) << fps;
  }
  // A rate too small for the frame numbers saturates instead of overflowing.
  Data d;
  d.events = {animfix::tag(MdsEventType::HIT_END, 0, {10, -10})};
  // 10 * 1000 / 1e-30 is about 1e34, far beyond 64 bits; the negative frame ends at 0.
  d.setupEvents(1e-30f);
  EXPECT_EQ(d.defHitEnd, (std::vector<uint64_t>{UINT64_MAX, 0}));
}

TEST(AnimDataTest, FrameClamp) {
  struct Case {
    int32_t frame;
    uint32_t first, numFrames, last;
    uint64_t index;
  };
  // The result counts from first, after the frame is held between first and last: 25 gives 25 - 10
  // = 15, and 31 gives 30 - 10 = 20.
  const Case cases[] = {
      {5, 10, 21, 30, 0},
      {10, 10, 21, 30, 0},
      {25, 10, 21, 30, 15},
      {31, 10, 21, 30, 20},
      {40, 0, 50, 30, 30},
      {30, 0, 50, 30, 30},
      {-1, 0, 50, 30, 0},
      // A negative first frame is a signed number, not four billion.
      {-3, uint32_t(-5), 50, 30, 2},
      // first + numFrames does not wrap in 32 bits.
      {INT32_MAX, 0x7ffffff0u, 0xffffffffu, 0x7fffffffu, 15},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frameClamp(c.frame, c.first, c.numFrames, c.last), c.index)
        << c.frame << " in " << c.first << "+" << c.numFrames << " last " << c.last;
}

// Fractions are cut toward zero, NaN gives 0, and values out of range give the nearest limit. A
// plain cast of such a value would be undefined behaviour.
TEST(SaturateTest, FloatToInteger) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturateCast<uint64_t>(1234.9f), 1234u);
  EXPECT_EQ(saturateCast<uint64_t>(-0.5f), 0u);
  EXPECT_EQ(saturateCast<uint64_t>(nan), 0u);
  EXPECT_EQ(saturateCast<uint64_t>(1e30f), UINT64_MAX);
  EXPECT_EQ(saturateCast<uint64_t>(inf), UINT64_MAX);
  // As a float this literal rounds up to 2^64, one past the largest value, so a bound check has to
  // treat equality as overflow.
  EXPECT_EQ(saturateCast<uint64_t>(18446744073709551615.f), UINT64_MAX);
  EXPECT_EQ(saturateCast<int64_t>(-inf), INT64_MIN);
  EXPECT_EQ(saturateCast<int64_t>(-7.9f), -7);
  EXPECT_EQ(saturateCast<int32_t>(2147483647.f), INT32_MAX);
  EXPECT_EQ(saturateCast<int32_t>(-2147483648.f), INT32_MIN);
  EXPECT_EQ(saturateCast<uint8_t>(255.5f), 255);
  EXPECT_EQ(saturateCast<uint8_t>(254.9f), 254);
  EXPECT_EQ(saturateCast<int16_t>(nan), 0);
}

}  // namespace
