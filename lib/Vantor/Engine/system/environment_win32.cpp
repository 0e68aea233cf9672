#include "environment.h"

#include <cstdlib>

namespace Vantor {

void Environment::setDefault(const char* name, const char* value) {
  // _putenv_s sets the C library's copy and the process's own block, which a library reading
  // GetEnvironmentVariable sees too.
  if (std::getenv(name) == nullptr) _putenv_s(name, value);
}

}  // namespace Vantor
