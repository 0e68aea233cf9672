/*
 * Walks a snapshot of threads, keeps those this process owns and collects their descriptions as
 * UTF-8. A thread whose description cannot be had still counts, with an empty name; if the
 * snapshot itself fails, the result is empty.
 */
#include "threadnames.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

#include <tlhelp32.h>

namespace game_kit {
namespace {

using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// kernel32 has it from Windows 10 1607 on; looked up as the engine's thread names do.
GetThreadDescriptionFn getThreadDescription() {
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  // The step through void (*)() avoids compiler warnings about casts between unlike function
  // types.
  return reinterpret_cast<GetThreadDescriptionFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "GetThreadDescription")));
}

std::string nameOf(DWORD id) {
  static const GetThreadDescriptionFn describe = getThreadDescription();
  if (describe == nullptr) return {};
  const HANDLE thread = ::OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
  if (thread == nullptr) return {};
  std::string name;
  PWSTR description = nullptr;
  if (SUCCEEDED(describe(thread, &description)) && description != nullptr) {
    // The system allocated this text, so it is copied out before LocalFree releases it.
    name = Vantor::WidePath::toUtf8(description);
    ::LocalFree(description);
  }
  ::CloseHandle(thread);
  return name;
}

}  // namespace

std::multiset<std::string> processThreadNames() {
  std::multiset<std::string> names;
  // A thread snapshot covers the whole system whatever process id is passed, hence the owner check
  // in the loop.
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return names;
  const DWORD self = ::GetCurrentProcessId();
  THREADENTRY32 entry{};
  // Thread32First fails if the size is not set.
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == self) names.insert(nameOf(entry.th32ThreadID));
  ::CloseHandle(snapshot);
  return names;
}

}  // namespace game_kit
