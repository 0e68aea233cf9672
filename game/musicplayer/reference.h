#pragma once

#include "musicplayer/guid.h"

#include <cstdint>
#include <string>

namespace Dx8 {

class Riff;

struct DMUS_IO_VERSION {
  uint32_t dwVersionMS = 0;
  uint32_t dwVersionLS = 0;
};

// Only the class id of a "refh" record is kept.
struct DMUS_IO_REFERENCE {
  GUID guidClassID;
};

// A "DMRF" list: how a segment names its style and a band its DLS collection. Only `file` is used
// afterwards, as the cache key.
class Reference final {
 public:
  Reference() = default;
  // The caller has consumed and tested the list type.
  explicit Reference(Riff& list);

  DMUS_IO_REFERENCE header;
  GUID guid;
  std::u16string name;
  std::u16string file;
  std::u16string category;
  DMUS_IO_VERSION version;
};

}  // namespace Dx8
