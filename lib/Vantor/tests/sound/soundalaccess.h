#pragma once

#include <Vantor/sound/alcontextscope.h>
#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundeffectimpl.h>
#include <vantor_kit/openalentry.h>
#include <vantor_kit/openallibrary.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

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

// Windows loads OpenAL32.dll at run time, and the tests that open a device skip on a machine
// without one (Wine brings none).
inline bool noOpenAl() {
  return !vantor_kit::openAlLibraryPresent();
}
inline constexpr const char* kNoOpenAl = "no OpenAL32.dll on this machine: the sound layer opens no device";

// OpenAL's own calls that the tests make to look into a context, reached as the sound layer reaches
// the library (vantor_kit::openAlEntry): by name they would tie the Windows test program to an
// OpenAL32.dll. al::getSourcei stands for alGetSourcei, alc::getThreadContext for
// alcGetThreadContext, and so on.
namespace al {
inline ALint getInteger(ALenum param) {
  return vantor_kit::openAlEntry<LPALGETINTEGER>("alGetInteger")(param);
}
inline void getListenerf(ALenum param, ALfloat* value) {
  vantor_kit::openAlEntry<LPALGETLISTENERF>("alGetListenerf")(param, value);
}
inline void getListener3f(ALenum param, ALfloat* x, ALfloat* y, ALfloat* z) {
  vantor_kit::openAlEntry<LPALGETLISTENER3F>("alGetListener3f")(param, x, y, z);
}
inline void getListenerfv(ALenum param, ALfloat* values) {
  vantor_kit::openAlEntry<LPALGETLISTENERFV>("alGetListenerfv")(param, values);
}
inline void getSourcei(ALuint source, ALenum param, ALint* value) {
  vantor_kit::openAlEntry<LPALGETSOURCEI>("alGetSourcei")(source, param, value);
}
inline void getSourcef(ALuint source, ALenum param, ALfloat* value) {
  vantor_kit::openAlEntry<LPALGETSOURCEF>("alGetSourcef")(source, param, value);
}
inline void getBufferi(ALuint buffer, ALenum param, ALint* value) {
  vantor_kit::openAlEntry<LPALGETBUFFERI>("alGetBufferi")(buffer, param, value);
}
inline ALboolean isSource(ALuint source) {
  return vantor_kit::openAlEntry<LPALISSOURCE>("alIsSource")(source);
}
}  // namespace al

namespace alc {
inline ALCdevice* getContextsDevice(ALCcontext* context) {
  return vantor_kit::openAlEntry<LPALCGETCONTEXTSDEVICE>("alcGetContextsDevice")(context);
}
inline ALCcontext* getCurrentContext() {
  return vantor_kit::openAlEntry<LPALCGETCURRENTCONTEXT>("alcGetCurrentContext")();
}
inline ALCcontext* getThreadContext() {
  return vantor_kit::openAlEntry<PFNALCGETTHREADCONTEXTPROC>("alcGetThreadContext")();
}
inline ALCboolean setThreadContext(ALCcontext* context) {
  return vantor_kit::openAlEntry<PFNALCSETTHREADCONTEXTPROC>("alcSetThreadContext")(context);
}
}  // namespace alc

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
