#pragma once

namespace vantor_kit {

// Whether the sound layer would find an OpenAL32.dll, searching where it does (beside the program and
// in the system's folders); Wine has none. For the tests and benchmarks of a machine without one
// (openallibrary_win32.cpp; openallibrary_posix.cpp always says yes: the Linux build links OpenAL).
bool openAlLibraryPresent();

}  // namespace vantor_kit
