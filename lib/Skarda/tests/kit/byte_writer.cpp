/*
 * Appends fixed-width values to one growing buffer, low byte first whatever the host's byte order.
 * The value and text functions all end in bytes(), and pad_to resizes the buffer directly; each
 * returns the writer, so calls chain. The patch functions overwrite bytes already written and
 * never grow the buffer.
 */
#include <skarda_kit/byte_writer.h>

#include <cstring>
#include <stdexcept>

namespace skarda_kit {
ByteWriter& ByteWriter::u8(std::uint8_t v) {
  return bytes(&v, 1);
}

ByteWriter& ByteWriter::u16(std::uint16_t v) {
  const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
  return bytes(b, 2);
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
  const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                             std::uint8_t(v >> 24)};
  return bytes(b, 4);
}

ByteWriter& ByteWriter::i16(std::int16_t v) {
  return u16(static_cast<std::uint16_t>(v));
}

ByteWriter& ByteWriter::i32(std::int32_t v) {
  return u32(static_cast<std::uint32_t>(v));
}

// Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000, stored as 00 00
// 80 3F.
ByteWriter& ByteWriter::f32(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  return u32(u);
}

// `data` must not point into this writer's own buffer, because the insert may move it.
ByteWriter& ByteWriter::bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::byte*>(data);
  _m_bytes.insert(_m_bytes.end(), p, p + size);
  return *this;
}

// With width 4, "AB" gains two pad characters and "ABCDE" is cut to "ABCD".
ByteWriter& ByteWriter::fixed(std::string_view text, std::size_t width, char pad) {
  std::string s(text.substr(0, width));
  s.resize(width, pad);
  return bytes(s.data(), s.size());
}

ByteWriter& ByteWriter::text(std::string_view text) {
  return bytes(text.data(), text.size());
}

ByteWriter& ByteWriter::line(std::string_view text) {
  bytes(text.data(), text.size());
  return u8('\n');
}

ByteWriter& ByteWriter::pad_to(std::size_t offset, std::uint8_t fill) {
  if (_m_bytes.size() < offset) _m_bytes.resize(offset, std::byte{fill});
  return *this;
}

void ByteWriter::patch_u16(std::size_t at, std::uint16_t v) {
  if (at + 2 > _m_bytes.size()) throw std::out_of_range("patch beyond the written bytes");
  _m_bytes[at]     = std::byte(v);
  _m_bytes[at + 1] = std::byte(v >> 8);
}

void ByteWriter::patch_u32(std::size_t at, std::uint32_t v) {
  // All four bytes must already exist: in a buffer of 6 bytes, `at` 2 fits and `at` 3 throws
  // before anything is changed.
  if (at + 4 > _m_bytes.size()) throw std::out_of_range("patch beyond the written bytes");
  for (int i = 0; i < 4; ++i) _m_bytes[at + i] = std::byte(v >> (8 * i));
}

std::vector<std::byte> to_bytes(std::string_view text) {
  const auto* p = reinterpret_cast<const std::byte*>(text.data());
  return {p, p + text.size()};
}

std::string to_string(const std::vector<std::byte>& bytes) {
  // The explicit size keeps zero bytes inside the text.
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
}  // namespace skarda_kit
