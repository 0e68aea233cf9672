#pragma once

#include <cstddef>

// Heap allocations made by this thread since it started: every operator new of this test program, and
// every malloc, calloc and realloc called from code linked into it, counts here. Tests compare the counter before and after the code that must not allocate.
std::size_t allocationCount();
