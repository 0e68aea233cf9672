#pragma once

namespace vantor_kit {

// Sets or removes a variable of this process's environment, as the tests that point the engine's
// lookups elsewhere need (environmentvariable_posix.cpp, environmentvariable_win32.cpp).
void setEnvironmentVariable(const char* name, const char* value);
void removeEnvironmentVariable(const char* name);

}  // namespace vantor_kit
