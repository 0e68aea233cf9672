#include "vkloaderfunction.h"

#include <windows.h>

#include <cstdlib>

namespace vantor_test {

// The program imports the loader's other functions, so the DLL is mapped before the first call.
void* vulkanLoaderFunction(const char* name) {
  const HMODULE loader = ::GetModuleHandleW(L"vulkan-1.dll");
  void* p              = loader != nullptr ? reinterpret_cast<void*>(::GetProcAddress(loader, name)) : nullptr;
  if (p == nullptr) std::abort();
  return p;
}

}  // namespace vantor_test
