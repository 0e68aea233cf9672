#pragma once

namespace Vantor {

// Asks a buffer factory for storage whose contents are left as the GPU hands them out.
struct Uninitialized_t {
  explicit constexpr Uninitialized_t() = default;
};
inline constexpr Uninitialized_t Uninitialized{};

}  // namespace Vantor
