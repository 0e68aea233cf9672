#include "utils/crashreport.h"

#include <windows.h>

#include <cstdlib>

namespace {

const char* exceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
      return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
      return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_BREAKPOINT:
      return "EXCEPTION_BREAKPOINT";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
      return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION:
      return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_FLT_OVERFLOW:
      return "EXCEPTION_FLT_OVERFLOW";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
      return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_IN_PAGE_ERROR:
      return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
      return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW:
      return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_PRIV_INSTRUCTION:
      return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_STACK_OVERFLOW:
      return "EXCEPTION_STACK_OVERFLOW";
    default:
      return "EXCEPTION";
  }
}

// Text built on the stack, since the heap may be what broke.
class Line {
 public:
  void add(const char* s) {
    while (*s != '\0' && at + 1 < sizeof(text)) text[at++] = *s++;
    text[at] = '\0';
  }
  void addHex(uintptr_t v) {
    char buf[20];
    size_t n = sizeof(buf) - 1;
    buf[n]   = '\0';
    do {
      buf[--n] = "0123456789abcdef"[v & 15];
      v >>= 4;
    } while (v != 0 && n > 2);
    buf[--n] = 'x';
    buf[--n] = '0';
    add(buf + n);
  }
  const char* c_str() const { return text; }

 private:
  char text[160] = {};
  size_t at      = 0;
};

// "exception 0x<code> at 0x<address>", and for an access violation what it tried on which address.
LONG WINAPI unhandledException(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  Line detail;
  detail.add("exception ");
  detail.addHex(record.ExceptionCode);
  detail.add(" at ");
  detail.addHex(uintptr_t(record.ExceptionAddress));
  if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
       record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
      record.NumberParameters >= 2) {
    const ULONG_PTR kind = record.ExceptionInformation[0];
    detail.add(kind == 0 ? ", reading " : kind == 8 ? ", executing " : ", writing ");
    detail.addHex(uintptr_t(record.ExceptionInformation[1]));
  }
  CrashReport::report(exceptionName(record.ExceptionCode), detail.c_str(), nullptr, true);
  // The process ends with the exception's code, as it would without the filter.
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

CrashReport::Handle CrashReport::console() {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A program started without a console has none.
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return kNone;
  return reinterpret_cast<Handle>(out);
}

CrashReport::Handle CrashReport::createLog() {
  const HANDLE file = ::CreateFileW(L"crash.log", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNone : reinterpret_cast<Handle>(file);
}

void CrashReport::writeAll(Handle h, const char* s, size_t n) {
  size_t done = 0;
  while (done < n) {
    DWORD w = 0;
    if (::WriteFile(reinterpret_cast<HANDLE>(h), s + done, DWORD(n - done), &w, nullptr) == 0 || w == 0)
      break;
    done += w;
  }
}

void CrashReport::closeLog(Handle h) {
  ::FlushFileBuffers(reinterpret_cast<HANDLE>(h));
  ::CloseHandle(reinterpret_cast<HANDLE>(h));
}

int CrashReport::captureStack(void** frames, int max) {
  return int(::RtlCaptureStackBackTrace(0, DWORD(max), frames, nullptr));
}

// "<module>(+0x<offset>) [0x<address>]": the module's path and the offset into it, which a
// symbol lookup of the module's debug information turns into a function and a line later.
void CrashReport::putFrame(const Out& o, void* addr, bool) {
  HMODULE module = nullptr;
  wchar_t wide[MAX_PATH];
  char name[MAX_PATH * 3];
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  // A null address would name the program itself, as a null module name does.
  if (addr != nullptr && ::GetModuleHandleExW(flags, static_cast<LPCWSTR>(addr), &module) != 0 &&
      ::GetModuleFileNameW(module, wide, MAX_PATH) != 0 &&
      ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, name, sizeof(name), nullptr, nullptr) > 0) {
    o.put(name);
    o.put("(+");
    putHex(o, uintptr_t(addr) - uintptr_t(module));
    o.put(") [");
  } else {
    o.put("?() [");
  }
  putHex(o, uintptr_t(addr));
  o.put("]\n");
}

void CrashReport::installFaultHandlers() {
  // Room for the filter when the fault is the main thread's stack overflowing (the other threads'
  // overflows may still end without one).
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
  ::SetUnhandledExceptionFilter(unhandledException);
}

void CrashReport::abortWithoutHandler() {
  // No handler of SIGABRT is installed on Windows: abort() ends the process as it always does.
  std::abort();
}
