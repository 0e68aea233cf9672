#include "allocationtally.h"

#include <windows.h>

#include <cstdint>

namespace {
// The slot is taken at the first count, which can come before any static constructor ran; two
// threads that race for it keep the first one taken.
DWORD slot() noexcept {
  static volatile LONG taken = LONG(TLS_OUT_OF_INDEXES);
  LONG s                     = taken;
  if (s != LONG(TLS_OUT_OF_INDEXES)) return DWORD(s);
  const DWORD mine = ::TlsAlloc();
  s                = ::InterlockedCompareExchange(&taken, LONG(mine), LONG(TLS_OUT_OF_INDEXES));
  if (s == LONG(TLS_OUT_OF_INDEXES)) return mine;
  ::TlsFree(mine);
  return DWORD(s);
}
}  // namespace

// The count itself is the slot's value, so counting allocates nothing. TlsGetValue clears the
// thread's last error, which the code that allocated may not have read yet: it is put back.
void tallyAllocation() noexcept {
  const DWORD error = ::GetLastError();
  const DWORD s     = slot();
  ::TlsSetValue(s, reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(::TlsGetValue(s)) + 1));
  ::SetLastError(error);
}

std::size_t allocationTally() noexcept {
  const DWORD error   = ::GetLastError();
  const std::size_t n = std::size_t(reinterpret_cast<std::uintptr_t>(::TlsGetValue(slot())));
  ::SetLastError(error);
  return n;
}
