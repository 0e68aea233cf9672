#pragma once

#include <Vantor/sound/alcontextscope.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundeffectimpl.h>

#include <AL/al.h>

#include <chrono>
#include <functional>
#include <thread>

namespace Vantor {

struct SoundDeviceAccess {
  static void* context(const SoundDevice& d) { return d.context(); }
  static std::vector<SoundDevice::Props> parse(const char* list) {
    return SoundDevice::parseDeviceList(list);
  }
};

struct SoundEffectAccess {
  static ALuint source(const SoundEffect& e) { return e.impl ? e.impl->source : 0; }
  static ALuint buffer(const SoundEffect& e) { return e.impl ? e.impl->stream : 0; }
  static bool hasImpl(const SoundEffect& e) { return e.impl != nullptr; }
  static int callback(SoundEffect& e, void* out, int numbytes) {
    return SoundEffect::Impl::bufferCallback(e.impl.get(), out, numbytes);
  }
};

}  // namespace Vantor

namespace SoundTests {

// Runs fn with the device's context as this thread's context.
template <class Fn>
auto onContext(const Vantor::SoundDevice& dev, Fn fn) {
  Vantor::Detail::AlContextScope scope(Vantor::SoundDeviceAccess::context(dev));
  return fn();
}

// Polls until the condition holds, for at most `limit`; the real-time null output needs a moment.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace SoundTests
