/*
 * Checks GpuTimer from recording to result. An encoder is given the timer, each debug marker opens
 * a labelled span, and spans() is read after the submitted work has been waited for. The fixture
 * tests run on the software GPU and fail on validation errors, while the plain tests cover a
 * backend without timestamps and the arithmetic that turns ticks into nanoseconds.
 */
#include <Vantor/gapi/vulkan/vtimestamppool.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>

#include <vantor_kit/fakebackend.h>
#include <vantor_kit/gpuenvironment.h>
#include <vantor_kit/vertex2d.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

// Durations vary from run to run, so the labels are compared on their own, in recording order.
std::vector<std::string> labelsOf(const std::vector<GpuTimer::Span>& spans) {
  std::vector<std::string> r;
  for (const auto& s : spans) r.push_back(s.label);
  return r;
}

// The timer on the software GPU, under validation: each marked stretch of a recording gets the GPU
// time of the work recorded in it, the end of the recording closing the last.
struct GpuTimerOnDevice : ::testing::Test {
  vantor_kit::GpuEnvironment env{0, false};

  void TearDown() override {
    // Shutting down first means that errors raised during the shutdown are counted too.
    env.shutdown();
    EXPECT_TRUE(env.validationErrors().empty()) << env.joinedErrors();
  }
};

TEST_F(GpuTimerOnDevice, EachMarkerTimesTheWorkUpToTheNext) {
  {
    Device dev(env.api());
    GpuTimer timer = dev.gpuTimer(8);
    ASSERT_FALSE(timer.isEmpty()) << "the software GPU has timestamps";
    constexpr int W = 512, H = 512;
    auto target = dev.attachment(TextureFormat::RGBA8, W, H, false);
    auto cover  = dev.vbo(vantor_kit::quad(Rect(0, 0, W, H), Size(W, H), {0.5f, 0.5f, 0.5f, 0.5f}));
    auto cmd    = dev.commandBuffer();
    // The second round reuses the timer and the command buffer; its different label shows that the
    // spans are fresh and not left over from the first.
    for (int round = 0; round < 2; ++round) {
      {
        auto enc = cmd.startEncoding(dev);
        enc.setTimer(timer);
        enc.setDebugMarker("nothing");
        enc.setFramebuffer({{target, Vec4(0, 0, 0, 1), Preserve}});
        enc.setDebugMarker(round == 0 ? "blend" : "again");
        enc.setPipeline(dev.builtin().empty().brushB);
        for (int i = 0; i < 200; ++i) enc.draw(cover, 0, cover.size());
        // Detaching the target before the next marker keeps this step in the blend span and leaves
        // "tail" empty.
        enc.setFramebuffer({});
        enc.setDebugMarker("tail");
        // Not read before the work has run.
        EXPECT_TRUE(timer.spans().empty());
      }
      dev.submit(cmd).wait();
      const auto& spans = timer.spans();
      ASSERT_EQ(labelsOf(spans), (std::vector<std::string>{"nothing", round == 0 ? "blend" : "again", "tail"}));
      // Two hundred full-target blends take the software GPU far longer than an empty stretch.
      EXPECT_GT(spans[1].nanoseconds, 0u);
      EXPECT_GT(spans[1].nanoseconds, spans[0].nanoseconds);
      EXPECT_GT(spans[1].nanoseconds, spans[2].nanoseconds);
      EXPECT_EQ(&timer.spans(), &spans) << "read once, the same spans after";
    }
  }
}

TEST_F(GpuTimerOnDevice, MarkersPastTheCapacityFallIntoTheLastCountedSpan) {
  {
    Device dev(env.api());
    // Two spans for four markers: "c" and "d" open none of their own, so the labels stay "a" and
    // "b".
    GpuTimer timer = dev.gpuTimer(2);
    ASSERT_FALSE(timer.isEmpty());
    auto cmd = dev.commandBuffer();
    {
      auto enc = cmd.startEncoding(dev);
      enc.setTimer(timer);
      for (const char* m : {"a", "b", "c", "d"}) enc.setDebugMarker(m);
    }
    dev.submit(cmd).wait();
    EXPECT_EQ(labelsOf(timer.spans()), (std::vector<std::string>{"a", "b"}));
  }
}

TEST_F(GpuTimerOnDevice, ARecordingWithoutMarkersHasNoSpans) {
  {
    Device dev(env.api());
    GpuTimer timer = dev.gpuTimer(4);
    // The encoder below is a temporary, so recording ends within its own statement: the timer is
    // attached but no marker is ever set.
    auto cmd       = dev.commandBuffer();
    { cmd.startEncoding(dev).setTimer(timer); }
    dev.submit(cmd).wait();
    EXPECT_TRUE(timer.spans().empty());
  }
}

TEST(GpuTimer, ADeviceWithoutAClockGivesAnEmptyTimerThatRecordsNothing) {
  vantor_kit::FakeBackend api;
  Device dev(api);
  GpuTimer timer = dev.gpuTimer(4);
  EXPECT_TRUE(timer.isEmpty());
  // Four spans were asked for, yet the capacity is zero; marking through such a timer must still
  // be harmless.
  EXPECT_EQ(timer.capacity(), 0u);
  auto cmd = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setTimer(timer);
    enc.setDebugMarker("pass");
  }
  EXPECT_TRUE(timer.spans().empty());
  EXPECT_TRUE(dev.gpuTimer(0).isEmpty());
}

// Ticks are cut to the low bits the queue counts, then scaled by the period in nanoseconds per
// tick. With 36 bits, 2^40 + 7 becomes 7, and 1000 ticks at 2.5 become 2500. The largest 64-bit
// value at period 1.0 must come back exact, although a double would round it up to 2^64, which no
// longer fits the result.
TEST(GpuTimer, TicksBecomeNanosecondsWithinTheBitsTheQueueCounts) {
  using Detail::VTimestampPool;
  struct Case {
    uint64_t ticks;
    uint32_t bits;
    double period;
    uint64_t ns;
  } cases[] = {
      {1000, 64, 1.0, 1000},
      {1000, 64, 2.5, 2500},
      {(uint64_t(1) << 40) + 7, 36, 1.0, 7},  // bits above the counted ones are undefined
      {~uint64_t(0), 64, 1.0, ~uint64_t(0)},
      {~uint64_t(0), 64, 2.0, ~uint64_t(0)},  // saturates rather than wrapping
      {(uint64_t(1) << 36) - 1, 36, 1.0, (uint64_t(1) << 36) - 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VTimestampPool::toNanoseconds(c.ticks, c.bits, c.period), c.ns) << c.ticks << " " << c.bits;
}

}  // namespace
