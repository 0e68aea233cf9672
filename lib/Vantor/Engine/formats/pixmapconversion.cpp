/*
 * Converts an image from one pixel format to another into a newly allocated record. Uncompressed
 * sources go channel by channel through templates chosen at run time by the input and output
 * channel types, while DXT sources are unpacked block by block with squish. DXT output and formats
 * that the channel split would misread are refused with an exception. A conversion covers the base
 * level alone, so its result has one mip level; asking for the format the image already has copies
 * everything instead.
 */
#include <Vantor/formats/pixmap.h>
#include <Vantor/formats/pixmapimpl.h>

#include <squish.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace Vantor {

namespace {

[[noreturn]] void unimplemented() {
  throw std::runtime_error("unimplemented");
}

bool isDxt(TextureFormat frm) {
  return frm == TextureFormat::DXT1 || frm == TextureFormat::DXT3 || frm == TextureFormat::DXT5;
}

// Formats whose bytes the channel rules cannot interpret: no size, or packed bit layouts that
// the per-channel split would misread.
bool hasNoChannelRule(TextureFormat frm) {
  return frm == TextureFormat::Undefined || uint8_t(frm) >= uint8_t(TextureFormat::Last) ||
         frm == TextureFormat::R11G11B10UF || frm == TextureFormat::RGBA16F ||
         frm == TextureFormat::Depth24S8;
}

void checkConvertible(TextureFormat from, TextureFormat to) {
  if (hasNoChannelRule(from) || hasNoChannelRule(to) || isDxt(to)) unimplemented();
}

enum class ChannelType { U8, U16, U32, F32 };

bool isFloatFormat(TextureFormat frm) {
  return (uint8_t(frm) >= uint8_t(TextureFormat::R32F) && uint8_t(frm) <= uint8_t(TextureFormat::RGBA32F)) ||
         frm == TextureFormat::Depth32F;
}

ChannelType channelType(TextureFormat frm) {
  // Bytes per channel: RGBA16 gives 8 / 4 = 2, Depth24x8 gives 4 / 1 = 4. checkConvertible must
  // have run first, as formats without a rule have zero components and would divide by zero.
  switch (Pixmap::blockSizeForFormat(frm) / Pixmap::componentCount(frm)) {
    case 1:
      return ChannelType::U8;
    case 2:
      return ChannelType::U16;
    case 4:
      return isFloatFormat(frm) ? ChannelType::F32 : ChannelType::U32;
  }
  unimplemented();
}

template <class T>
constexpr T fullValue() {
  // Full intensity is 1 for floats and all bits set for integers, such as 255 for uint8_t.
  if constexpr (std::is_same_v<T, float>)
    return 1.0f;
  else
    return T(~T(0));
}

// Written so that NaN falls to 0 instead of reaching a float-to-integer cast.
double unitClamp(float v) {
  return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0;
}

template <class Out, class In>
Out convertChannel(In v) {
  if constexpr (std::is_same_v<Out, In>) {
    return v;
  } else if constexpr (std::is_same_v<Out, uint8_t>) {
    // Takes the high byte, so 0x1234 becomes 0x12; the 32-bit case below takes the low byte
    // instead.
    if constexpr (std::is_same_v<In, uint16_t>) return uint8_t(v >> 8);
    if constexpr (std::is_same_v<In, uint32_t>) return uint8_t(v & 0xFF);
    // The product is truncated, not rounded: 0.5 * 255 = 127.5 gives 127.
    if constexpr (std::is_same_v<In, float>) return uint8_t(unitClamp(v) * 255.0);
  } else if constexpr (std::is_same_v<Out, uint16_t>) {
    // The low byte is filled from the lowest bit: 0x81 becomes 0x81FF and 0x80 becomes 0x8000.
    // Shifting back by 8 restores the input.
    if constexpr (std::is_same_v<In, uint8_t>) return uint16_t((v << 8) | ((v & 1) ? 0xFF : 0x00));
    if constexpr (std::is_same_v<In, uint32_t>) return uint16_t(v & 0xFFFF);
    if constexpr (std::is_same_v<In, float>) return uint16_t(unitClamp(v) * 65535.0);
  } else if constexpr (std::is_same_v<Out, uint32_t>) {
    // Narrow integers zero-extend, the inverse of keeping the low bits, so 8 -> 32 -> 8 is exact.
    if constexpr (std::is_integral_v<In>) return uint32_t(v);
    if constexpr (std::is_same_v<In, float>) {
      // The negated test also catches NaN, which like a value of 2^32 or more has no defined
      // conversion to uint32_t.
      if (!(v > 0.0f)) return 0;
      return v >= 4294967296.0f ? 0xFFFFFFFFu : uint32_t(v);
    }
  } else {
    if constexpr (std::is_same_v<In, uint8_t>) return float(v / 255.0);
    if constexpr (std::is_same_v<In, uint16_t>) return float(v / 65535.0);
    if constexpr (std::is_same_v<In, uint32_t>) return float(v);
  }
}

template <class Out, class In>
void noncompresedConv(uint8_t* dst, const uint8_t* src, size_t pixels, size_t srcCc, size_t dstCc) {
  const size_t srcStride = srcCc * sizeof(In);
  const size_t dstStride = dstCc * sizeof(Out);
  for (size_t i = 0; i < pixels; ++i) {
    // Channels the source lacks keep these defaults: one R8 pixel of 200 becomes 200, 0, 0, 255 in
    // RGBA8.
    Out px[4] = {Out(0), Out(0), Out(0), fullValue<Out>()};
    for (size_t c = 0; c < srcCc; ++c) {
      In v;
      std::memcpy(&v, src + c * sizeof(In), sizeof(In));
      px[c] = convertChannel<Out, In>(v);
    }
    std::memcpy(dst, px, dstStride);
    src += srcStride;
    dst += dstStride;
  }
}

template <class Out>
void convertFrom(ChannelType in, uint8_t* dst, const uint8_t* src, size_t pixels, size_t srcCc,
                 size_t dstCc) {
  switch (in) {
    case ChannelType::U8:
      return noncompresedConv<Out, uint8_t>(dst, src, pixels, srcCc, dstCc);
    case ChannelType::U16:
      return noncompresedConv<Out, uint16_t>(dst, src, pixels, srcCc, dstCc);
    case ChannelType::U32:
      return noncompresedConv<Out, uint32_t>(dst, src, pixels, srcCc, dstCc);
    case ChannelType::F32:
      return noncompresedConv<Out, float>(dst, src, pixels, srcCc, dstCc);
  }
}

int squishMode(TextureFormat frm) {
  switch (frm) {
    case TextureFormat::DXT1:
      return squish::kDxt1;
    case TextureFormat::DXT3:
      return squish::kDxt3;
    default:
      return squish::kDxt5;
  }
}

}  // namespace

