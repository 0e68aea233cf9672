#pragma once

#include <cstdint>
#include <string_view>

namespace skarda {
class DaedalusScript;
}

// The engine-memory layer for script packages that read and write the original engine's memory.
// For now only the test of whether a script needs it; the layer itself grows later.
class DirectMemory {
 public:
  // True when the script carries the memory-access packages: all of their marker symbols exist.
  static bool isRequired(const skarda::DaedalusScript& script);

  void tick(uint64_t /*dt*/) {}
  void eventPlayAni(std::string_view /*ani*/) {}
  std::string_view menuMain() const { return "MENU_MAIN"; }
};
