#pragma once

#include <cstddef>

// Memory for a large block that is written once, right away, and then read for as long as it
// lives (a bank's sample pool): in huge pages its first touch costs one fault per 2 MB instead of
// one per 4 kB.
class HugePages {
 public:
  HugePages() = delete;

  // At least `bytes`, freed with std::free, backed by huge pages where the system offers them for
  // a block this large; nullptr where it does not, and the caller allocates plainly.
  static void* allocate(size_t bytes);
};
