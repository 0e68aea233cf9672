#pragma once

namespace vantor_kit {

// Whether the sound layer would find an OpenAL32.dll, searching where it does (beside the program and
// in the system's folders); Wine has none. For the Windows tests of a machine without one
// (openallibrary_win32.cpp; the Linux build links OpenAL and has no such case).
bool openAlLibraryPresent();

}  // namespace vantor_kit
