#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <cstddef>
#include <cstdint>

namespace Vantor::Detail {

// Largest width or height the decoders accept; it keeps a forged header from asking for a buffer
// that no real texture needs.
constexpr uint32_t maxImageDimension = 16384;

// Byte sizes of image levels in 64 bits, for callers that size buffers from untrusted headers.
// They return false on overflow instead of wrapping.
bool levelByteSize(TextureFormat frm, uint64_t w, uint64_t h, uint64_t& bytes);
bool mipChainByteSize(TextureFormat frm, uint64_t w, uint64_t h, uint32_t mipCnt, uint64_t& bytes);

}  // namespace Vantor::Detail