Pixmap::Pixmap(const Pixmap& src, TextureFormat conv) {
  const Impl& from = src.record();
  // Tested before checkConvertible, so a same-format copy works even for formats that cannot be
  // converted, and it keeps the mip levels.
  if (conv == from.frm) {
    impl.reset(new Impl(from));
    return;
  }
  checkConvertible(from.frm, conv);
  // convertDxt copies 8-bit RGB or RGBA bytes as they are, so other targets go through a temporary
  // RGBA8 image; DXT1 to R16 unpacks first and then widens the red channel.
  if (isDxt(from.frm) && conv != TextureFormat::RGB8 && conv != TextureFormat::RGBA8) {
    const Impl rgba(from, TextureFormat::RGBA8);
    impl.reset(new Impl(rgba, conv));
    return;
  }
  impl.reset(new Impl(from, conv));
}

Pixmap::Impl::Impl(const Impl& src, TextureFormat conv) : w(src.w), h(src.h), frm(conv) {
  // Checked before the allocation: if this constructor threw afterwards, the destructor would not
  // run and data would be lost.
  checkConvertible(src.frm, conv);
  dataSz = levelBytes(conv, w, h);
  if (dataSz > 0) {
    data = static_cast<uint8_t*>(std::malloc(dataSz));
    if (data == nullptr) throw std::bad_alloc();
  }
  if (src.frm == TextureFormat::RGB8 && conv == TextureFormat::RGBA8) {
    const size_t pixels = size_t(w) * h;
    for (size_t i = 0; i < pixels; ++i) {
      data[i * 4 + 0] = src.data[i * 3 + 0];
      data[i * 4 + 1] = src.data[i * 3 + 1];
      data[i * 4 + 2] = src.data[i * 3 + 2];
      data[i * 4 + 3] = 255;
    }
  } else if (isDxt(src.frm)) {
    convertDxt(src);
  } else {
    convertChannels(src);
  }
}

// Edge blocks of images whose size is not a multiple of 4 are cut: only their pixels inside the
// image are stored.
void Pixmap::Impl::convertDxt(const Impl& src) {
  const size_t blocksW    = (size_t(w) + 3) / 4;
  const size_t blocksH    = (size_t(h) + 3) / 4;
  const size_t blockBytes = blockSizeForFormat(src.frm);
  const size_t outBpp     = bppForFormat(frm);
  const int mode          = squishMode(src.frm);
  uint8_t rgba[4 * 4 * 4];
  for (size_t by = 0; by < blocksH; ++by) {
    // For a height of 5 the first block row gives 4 rows and the second 5 - 4 = 1.
    const size_t rows = std::min<size_t>(4, h - by * 4);
    for (size_t bx = 0; bx < blocksW; ++bx) {
      squish::Decompress(rgba, src.data + (bx + by * blocksW) * blockBytes, mode);
      const size_t cols = std::min<size_t>(4, w - bx * 4);
      for (size_t y = 0; y < rows; ++y) {
        // In a 5-pixel-wide image, the block at 1,1 starts at pixel (4 + 0) * 5 + 4 = 24.
        uint8_t* out      = data + ((by * 4 + y) * w + bx * 4) * outBpp;
        const uint8_t* in = rgba + y * 16;
        // outBpp is 3 or 4 here; with 3 the alpha byte of each texel is left out.
        for (size_t x = 0; x < cols; ++x) std::memcpy(out + x * outBpp, in + x * 4, outBpp);
      }
    }
  }
}

void Pixmap::Impl::convertChannels(const Impl& src) {
  const size_t pixels  = size_t(w) * h;
  const size_t srcCc   = componentCount(src.frm);
  const size_t dstCc   = componentCount(frm);
  const ChannelType in = channelType(src.frm);
  // The output type picks the template here and convertFrom picks the input type, which gives
  // sixteen pairs.
  switch (channelType(frm)) {
    case ChannelType::U8:
      return convertFrom<uint8_t>(in, data, src.data, pixels, srcCc, dstCc);
    case ChannelType::U16:
      return convertFrom<uint16_t>(in, data, src.data, pixels, srcCc, dstCc);
    case ChannelType::U32:
      return convertFrom<uint32_t>(in, data, src.data, pixels, srcCc, dstCc);
    case ChannelType::F32:
      return convertFrom<float>(in, data, src.data, pixels, srcCc, dstCc);
  }
}

}  // namespace Vantor
