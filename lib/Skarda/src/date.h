#pragma once
#include <cstdint>

namespace skarda {
class Read;
class Write;

/// A calendar timestamp as stored in chunked files: 14 bytes of fields and 2 of padding.
struct Date {
  std::uint32_t year   = 0;
  std::uint16_t month  = 0;
  std::uint16_t day    = 0;
  std::uint16_t hour   = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;

  void load(Read* r);
  void save(Write* w) const;

  friend bool operator==(const Date&, const Date&) = default;
};
}  // namespace skarda
