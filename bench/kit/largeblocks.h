#pragma once

#include <cstddef>

namespace bench_kit {

// Makes the C heap serve every block of at least `bytes` from fresh pages of the system, as a
// program that loads a large file once sees them, whatever was freed before
// (largeblocks_posix.cpp: glibc's threshold slides with earlier frees, up to 32 MB;
// largeblocks_win32.cpp: the Windows heap gives blocks beyond half a megabyte their own fresh
// pages already, and has no setting for it).
void freshPagesFromSize(std::size_t bytes);

}  // namespace bench_kit
