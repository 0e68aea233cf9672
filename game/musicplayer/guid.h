#pragma once

#include <cstdint>

namespace Dx8 {

// 16 bytes as the file holds them. Packed to 4 so it can sit inside the file's records at the
// offsets they have on disk.
#pragma pack(push, 4)
struct GUID {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint64_t Data4 = 0;

  bool operator==(const GUID& other) const {
    return Data1 == other.Data1 && Data2 == other.Data2 && Data3 == other.Data3 && Data4 == other.Data4;
  }
};
#pragma pack(pop)
static_assert(sizeof(GUID) == 16);

}  // namespace Dx8
