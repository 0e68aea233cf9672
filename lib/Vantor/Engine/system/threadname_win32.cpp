#include "threadname.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

namespace Vantor {

namespace {

constexpr size_t kMaxDescription = 63;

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
  std::wstring wide = WidePath::fromUtf8(name);
  // Debuggers show the first 63 units of a description; a longer one is kept no longer, and a cut
  // does not split a surrogate pair.
  if (wide.size() > kMaxDescription) {
    const bool splitsPair = wide[kMaxDescription - 1] >= 0xD800 && wide[kMaxDescription - 1] <= 0xDBFF;
    wide.resize(splitsPair ? kMaxDescription - 1 : kMaxDescription);
  }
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
