#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace SavesKit {

// One entry as it goes into the file. Every header field that a damaged archive gets wrong can
// be set apart from the data.
struct ZipEntry {
  std::string name;
  std::vector<uint8_t> data;
  bool deflate   = false;  // raw deflate through zlib, else stored
  uint16_t flags = 0;      // general purpose bits (bit 0: encrypted)
  std::optional<uint32_t> crc;
  std::optional<uint32_t> compressedSize;
  std::optional<uint32_t> size;
  std::optional<uint32_t> localOffset;  // as the central directory records it
};

// Writes ZIP files from the format's layout alone: local headers and data, the central
// directory and the end record, with chosen fields.
class ZipBuilder {
 public:
  ZipEntry& add(std::string name, std::vector<uint8_t> data, bool deflate = false);
  ZipEntry& add(std::string name, const std::string& data, bool deflate = false);

  std::vector<uint8_t> build() const;

  std::vector<ZipEntry> entries;
  // Replace the end record's entry count, directory size or offset.
  std::optional<uint16_t> entryCount;
  std::optional<uint32_t> directorySize;
  std::optional<uint32_t> directoryOffset;
};

uint32_t crc32Of(const std::vector<uint8_t>& data);
std::vector<uint8_t> rawDeflate(const std::vector<uint8_t>& data);
std::vector<uint8_t> bytesOf(const std::string& s);

}  // namespace SavesKit
