#pragma once

#include <cstdint>
#include <string>

namespace vantor_test {

// Counts the Vulkan objects this test program creates (command buffers and descriptor sets come
// from pools and do not count): the creation functions are defined here
// and forward to the loader's, so every call of the engine passes through them.
struct VkObjectCounter {
  // Objects of every kind made so far.
  static uint64_t total();
  // "name count" per creation function with a non-zero count, for failure messages.
  static std::string report();
};

}  // namespace vantor_test
