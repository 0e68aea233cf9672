#pragma once

#include <Vantor/sound/openal.h>

namespace vantor_kit {

// An OpenAL entry point that the sound layer's table does not hold, for a test that reads or
// drives a context directly: looked up through the table's alGetProcAddress (alcGetProcAddress for
// the context calls, alc...), so the same call reaches the linked library on Linux and the
// OpenAL32.dll loaded at run time on Windows, where nothing can be called by name. Fn is the
// entry's pointer type (LPALGETLISTENERF, ...); throws as the table does when there is no library.
template <class Fn>
Fn openAlEntry(const char* name) {
  const Vantor::Detail::OpenAl& al = Vantor::Detail::OpenAl::get();
  void* const entry = name[2] == 'c' ? al.alcGetProcAddress(nullptr, name) : al.alGetProcAddress(name);
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
}

}  // namespace vantor_kit
