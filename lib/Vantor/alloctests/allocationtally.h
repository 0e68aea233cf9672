#pragma once

#include <cstddef>

// This thread's count of heap allocations, which the counted allocator raises. A thread_local on
// POSIX (allocationtally_posix.cpp); on Windows a slot of the system's thread storage
// (allocationtally_win32.cpp), since MinGW's thread_local takes its storage from malloc, which the
// counter wraps: the first count would recurse into itself.
void tallyAllocation() noexcept;
std::size_t allocationTally() noexcept;
