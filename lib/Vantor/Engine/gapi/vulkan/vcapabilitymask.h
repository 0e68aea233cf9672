#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor::Detail {

// Switches features of the Vulkan backend off exactly where the backend decides them, so paths a
// driver would otherwise always take (or never) can be run. Read when an instance or device is made;
// set by tests, or by the environment variable VANTOR_VK_MASK, a comma-separated list of the names
// "props2", "dynrendering", "sync2", "robustness2", "debugmarker", "hostvisible".
class VANTOR_API CapabilityMask final {
 public:
  enum Bit : uint32_t {
    Props2       = 1u << 0,
    DynRendering = 1u << 1,
    Sync2        = 1u << 2,
    Robustness2  = 1u << 3,
    DebugMarker  = 1u << 4,
    HostVisible  = 1u << 5,
  };

  // The mask in force: the one a test set, else the environment's.
  static uint32_t current();
  static bool has(Bit b) { return (current() & b) != 0; }
  // Overrides the environment until cleared.
  static void set(uint32_t mask);
  static void clear();
  // Unknown names are ignored.
  static uint32_t parse(const char* text);
};

}  // namespace Vantor::Detail
