#include "threadname.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

namespace Vantor {

namespace {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// Looked up once at run time: kernel32 has these from Windows 10 1607 on, and a direct call would
// keep the program from starting on older systems.
template <class Fn>
Fn lookUp(const char* name) {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  const FARPROC proc = ::GetProcAddress(kernel, name);
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

void ThreadName::setCurrent(const char* name) {
  static const auto setDescription = lookUp<SetThreadDescriptionFn>("SetThreadDescription");
  if (setDescription == nullptr || name == nullptr) return;
  const std::wstring wide = WidePath::fromUtf8(name);
  setDescription(::GetCurrentThread(), wide.c_str());
}

std::string ThreadName::current() {
  static const auto getDescription = lookUp<GetThreadDescriptionFn>("GetThreadDescription");
  if (getDescription == nullptr) return {};
  PWSTR description = nullptr;
  if (FAILED(getDescription(::GetCurrentThread(), &description)) || description == nullptr) return {};
  const std::string name = WidePath::toUtf8(description);
  ::LocalFree(description);
  return name;
}

}  // namespace Vantor
