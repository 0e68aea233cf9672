// alext.h declares the thread-context functions only when asked, and openal.h includes it first.
#define AL_ALEXT_PROTOTYPES
#include "openal.h"

using namespace Vantor::Detail;

// The library is linked: every entry is there once the program has started.
std::string OpenAl::load(OpenAl& t) {
  // The leading :: is needed because inside this member function the plain name finds the table's
  // own field first. An entry added to the table needs a line here too: without one the code still
  // compiles, the field stays null and load still reports success.
  t.alGetError             = &::alGetError;
  t.alIsExtensionPresent   = &::alIsExtensionPresent;
  // Extension functions that may be absent are not linked by name; AlExtensions::probe looks them
  // up through this entry, or through alcGetProcAddress for the device's own.
  t.alGetProcAddress       = &::alGetProcAddress;
  t.alDistanceModel        = &::alDistanceModel;
  t.alDisable              = &::alDisable;
  t.alListenerf            = &::alListenerf;
  t.alListener3f           = &::alListener3f;
  t.alListenerfv           = &::alListenerfv;
  t.alGenBuffers           = &::alGenBuffers;
  t.alDeleteBuffers        = &::alDeleteBuffers;
  t.alBufferData           = &::alBufferData;
  t.alGenSources           = &::alGenSources;
  t.alDeleteSources        = &::alDeleteSources;
  t.alSourcei              = &::alSourcei;
  t.alSourcef              = &::alSourcef;
  t.alSource3f             = &::alSource3f;
  t.alGetSourcei           = &::alGetSourcei;
  t.alGetSourcef           = &::alGetSourcef;
  t.alGetSource3f          = &::alGetSource3f;
  t.alSourcePlay           = &::alSourcePlay;
  t.alSourcePause          = &::alSourcePause;
  t.alSourceQueueBuffers   = &::alSourceQueueBuffers;
  t.alSourceUnqueueBuffers = &::alSourceUnqueueBuffers;

  t.alcOpenDevice         = &::alcOpenDevice;
  t.alcCloseDevice        = &::alcCloseDevice;
  t.alcCreateContext      = &::alcCreateContext;
  t.alcDestroyContext     = &::alcDestroyContext;
  t.alcProcessContext     = &::alcProcessContext;
  t.alcSuspendContext     = &::alcSuspendContext;
  t.alcGetString          = &::alcGetString;
  t.alcGetIntegerv        = &::alcGetIntegerv;
  t.alcIsExtensionPresent = &::alcIsExtensionPresent;
  t.alcGetProcAddress     = &::alcGetProcAddress;
  // AlContextScope saves with the getter and restores with the setter, so both are required
  // entries.
  t.alcSetThreadContext   = &::alcSetThreadContext;
  t.alcGetThreadContext   = &::alcGetThreadContext;
  // OpenAl::get takes any non-empty text as a failure and throws it on every call.
  return {};
}
