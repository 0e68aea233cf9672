#include "threadname.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

namespace Vantor {

namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);

// Looked up once at run time: kernel32 has it from Windows 10 1607 on, and a direct call would
// keep the program from starting on older systems.
SetThreadDescriptionFn lookUpSetThreadDescription() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC proc = ::GetProcAddress(kernel, "SetThreadDescription");
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

void ThreadName::setCurrent(const char* name) {
  static const SetThreadDescriptionFn setDescription = lookUpSetThreadDescription();
  if (setDescription == nullptr || name == nullptr) return;
  const std::wstring wide = WidePath::fromUtf8(name);
  setDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace Vantor
