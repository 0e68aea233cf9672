#pragma once

#include <cstddef>

// A script function by its symbol index; 0 and the all-ones index both mean no function.
struct ScriptFn {
  ScriptFn() = default;
  explicit ScriptFn(size_t ptr) : ptr(ptr) {}

  bool isValid() const { return ptr != 0 && ptr != size_t(-1); }
  friend bool operator==(const ScriptFn&, const ScriptFn&) = default;

  size_t ptr = size_t(-1);
};
