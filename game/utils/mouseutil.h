#pragma once

#include <functional>
#include <optional>

// The system's mouse speed as a factor for mouse look.
class MouseUtil final {
 public:
  // The raw system value 1..20, or none when the system cannot say.
  using SpeedQuery = std::function<std::optional<int>()>;

  static float mouseSysSpeed();
  static float mouseSysSpeed(const SpeedQuery& query);
  // The system's own setting (mouseutil_win32.cpp); X11 has no speed setting, only pointer
  // acceleration, so there the query always fails (mouseutil_posix.cpp).
  static std::optional<int> systemSpeed();
};
