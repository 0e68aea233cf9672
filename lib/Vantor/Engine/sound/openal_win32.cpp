#include "openal.h"

#include <windows.h>

#include <string>

using namespace Vantor::Detail;

namespace {

constexpr const char* libraryName = "OpenAL32.dll";

void noteMissing(std::string& missing, const char* name) {
  if (!missing.empty()) missing += ", ";
  missing += name;
}

// Through the generic function type, which converts to any other without a warning.
template <class Fn>
void bind(HMODULE library, Fn& entry, const char* name, std::string& missing) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
  if (entry == nullptr) noteMissing(missing, name);
}

template <class Fn>
void bindExtension(HMODULE library, LPALCGETPROCADDRESS getProcAddress, Fn& entry, const char* name,
                   std::string& missing) {
  entry = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(library, name)));
  if (entry == nullptr && getProcAddress != nullptr)
    entry = reinterpret_cast<Fn>(getProcAddress(nullptr, name));
  if (entry == nullptr) noteMissing(missing, name);
}

// Appended piece by piece: GCC 12 takes operator+ on a moved string for an out-of-bounds copy (its
// bug 105329), and the warning fails the build.
std::string aboutLibrary(const char* what, const std::string& detail = {}) {
  std::string message = libraryName;
  message += what;
  message += detail;
  return message;
}

std::string whyNotLoaded(DWORD error) {
  if (error == ERROR_MOD_NOT_FOUND) return aboutLibrary(" not found");
  // A 32-bit library beside the 64-bit program, or one whose own dependencies are missing.
  return aboutLibrary(" could not be loaded, Windows error ", std::to_string(error));
}

}  // namespace

// The program's folder first, then the system's, where the OpenAL installers of the time put the
// library; never the working folder, where any game folder or download could plant a library of
// the same name (the plain LoadLibraryW search would take it). A library that serves stays loaded:
// contexts may still be alive while the program's statics go, and nothing may call into an
// unloaded library then.
std::string OpenAl::load(OpenAl& t) {
  const HMODULE library = ::LoadLibraryExW(L"OpenAL32.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (library == nullptr) return whyNotLoaded(::GetLastError());

  std::string missing;
  bind(library, t.alGetError, "alGetError", missing);
  bind(library, t.alIsExtensionPresent, "alIsExtensionPresent", missing);
  bind(library, t.alGetProcAddress, "alGetProcAddress", missing);
  bind(library, t.alDistanceModel, "alDistanceModel", missing);
  bind(library, t.alDisable, "alDisable", missing);
  bind(library, t.alListenerf, "alListenerf", missing);
  bind(library, t.alListener3f, "alListener3f", missing);
  bind(library, t.alListenerfv, "alListenerfv", missing);
  bind(library, t.alGenBuffers, "alGenBuffers", missing);
  bind(library, t.alDeleteBuffers, "alDeleteBuffers", missing);
  bind(library, t.alBufferData, "alBufferData", missing);
  bind(library, t.alGenSources, "alGenSources", missing);
  bind(library, t.alDeleteSources, "alDeleteSources", missing);
  bind(library, t.alSourcei, "alSourcei", missing);
  bind(library, t.alSourcef, "alSourcef", missing);
  bind(library, t.alSource3f, "alSource3f", missing);
  bind(library, t.alGetSourcei, "alGetSourcei", missing);
  bind(library, t.alGetSourcef, "alGetSourcef", missing);
  bind(library, t.alGetSource3f, "alGetSource3f", missing);
  bind(library, t.alSourcePlay, "alSourcePlay", missing);
  bind(library, t.alSourcePause, "alSourcePause", missing);
  bind(library, t.alSourceQueueBuffers, "alSourceQueueBuffers", missing);
  bind(library, t.alSourceUnqueueBuffers, "alSourceUnqueueBuffers", missing);

  bind(library, t.alcOpenDevice, "alcOpenDevice", missing);
  bind(library, t.alcCloseDevice, "alcCloseDevice", missing);
  bind(library, t.alcCreateContext, "alcCreateContext", missing);
  bind(library, t.alcDestroyContext, "alcDestroyContext", missing);
  bind(library, t.alcProcessContext, "alcProcessContext", missing);
  bind(library, t.alcSuspendContext, "alcSuspendContext", missing);
  bind(library, t.alcGetString, "alcGetString", missing);
  bind(library, t.alcGetIntegerv, "alcGetIntegerv", missing);
  bind(library, t.alcIsExtensionPresent, "alcIsExtensionPresent", missing);
  bind(library, t.alcGetProcAddress, "alcGetProcAddress", missing);

  // OpenAL Soft exports the thread-context functions; a router that forwards to a vendor's driver
  // may offer them through alcGetProcAddress alone.
  bindExtension(library, t.alcGetProcAddress, t.alcSetThreadContext, "alcSetThreadContext", missing);
  bindExtension(library, t.alcGetProcAddress, t.alcGetThreadContext, "alcGetThreadContext", missing);

  if (missing.empty()) return {};
  ::FreeLibrary(library);
  return aboutLibrary(" lacks ", missing);
}
