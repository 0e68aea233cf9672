#include "utils/crashreport.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <dbghelp.h>

#include <cxxabi.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

// The unwind below reads the x64 registers of a thread's context.
static_assert(sizeof(void*) == 8, "the stack walk is that of 64-bit Windows");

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
  // Exception codes read as Windows prints them, in capitals; addresses as the frames print them.
  void addHex(uintptr_t v, bool capitals = false) {
    const char* digits = capitals ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[20];
    size_t n = sizeof(buf) - 1;
    buf[n]   = '\0';
    do {
      buf[--n] = digits[v & 15];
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

// The faulting thread's stack from the context the exception left. The filter runs on top of the
// system's exception dispatch, so the filter's own stack would start with frames of the system;
// this one starts at the faulting instruction. Every frame the program's compiler emits carries
// its unwind data (MinGW-w64 unwinds C++ exceptions through it too); a frame without is a leaf
// that holds only its return address.
int walkFrom(const CONTEXT& fault, void** frames, int max) {
  CONTEXT ctx    = fault;
  ULONG_PTR low  = 0;
  ULONG_PTR high = 0;
  ::GetCurrentThreadStackLimits(&low, &high);
  // The limits are those of the stack's reserve, of which only the top is committed.
  const auto onStack = [&](DWORD64 sp) {
    if (sp < low || sp + sizeof(DWORD64) > high) return false;
    MEMORY_BASIC_INFORMATION page{};
    return ::VirtualQuery(reinterpret_cast<const void*>(uintptr_t(sp)), &page, sizeof(page)) != 0 &&
           page.State == MEM_COMMIT && (page.Protect & PAGE_GUARD) == 0 &&
           (page.Protect & PAGE_READWRITE) != 0;
  };
  int count = 0;
  for (int step = 0; step < max && count < max && onStack(ctx.Rsp); ++step) {
    const DWORD64 pc = ctx.Rip;
    // A call through a null pointer faults at 0: its caller's return address is still on top.
    if (pc == 0 && count > 0) break;
    if (pc != 0) frames[count++] = reinterpret_cast<void*>(uintptr_t(pc));
    const DWORD64 sp  = ctx.Rsp;
    DWORD64 imageBase = 0;
    // A return address can lie just past the end of its function, after a call that never returns.
    PRUNTIME_FUNCTION function =
        pc == 0 ? nullptr : ::RtlLookupFunctionEntry(step == 0 ? pc : pc - 1, &imageBase, nullptr);
    if (function != nullptr) {
      void* handlerData   = nullptr;
      DWORD64 establisher = 0;
      ::RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, pc, function, &ctx, &handlerData, &establisher,
                         nullptr);
    } else {
      ctx.Rip = *reinterpret_cast<const DWORD64*>(uintptr_t(sp));
      ctx.Rsp = sp + sizeof(DWORD64);
    }
    // Each frame lies above the one it called; anything else is a stack the walk cannot read.
    if (ctx.Rsp <= sp) break;
  }
  return count;
}

struct FaultReport {
  const char* detail;
  const CrashReport::Stack* stack;
};

DWORD WINAPI reportFault(void* arg) {
  const FaultReport& r = *static_cast<const FaultReport*>(arg);
  CrashReport::report("ExceptionFilter", r.detail, nullptr, true, *r.stack);
  return 0;
}

LONG WINAPI unhandledException(EXCEPTION_POINTERS* info) {
  // A fault inside the report goes to the system from here on.
  ::SetUnhandledExceptionFilter(nullptr);
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  // "exception 0x<code> (<name>) at 0x<address>", and for an access violation what it tried on
  // which address.
  Line detail;
  detail.add("exception ");
  detail.addHex(record.ExceptionCode, true);
  detail.add(" (");
  detail.add(exceptionName(record.ExceptionCode));
  detail.add(") at ");
  detail.addHex(uintptr_t(record.ExceptionAddress));
  if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
       record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
      record.NumberParameters >= 2) {
    const ULONG_PTR kind = record.ExceptionInformation[0];
    detail.add(kind == 0 ? ", reading " : kind == 8 ? ", executing " : ", writing ");
    detail.addHex(uintptr_t(record.ExceptionInformation[1]));
  }
  CrashReport::Stack stack;
  stack.count = walkFrom(*info->ContextRecord, stack.frames, CrashReport::kMaxFrames);
  const FaultReport report{detail.c_str(), &stack};
  // An overflowed stack has too little left for the module and symbol lookups (Wine ends the
  // process in them): the report is written on a thread of its own, the walk above being done.
  HANDLE writer = nullptr;
  if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW)
    writer = ::CreateThread(nullptr, 1 << 20, reportFault, const_cast<FaultReport*>(&report),
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (writer != nullptr) {
    ::WaitForSingleObject(writer, INFINITE);
    ::CloseHandle(writer);
  } else {
    reportFault(const_cast<FaultReport*>(&report));
  }
  // The process ends with the exception's code, as it would without the filter.
  return EXCEPTION_EXECUTE_HANDLER;
}

// The processor exception this thread is dispatching, noted before any handler of a frame sees it.
// MinGW-w64's start-up code guards main() with a frame handler that turns an access violation or an
// arithmetic fault into the C signal when a handler of the signal is installed, so on the main
// thread the signal handler hears of the fault before the filter would; it then writes the filter's
// report of the exception as noted. One note for the whole process: two threads failing at once
// is left to chance.
struct NotedFault {
  DWORD thread = 0;
  // The records themselves: the dispatcher's pointers to them are gone once it calls the frames'
  // handlers.
  EXCEPTION_POINTERS pointers{};
  DWORD code = 0;
  DWORD64 pc = 0;
  DWORD64 sp = 0;
};
NotedFault noted;

