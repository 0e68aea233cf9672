#include "countingnew.h"

#include <Vantor/sound/alcontextscope.h>
#include <Vantor/sound/alextensions.h>
#include <Vantor/sound/alstream.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffectimpl.h>
#include <Vantor/sound/soundproducer.h>
#include <Vantor/system/environment.h>
#include <vantor_kit/openallibrary.h>

#include <AL/al.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace Vantor {

struct SoundDeviceAccess {
  static void* context(const SoundDevice& d) { return d.context(); }
  static const Detail::AlExtensions& extensions(const SoundDevice& d) { return d.extensions(); }
};

struct SoundEffectAccess {
  using Impl = SoundEffect::Impl;
};

}  // namespace Vantor

using namespace Vantor;

namespace {

struct Trivial : SoundProducer {
  Trivial() : SoundProducer(44100, 2) {}
  size_t calls = 0;
  void renderSound(int16_t* out, size_t count) override {
    std::memset(out, 0, count * 4);
    ++calls;
  }
};

}  // namespace

// The feeder refills streams every few milliseconds for as long as the game runs: a refill, with the
// producer call through the effect's callback, must not touch the heap.
TEST(SoundFeederRefill, AllocatesNothing) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll on this machine: the sound layer opens no device to feed";
  Environment::setDefault("ALSOFT_DRIVERS", "null");
  SoundDevice dev;
  Detail::AlContextScope scope(SoundDeviceAccess::context(dev));
  const Detail::AlExtensions& ext = SoundDeviceAccess::extensions(dev);
  ASSERT_EQ(ext.bufferCallback, nullptr) << "this library calls back itself; there is no feeder to test";

  SoundEffectAccess::Impl effect;
  auto producer   = std::make_unique<Trivial>();
  Trivial& counts = *producer;
  effect.producer = std::move(producer);
  Detail::AlStream stream(ext, AL_FORMAT_STEREO16, 44100, 2, &SoundEffectAccess::Impl::bufferCallback,
                          &effect);
  stream.play();

  size_t allocations = 0;
  for (int i = 0; i < 60; ++i) {
    {
      std::lock_guard<std::mutex> lock(stream.guard);
      const size_t before = allocationCount();
      stream.refill();
      allocations += allocationCount() - before;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The queue was filled and then refilled as the mixer played it, so the measured path ran.
  EXPECT_GT(counts.calls, Detail::AlStream::queueLength + 4);
  EXPECT_EQ(allocations, 0u);
}
