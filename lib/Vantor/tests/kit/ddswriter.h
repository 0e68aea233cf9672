#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Kit {

// A DDS file as the engine reads it: magic, 124-byte header with height, width, mip count and
// FourCC at their offsets, then the levels' blocks as given.
struct DdsFile {
  std::string fourCC = "DXT1";
  uint32_t width     = 4;
  uint32_t height    = 4;
  uint32_t mipCount  = 1;
  std::vector<uint8_t> levels;

  std::vector<uint8_t> bytes() const;
};

}  // namespace Vantor::Kit
