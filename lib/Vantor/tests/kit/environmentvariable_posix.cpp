/*
 * Changes the process environment through setenv, whose last argument 1 overwrites an existing
 * value.
 */
#include "environmentvariable.h"

#include <cstdlib>

namespace vantor_kit {

void setEnvironmentVariable(const char* name, const char* value) { setenv(name, value, 1); }

void removeEnvironmentVariable(const char* name) { unsetenv(name); }

}  // namespace vantor_kit
