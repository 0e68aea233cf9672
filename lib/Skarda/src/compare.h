#pragma once
#include <string_view>

namespace skarda {
/// Equal without regard to ASCII case (other bytes compare unchanged).
[[nodiscard]] bool iequals(std::string_view a, std::string_view b) noexcept;

/// Less-than over the ASCII lower-cased characters, compared as signed 8-bit values, so bytes
/// 0x80..0xFF sort before every ASCII character. The order of directory children in the Vfs.
[[nodiscard]] bool icompare(std::string_view a, std::string_view b) noexcept;
}  // namespace skarda
