#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace skarda::detail {
/// Reads a compiled script out of its bytes in memory, as a memory stream would: a value cut by
/// the end reads its missing bytes as zeros, and a move past the end is ignored. Inline and not
/// virtual, since a script of a few thousand symbols takes a dozen reads each.
class ScriptCursor {
 public:
  explicit ScriptCursor(std::span<const std::byte> bytes) : _m_bytes(bytes) {}

  template <typename T>
  T read() {
    T value;
    if (remaining() >= sizeof(T)) [[likely]] {
      std::memcpy(&value, _m_bytes.data() + _m_position, sizeof(T));
      _m_position += sizeof(T);
      return value;
    }
    unsigned char raw[sizeof(T)]{};
    const std::size_t n = remaining();
    if (n != 0) std::memcpy(raw, _m_bytes.data() + _m_position, n);
    _m_position += n;
    std::memcpy(&value, raw, sizeof(T));
    return value;
  }

  /// The text up to a NUL, CR or LF, which is taken too; or up to the end.
  std::string read_line() {
    const char* begin = reinterpret_cast<const char*>(_m_bytes.data()) + _m_position;
    // The library's byte search, narrowed once per terminator: names and texts are short, but a
    // loop over their bytes here ran a comparison for each.
    std::size_t length = remaining();
    for (const char terminator : {'\n', '\0', '\r'})
      if (const void* at = length != 0 ? std::memchr(begin, terminator, length) : nullptr)
        length = static_cast<std::size_t>(static_cast<const char*>(at) - begin);
    _m_position += length == remaining() ? length : length + 1;
    return {begin, length};
  }

  void read(std::byte* out, std::size_t count) {
    const std::size_t n = std::min(count, remaining());
    if (n != 0) std::memcpy(out, _m_bytes.data() + _m_position, n);
    _m_position += n;
  }

  [[nodiscard]] std::size_t tell() const noexcept { return _m_position; }
  [[nodiscard]] std::size_t remaining() const noexcept { return _m_bytes.size() - _m_position; }
  /// Moves to `position`; a position past the end leaves the cursor where it is.
  void seek(std::size_t position) noexcept {
    if (position <= _m_bytes.size()) _m_position = position;
  }

 private:
  std::span<const std::byte> _m_bytes;
  std::size_t _m_position = 0;
};
}  // namespace skarda::detail
