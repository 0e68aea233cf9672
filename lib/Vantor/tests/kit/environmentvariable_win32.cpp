#include "environmentvariable.h"

#include <cstdlib>

namespace vantor_kit {

// _putenv_s sets the C library's copy, which getenv reads, and the process's own block.
void setEnvironmentVariable(const char* name, const char* value) { _putenv_s(name, value); }

// An empty value removes the variable.
void removeEnvironmentVariable(const char* name) { _putenv_s(name, ""); }

}  // namespace vantor_kit
