#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace skarda_kit {
/// Little-endian writer for hand-made fixtures. Values can be patched after the fact, for offsets
/// and counts known only once later parts are written.
class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& i16(std::int16_t v);
  ByteWriter& i32(std::int32_t v);
  ByteWriter& f32(float v);
  ByteWriter& vec2(float x, float y) { return f32(x).f32(y); }
  ByteWriter& vec3(float x, float y, float z) { return f32(x).f32(y).f32(z); }
  ByteWriter& bytes(const void* data, std::size_t size);
  ByteWriter& bytes(const std::vector<std::byte>& data) { return bytes(data.data(), data.size()); }
  /// The text, cut or padded with `pad` to exactly `width` bytes.
  ByteWriter& fixed(std::string_view text, std::size_t width, char pad = ' ');
  /// The text without terminator.
  ByteWriter& text(std::string_view text);
  /// The text and one line feed.
  ByteWriter& line(std::string_view text);
  /// Zero bytes up to `offset` (nothing when already there).
  ByteWriter& pad_to(std::size_t offset, std::uint8_t fill = 0);

  void patch_u16(std::size_t at, std::uint16_t v);
  void patch_u32(std::size_t at, std::uint32_t v);

  [[nodiscard]] std::size_t size() const noexcept { return _m_bytes.size(); }
  [[nodiscard]] const std::vector<std::byte>& data() const noexcept { return _m_bytes; }
  [[nodiscard]] std::vector<std::byte> take() { return std::move(_m_bytes); }

 private:
  std::vector<std::byte> _m_bytes;
};

/// The bytes of a text, for comparisons and file contents.
std::vector<std::byte> to_bytes(std::string_view text);
std::string to_string(const std::vector<std::byte>& bytes);
}  // namespace skarda_kit