bool mappedToSignal(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
      return true;
    default:
      return false;
  }
}

LONG CALLBACK noteFault(EXCEPTION_POINTERS* info) {
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  if (mappedToSignal(code))
    noted = {::GetCurrentThreadId(), *info, code, info->ContextRecord->Rip, info->ContextRecord->Rsp};
  return EXCEPTION_CONTINUE_SEARCH;
}

// The noted exception when its dispatch is still under way on this thread: its records lie on the
// stack between this frame and the faulting one, and still hold what was noted. A fault some handler
// took care of long ago has had its records written over by the frames that came later.
EXCEPTION_POINTERS* faultBeingDispatched() {
  if (noted.thread != ::GetCurrentThreadId() || noted.pointers.ExceptionRecord == nullptr) return nullptr;
  volatile char here = 0;
  const uintptr_t sp = uintptr_t(&here);
  ULONG_PTR low = 0, high = 0;
  ::GetCurrentThreadStackLimits(&low, &high);
  const uintptr_t record  = uintptr_t(noted.pointers.ExceptionRecord);
  const uintptr_t context = uintptr_t(noted.pointers.ContextRecord);
  if (noted.sp > high || record <= sp || record >= noted.sp || context <= sp || context >= noted.sp)
    return nullptr;
  const EXCEPTION_POINTERS& p = noted.pointers;
  if (p.ExceptionRecord->ExceptionCode != noted.code || p.ContextRecord->Rip != noted.pc ||
      p.ContextRecord->Rsp != noted.sp)
    return nullptr;
  return &noted.pointers;
}

void signalHandler(int sig) {
  // The C library has put the default action back before the call; so the raise below ends the
  // process by it.
  std::signal(sig, SIG_DFL);
  if (EXCEPTION_POINTERS* fault = faultBeingDispatched()) {
    unhandledException(fault);
    ::TerminateProcess(::GetCurrentProcess(), fault->ExceptionRecord->ExceptionCode);
  }
  char number[16];
  CrashReport::report(CrashReport::signalCause(sig, number), nullptr, nullptr, true);
  std::raise(sig);
}

// dbghelp names a frame from what the module carries beyond its export table: a PDB, or DWARF,
// which Wine's dbghelp reads up to version 4 (not GCC 12's default, 5). Windows' own reads PDBs
// only, and MinGW-w64 writes none: there the module and offset name the frame, through addr2line.
// It is started on the first report, so a program that never fails pays nothing for it; starting
// it takes the heap, which a fault may have broken, but by then the line's module and offset are
// out.
bool symbolsReady() {
  static int state = 0;
  if (state == 0) {
    ::SymSetOptions(::SymGetOptions() | SYMOPT_DEFERRED_LOADS | SYMOPT_FAIL_CRITICAL_ERRORS);
    state = ::SymInitialize(::GetCurrentProcess(), nullptr, TRUE) != FALSE ? 1 : -1;
  }
  return state == 1;
}

// " <function>+0x<offset>" when the module's symbols name the address. The name nearest below an
// address in the export table alone is often another function's, so it is not taken.
void putSymbol(const CrashReport::Out& o, void* addr) {
  if (!symbolsReady()) return;
  const HANDLE process = ::GetCurrentProcess();
  IMAGEHLP_MODULE64 module{};
  module.SizeOfStruct = sizeof(module);
  if (::SymGetModuleInfo64(process, DWORD64(uintptr_t(addr)), &module) == FALSE) return;
  if (module.SymType == SymNone || module.SymType == SymExport) return;
  constexpr DWORD kMaxName = 512;
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + kMaxName];
  std::memset(storage, 0, sizeof(storage));
  SYMBOL_INFO* symbol  = reinterpret_cast<SYMBOL_INFO*>(storage);
  symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol->MaxNameLen   = kMaxName;
  DWORD64 offset       = 0;
  if (::SymFromAddr(process, DWORD64(uintptr_t(addr)), &offset, symbol) == FALSE || symbol->Name[0] == '\0')
    return;
  o.put(" ");
  // MinGW's names are those of the Itanium C++ ABI, which dbghelp leaves as they are.
  int status      = 0;
  char* demangled = abi::__cxa_demangle(symbol->Name, nullptr, nullptr, &status);
  o.put(status == 0 && demangled != nullptr ? demangled : symbol->Name);
  std::free(demangled);
  o.put("+");
  CrashReport::putHex(o, uintptr_t(offset));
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

// "<module>(+0x<offset>) [0x<address>]" and the function where the module's symbols name it. The
// offset is from the module's start as loaded: addr2line -e <module> names the function and line
// of its image base (0x140000000 for a MinGW-w64 program) plus the offset.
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
    putHex(o, uintptr_t(addr));
    o.put("]");
    putSymbol(o, addr);
  } else {
    o.put("?() [");
    putHex(o, uintptr_t(addr));
    o.put("]");
  }
  o.put("\n");
}

void CrashReport::installFaultHandlers() {
  // Room for the filter when the fault is the main thread's stack overflowing (the other threads'
  // overflows may still end without one).
  ULONG reserve = 64 * 1024;
  ::SetThreadStackGuarantee(&reserve);
  ::SetUnhandledExceptionFilter(unhandledException);
  ::AddVectoredExceptionHandler(1, noteFault);
  for (const int sig : {SIGSEGV, SIGABRT, SIGFPE}) std::signal(sig, signalHandler);
}

void CrashReport::abortWithoutHandler() {
  std::signal(SIGABRT, SIG_DFL);
  std::abort();
}
