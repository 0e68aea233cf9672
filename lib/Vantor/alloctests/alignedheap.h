#pragma once

#include <cstddef>

// Blocks aligned past what malloc promises, for the counted aligned operator new: the C library's
// aligned_alloc on POSIX (alignedheap_posix.cpp), whose blocks go back through free, and the Windows
// C library's _aligned_malloc (alignedheap_win32.cpp), whose blocks only _aligned_free may release.
void* alignedAllocate(std::size_t align, std::size_t size);
void alignedRelease(void* p) noexcept;
