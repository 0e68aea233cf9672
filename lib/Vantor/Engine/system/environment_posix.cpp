/*
 * Leaves a variable that is already set untouched, through setenv's zero overwrite flag.
 */
#include "environment.h"

#include <cstdlib>

namespace Vantor {

void Environment::setDefault(const char* name, const char* value) {
  setenv(name, value, 0);
}

}  // namespace Vantor
