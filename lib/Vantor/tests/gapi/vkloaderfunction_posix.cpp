/*
 * Finds the definition of a function that follows the program's own in the dynamic linker's search
 * order.
 */
#include "vkloaderfunction.h"

#include <dlfcn.h>

#include <cstdlib>

namespace vantor_test {

void* vulkanLoaderFunction(const char* name) {
  // RTLD_NEXT skips the calling object; a plain lookup could return the counting wrapper, which
  // would then call itself without end.
  void* p = dlsym(RTLD_NEXT, name);
  if (p == nullptr) std::abort();
  return p;
}

}  // namespace vantor_test
