#include "wavecapture.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>

#include <cwchar>

namespace vantor_kit {
namespace {

// This program's own file.
std::wstring selfPath() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}

// Windows compares the names of environment variables without regard to case.
bool startsWith(const wchar_t* entry, const std::wstring& prefix) {
  return ::_wcsnicmp(entry, prefix.c_str(), prefix.size()) == 0;
}

// One argument of a command line as the C runtime splits it: quoted, with the backslashes before a
// quote doubled.
std::wstring quoted(const std::wstring& arg) {
  std::wstring out = L"\"";
  size_t slashes   = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

}  // namespace

bool WaveCapture::runChild(const std::string& filter, const std::vector<Setting>& settings) {
  // The block of this process's variables, each NUL-terminated, less what the child must not inherit.
  std::wstring block;
  std::vector<std::wstring> dropped = {L"ALSOFT_", L"GTEST_SHARD_INDEX=", L"GTEST_TOTAL_SHARDS="};
  dropped.push_back(Vantor::WidePath::fromUtf8(childFlag) + L"=");
  if (wchar_t* own = ::GetEnvironmentStringsW()) {
    for (const wchar_t* e = own; *e; e += std::wcslen(e) + 1) {
      bool keep = true;
      for (const std::wstring& d : dropped) keep = keep && !startsWith(e, d);
      if (keep) block.append(e).push_back(L'\0');
    }
    ::FreeEnvironmentStringsW(own);
  }
  for (const Setting& s : settings)
    block.append(Vantor::WidePath::fromUtf8(s.name + "=" + s.value)).push_back(L'\0');
  block.push_back(L'\0');

  const std::wstring self = selfPath();
  std::wstring line = quoted(self) + L" " + quoted(Vantor::WidePath::fromUtf8("--gtest_filter=" + filter));
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child{};
  if (self.empty() ||
      !::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), nullptr, &startup, &child)) {
    failure = "the child could not be started";
    return false;
  }
  ::CloseHandle(child.hThread);
  DWORD code       = 1;
  const bool ended = ::WaitForSingleObject(child.hProcess, INFINITE) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(child.hProcess, &code);
  ::CloseHandle(child.hProcess);
  if (!ended) {
    failure = "the child was lost";
    return false;
  }
  if (code != 0) {
    failure = "the child failed";
    return false;
  }
  return true;
}

}  // namespace vantor_kit
