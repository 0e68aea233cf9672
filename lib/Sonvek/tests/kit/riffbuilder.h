// Writes RIFF trees byte by byte for the music library's readers (and the game's own player):
// chunks, "LIST" and "RIFF" with pad bytes, size overrides and truncation, UTF-16 texts, and a
// little-endian packer for records. Nothing here reads RIFF; the byte-exact tests of the builder
// itself keep a shared builder/reader mistake from hiding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonvek_kit {

using Bytes = std::vector<uint8_t>;

// Little-endian record packer: `Pack().u32(7).f64(120.0).bytes()`.
class Pack {
 public:
  Pack& u8(uint8_t v);
  Pack& u16(uint16_t v);
  Pack& i16(int16_t v) { return u16(uint16_t(v)); }
  Pack& u32(uint32_t v);
  Pack& i32(int32_t v) { return u32(uint32_t(v)); }
  Pack& f64(double v);
  Pack& raw(const Bytes& b);
  Pack& zeros(size_t n);
  // The id as four bytes (shorter ids are padded with spaces).
  Pack& fourcc(const std::string& id);
  const Bytes& bytes() const { return data_; }
  operator Bytes() const { return data_; }

 private:
  Bytes data_;
};

// A plain chunk: id, size (the data's, or `size` when given), data, a pad byte when the data's
// length is odd.
Bytes chunk(const std::string& id, const Bytes& data, std::optional<uint32_t> size = std::nullopt);
// "LIST"/"RIFF" with their type and the children one after the other; `size` overrides the size
// field (which counts the type).
Bytes list(const std::string& type, const std::vector<Bytes>& children,
           std::optional<uint32_t> size = std::nullopt);
Bytes riff(const std::string& type, const std::vector<Bytes>& children,
           std::optional<uint32_t> size = std::nullopt);
// The first n bytes.
Bytes truncate(const Bytes& bytes, size_t n);
Bytes concat(const std::vector<Bytes>& parts);

// UTF-16LE code units with a terminating 0 unit.
Bytes utf16(const std::u16string& text);
// Exactly `units` code units: the text, then zero units (no terminator when the text fills them).
Bytes utf16Fixed(const std::u16string& text, size_t units);
// A text with a terminator as 8-bit bytes.
Bytes text8(const std::string& text);

// "LIST" "UNFO" with a "UNAM" name.
Bytes unfo(const std::u16string& name);
// "LIST" "DMRF" with the optional children in this order: "refh", "guid", "name", "file", "vers".
struct ReferenceSpec {
  std::optional<std::vector<uint8_t>> classId;  // 16 bytes
  uint32_t validData = 0;
  std::optional<std::vector<uint8_t>> guid;
  std::optional<std::u16string> name;
  std::optional<std::u16string> file;
  std::optional<std::pair<uint32_t, uint32_t>> version;
};
Bytes reference(const ReferenceSpec& spec);
// 16 bytes 0, 1, ..., 15 plus `seed`.
std::vector<uint8_t> guidBytes(uint8_t seed);

}  // namespace sonvek_kit
