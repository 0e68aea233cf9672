#include "childprocess.h"

#include <Vantor/utility/widepath.h>

#include <windows.h>
// After windows.h, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cwctype>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

namespace game_kit {

namespace {

std::wstring wide(const std::string& utf8) {
  return Vantor::WidePath::fromUtf8(utf8);
}

// One argument as the C library of the child splits its command line again: in quotes, with the
// backslashes before a quote doubled.
void appendQuoted(std::wstring& line, const std::wstring& arg) {
  line += L'"';
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    line += c;
  }
  line.append(slashes * 2, L'\\');
  line += L'"';
}

struct NameLess {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
      return std::towupper(x) < std::towupper(y);
    });
  }
};

// This process's environment with the changes made, as the block CreateProcessW takes: names
// compare without case, as Windows compares them, and the block is sorted by name.
std::wstring environmentWith(const std::vector<EnvChange>& changes) {
  std::map<std::wstring, std::wstring, NameLess> vars;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0'; at += std::wcslen(at) + 1) {
      const std::wstring entry(at);
      // Entries such as "=C:=C:\" keep the drives' folders; their name starts with "=".
      const size_t eq = entry.find(L'=', 1);
      if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    ::FreeEnvironmentStringsW(block);
  }
  for (const auto& [name, value] : changes) {
    if (value)
      vars[wide(name)] = wide(*value);
    else
      vars.erase(wide(name));
  }
  std::wstring out;
  for (const auto& [name, value] : vars) out += name + L'=' + value + L'\0';
  out += L'\0';
  return out;
}

// A file the child writes one of its streams to; the handle is inherited.
HANDLE captureFile(const std::wstring& path) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::filesystem::path tempName(const wchar_t* prefix) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  if (::GetTempPathW(MAX_PATH + 1, folder) == 0 || ::GetTempFileNameW(folder, prefix, 0, name) == 0)
    throw std::runtime_error("cannot name a temporary file");
  return std::filesystem::path(name);
}

// Runs the program and waits for it, sampling its peak memory. A watcher, when given, is called
// between the checks with the child's process id until it returns true, and a child still running
// after `limit` is then ended, told as the POSIX form tells a killed child: by its signal.
ChildResult runWatched(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<EnvChange>& env,
                       const std::function<bool(DWORD)>& watch, std::chrono::milliseconds limit) {
  ChildResult r;
  const std::filesystem::path outName = tempName(L"gko");
  const std::filesystem::path errName = tempName(L"gke");
  const HANDLE out                    = captureFile(outName.wstring());
  const HANDLE err                    = captureFile(errName.wstring());
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  const HANDLE in = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);

  std::wstring line;
  appendQuoted(line, wide(program));
  for (const std::string& a : args) {
    line += L' ';
    appendQuoted(line, wide(a));
  }
  std::wstring environment = environmentWith(env);
  STARTUPINFOW start{};
  start.cb         = sizeof(start);
  start.dwFlags    = STARTF_USESTDHANDLES;
  start.hStdInput  = in;
  start.hStdOutput = out;
  start.hStdError  = err;
  PROCESS_INFORMATION child{};
  const auto started           = std::chrono::steady_clock::now();
  const std::wstring program16 = wide(program);
  if (::CreateProcessW(program16.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       environment.data(), cwd.c_str(), &start, &child) != 0) {
    const auto end  = started + limit;
    bool killed     = false;
    bool done       = false;
    unsigned rounds = 0;
    // Sampled as the POSIX form samples it: the peak working set while it runs.
    while (::WaitForSingleObject(child.hProcess, 5) == WAIT_TIMEOUT) {
      PROCESS_MEMORY_COUNTERS memory{};
      if (::GetProcessMemoryInfo(child.hProcess, &memory, sizeof(memory)) != 0)
        r.peakKb = std::max(r.peakKb, long(memory.PeakWorkingSetSize / 1024));
      if (!watch) continue;
      if (std::chrono::steady_clock::now() > end) {
        ::TerminateProcess(child.hProcess, 1);
        ::WaitForSingleObject(child.hProcess, INFINITE);
        killed = true;
        break;
      }
      // Walking the windows costs a call per top-level window; every fourth sample is often enough.
      if (!done && rounds++ % 4 == 0) done = watch(child.dwProcessId);
    }
    DWORD code = 0;
    ::GetExitCodeProcess(child.hProcess, &code);
    r.exitCode = killed ? -1 : int(code);
    r.signal   = killed ? 9 : 0;
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
  } else {
    // As the POSIX form's child that could not run the program.
    r.exitCode = 127;
  }
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  for (const HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  r.out = readFile(outName).value_or("");
  r.err = readFile(errName).value_or("");
  std::error_code ec;
  std::filesystem::remove(outName, ec);
  std::filesystem::remove(errName, ec);
  return r;
}

// The first visible top-level window of the process titled `title`, or none.
HWND windowTitled(DWORD process, const std::wstring& title) {
  struct Search {
    DWORD process;
    const std::wstring& title;
    HWND found = nullptr;
  } search{process, title};
  ::EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        auto& s     = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(w, &owner);
        if (owner != s.process || !::IsWindowVisible(w)) return TRUE;
        std::wstring text(size_t(::GetWindowTextLengthW(w)) + 1, L'\0');
        text.resize(size_t(::GetWindowTextW(w, text.data(), int(text.size()))));
        if (text != s.title) return TRUE;
        s.found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

ChildResult runProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd, const std::vector<EnvChange>& env) {
  return runWatched(program, args, cwd, env, {}, {});
}

ChildResult runWindowProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& cwd, const std::vector<EnvChange>& env,
                             const std::string& title, std::chrono::milliseconds limit,
                             std::chrono::milliseconds closeAfter, const std::function<bool()>& drive) {
  const std::wstring title16 = wide(title);
  bool closed                = false;
  bool driven                = !drive;
  std::optional<std::chrono::steady_clock::time_point> seen;
  const auto started = std::chrono::steady_clock::now();
  // The close request a player's click on the title bar's button sends.
  const auto watch = [&](DWORD process) {
    const HWND w = windowTitled(process, title16);
    if (!seen && w != nullptr) seen = std::chrono::steady_clock::now();
    if (seen && !driven) driven = drive();
    if (seen && w != nullptr && closeAfter != kNeverClose &&
        std::chrono::steady_clock::now() - *seen >= closeAfter)
      closed = ::PostMessageW(w, WM_CLOSE, 0, 0) != 0;
    return closed;
  };
  ChildResult r = runWatched(program, args, cwd, env, watch, limit);
  if (seen) r.windowSeconds = std::chrono::duration<double>(*seen - started).count();
  return r;
}

ChildResult runInChild(const std::filesystem::path&, const std::function<void()>&) {
  throw std::logic_error("runInChild forks, and Windows cannot: ask canRunInChild() first");
}

std::string thisProgram() {
  // A path longer than the buffer comes back cut to its size: grow until it fits.
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    if (n == 0) return {};
    if (n < name.size()) return Vantor::WidePath::toUtf8(std::wstring_view(name.data(), n));
    name.resize(name.size() * 2);
  }
}

bool canRunInChild() {
  return false;
}

}  // namespace game_kit
