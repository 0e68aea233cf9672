#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <string>

namespace Vantor::Detail {

// The OpenAL entry points the sound layer calls, reached through this table rather than by name.
// Linux links the library and the table holds the addresses of its functions (openal_posix.cpp).
// Windows has no OpenAL of ours: the player's OpenAL32.dll, beside the program or on the system as
// games of that era expect, is loaded at run time (openal_win32.cpp), and a machine without one
// plays silently, the same as one without an output.
struct OpenAl final {
  LPALGETERROR alGetError                         = nullptr;
  LPALISEXTENSIONPRESENT alIsExtensionPresent     = nullptr;
  LPALGETPROCADDRESS alGetProcAddress             = nullptr;
  LPALDISTANCEMODEL alDistanceModel               = nullptr;
  LPALDISABLE alDisable                           = nullptr;
  LPALLISTENERF alListenerf                       = nullptr;
  LPALLISTENER3F alListener3f                     = nullptr;
  LPALLISTENERFV alListenerfv                     = nullptr;
  LPALGENBUFFERS alGenBuffers                     = nullptr;
  LPALDELETEBUFFERS alDeleteBuffers               = nullptr;
  LPALBUFFERDATA alBufferData                     = nullptr;
  LPALGENSOURCES alGenSources                     = nullptr;
  LPALDELETESOURCES alDeleteSources               = nullptr;
  LPALSOURCEI alSourcei                           = nullptr;
  LPALSOURCEF alSourcef                           = nullptr;
  LPALSOURCE3F alSource3f                         = nullptr;
  LPALGETSOURCEI alGetSourcei                     = nullptr;
  LPALGETSOURCEF alGetSourcef                     = nullptr;
  LPALGETSOURCE3F alGetSource3f                   = nullptr;
  LPALSOURCEPLAY alSourcePlay                     = nullptr;
  LPALSOURCEPAUSE alSourcePause                   = nullptr;
  LPALSOURCEQUEUEBUFFERS alSourceQueueBuffers     = nullptr;
  LPALSOURCEUNQUEUEBUFFERS alSourceUnqueueBuffers = nullptr;

  LPALCOPENDEVICE alcOpenDevice                 = nullptr;
  LPALCCLOSEDEVICE alcCloseDevice               = nullptr;
  LPALCCREATECONTEXT alcCreateContext           = nullptr;
  LPALCDESTROYCONTEXT alcDestroyContext         = nullptr;
  LPALCPROCESSCONTEXT alcProcessContext         = nullptr;
  LPALCSUSPENDCONTEXT alcSuspendContext         = nullptr;
  LPALCGETSTRING alcGetString                   = nullptr;
  LPALCGETINTEGERV alcGetIntegerv               = nullptr;
  LPALCISEXTENSIONPRESENT alcIsExtensionPresent = nullptr;
  LPALCGETPROCADDRESS alcGetProcAddress         = nullptr;
  // ALC_EXT_thread_local_context. Formally an extension, but every context the layer touches is
  // made current through it (AlContextScope, the stream feeder), so a library without it is of no use.
  PFNALCSETTHREADCONTEXTPROC alcSetThreadContext = nullptr;
  PFNALCGETTHREADCONTEXTPROC alcGetThreadContext = nullptr;

  // The process's table, filled on the first call from whichever thread makes it. A missing
  // library, or one without every entry above, is the engine's no-device error (SoundErrc::NoDevice,
  // its message naming the library and what it lacks), thrown by this call and every later one, so
  // the callers' path for a machine without an output handles it.
  static const OpenAl& get();

 private:
  // Fills the table from this platform's library; an empty result when every entry is there, else
  // why the table is of no use.
  static std::string load(OpenAl& table);
};

}  // namespace Vantor::Detail
