#pragma once

#include <Vantor/utility/export.h>

#include <cstdint>
#include <vector>

namespace Vantor::Detail {

// What a command buffer recorded, kind and key arguments of each command, kept only while a test
// attaches one (the recording code checks a null pointer and nothing else).
class VANTOR_API VCommandLog final {
 public:
  enum Kind : uint8_t {
    PipelineBarrier,
    CopyBuffer,
    UpdateBuffer,
    FillBuffer,
    CopyBufferToImage,
    CopyImageToBuffer,
    ClearColorImage,
    BlitImage,
  };

  struct ImageBarrier {
    uint64_t image     = 0;
    uint32_t oldLayout = 0;
    uint32_t newLayout = 0;
    uint32_t aspect    = 0;
    uint32_t baseMip   = 0;
    uint32_t mipCount  = 0;
  };

  struct Entry {
    Kind kind = PipelineBarrier;
    // Per kind: barrier {src stage, dst stage, memory barriers}; copy {src offset, dst offset, size};
    // update {offset, size}; fill {offset, size, value}; image copies {buffer offset, mip, layout,
    // width, height}; clear {layout, value}; blit {src w, src h, src mip, dst w, dst h, dst mip, filter}.
    std::vector<uint64_t> args;
    std::vector<ImageBarrier> images;
  };

  void add(Kind k, std::vector<uint64_t> args) { entries.push_back(Entry{k, std::move(args), {}}); }
  size_t count(Kind k) const {
    size_t n = 0;
    for (auto& e : entries)
      if (e.kind == k) ++n;
    return n;
  }
  std::vector<const Entry*> of(Kind k) const {
    std::vector<const Entry*> r;
    for (auto& e : entries)
      if (e.kind == k) r.push_back(&e);
    return r;
  }

  std::vector<Entry> entries;
};

}  // namespace Vantor::Detail
