/*
 * Converts one mipmap level from its stored format to tightly packed RGBA, four bytes a pixel.
 * `_ztex_to_rgba` asks `layout_of` for the pixel or block size, checks that the input holds enough
 * bytes, and then hands raw pointers to a converter for the format. The converters do no bounds
 * checks of their own, so that size check has to come before them.
 */
#include <skarda/saturating.h>
#include <skarda/texture.h>

#include <squish.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace skarda {
namespace {
using detail::saturating_multiply;

[[noreturn]] void cannot_convert(TextureFormat format) {
  throw ParserError("texture",
                    "cannot convert format to rgba: " + std::to_string(static_cast<std::uint32_t>(format)));
}

/// Where each of red, green, blue and alpha lies in a pixel of `Width` bytes; -1 is opaque alpha.
template <int Width>
struct ByteOrder {
  // Byte offsets within one pixel, counted from its first byte in memory. `Width` is not used
  // here; it ties an order to the pixel size that `reorder` steps by.
  int red, green, blue, alpha;
};

// `in` must hold pixels * Width bytes and `out` pixels * 4. {2, 1, 0, -1} with a width of 3 turns
// the bytes 10 20 30 into 30 20 10 255.
template <int Width>
void reorder(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels, ByteOrder<Width> o) {
  for (std::size_t i = 0; i < pixels; ++i, in += Width, out += 4) {
    out[0] = in[o.red];
    out[1] = in[o.green];
    out[2] = in[o.blue];
    out[3] = o.alpha < 0 ? 255 : in[o.alpha];
  }
}

void from_a4r4g4b4(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 2, out += 4) {
    const unsigned v = in[0] | unsigned(in[1]) << 8;
    // 17 is 255 / 15, so four bits spread evenly over the full byte: 0 stays 0, 8 becomes 136 and
    // 15 becomes 255.
    out[0]           = std::uint8_t(((v >> 8) & 0xF) * 17);
    out[1]           = std::uint8_t(((v >> 4) & 0xF) * 17);
    out[2]           = std::uint8_t((v & 0xF) * 17);
    out[3]           = std::uint8_t(((v >> 12) & 0xF) * 17);
  }
}

// Each field is scaled by a single-precision factor and truncated, which leaves a full green at 254
// instead of 255. Textures are to look as they always did, so the rounding stays; the values are
// tabulated once per field width.
template <unsigned Bits>
constexpr std::array<std::uint8_t, 1u << Bits> expansion(float factor) {
  std::array<std::uint8_t, 1u << Bits> table{};
  // The cast cuts off the fraction: with five bits, 16 * 8.225806 is about 131.6 and gives 131.
  for (unsigned v = 0; v < table.size(); ++v)
    table[v] = static_cast<std::uint8_t>(static_cast<float>(v) * factor);
  return table;
}
constexpr auto expand5 = expansion<5>(8.225806f);
constexpr auto expand6 = expansion<6>(4.047619f);

void from_r5g6b5(const std::uint8_t* in, std::uint8_t* out, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, in += 2, out += 4) {
    const unsigned v = in[0] | unsigned(in[1]) << 8;
    // `v` has 16 bits, so the shift leaves at most 31 and the index stays inside the 32 entries;
    // the green mask does the same for its 64.
    out[0]           = expand5[v >> 11];
    out[1]           = expand6[(v >> 5) & 0x3F];
    out[2]           = expand5[v & 0x1F];
    out[3]           = 255;
  }
}

/// Decodes every stored block and clips it to the image; pixels no stored block covers keep 0.
void from_dxt(const std::uint8_t* blocks, std::uint32_t w, std::uint32_t h, std::uint32_t stored_columns,
              std::uint32_t stored_rows, std::size_t block_size, int flags, std::uint8_t* out) {
  // The image's block count is rounded up without adding to `w` first, which could overflow. An
  // image 6 wide needs two columns but has one stored, so one is decoded and pixels 4 and 5 of
  // each row keep 0.
  const std::uint32_t columns = std::min(stored_columns, w / 4 + (w % 4 != 0));
  const std::uint32_t rows    = std::min(stored_rows, h / 4 + (h % 4 != 0));
  const std::size_t pitch     = std::size_t(w) * 4;
  squish::u8 decoded[16 * 4];
  for (std::uint32_t by = 0; by < rows; ++by) {
    const std::uint32_t y0     = by * 4;
    const std::uint32_t height = std::min<std::uint32_t>(4, h - y0);
    for (std::uint32_t bx = 0; bx < columns; ++bx) {
      // The offset steps by `stored_columns`, the row length of the data, not by `columns`, the
      // number being decoded. Each call yields 4 x 4 RGBA pixels, 16 bytes a row.
      squish::Decompress(decoded, blocks + (std::size_t(by) * stored_columns + bx) * block_size, flags);
      const std::uint32_t x0    = bx * 4;
      const std::uint32_t width = std::min<std::uint32_t>(4, w - x0);
      for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(out + (y0 + y) * pitch + std::size_t(x0) * 4, decoded + y * 16, width * 4);
    }
  }
}

struct Layout {
  std::uint64_t bytes_per_pixel = 0;  // 0 for the block formats
  std::uint64_t block_size      = 0;
  int squish_flags              = 0;
};

// Formats not listed, P8 among them, end in a ParserError. A new format needs an entry here and a
// case in `_ztex_to_rgba`, whose default branch treats what is left as block data.
Layout layout_of(TextureFormat format) {
  switch (format) {
    case TextureFormat::B8G8R8A8:
    case TextureFormat::R8G8B8A8:
    case TextureFormat::A8B8G8R8:
    case TextureFormat::A8R8G8B8:
      return {4};
    case TextureFormat::B8G8R8:
    case TextureFormat::R8G8B8:
      return {3};
    case TextureFormat::A4R4G4B4:
    case TextureFormat::R5G6B5:
      return {2};
    case TextureFormat::DXT1:
      return {0, 8, squish::kDxt1};
    case TextureFormat::DXT3:
      return {0, 16, squish::kDxt3};
    case TextureFormat::DXT5:
      return {0, 16, squish::kDxt5};
    default:
      cannot_convert(format);
  }
}
}  // namespace

std::vector<std::uint8_t> _ztex_to_rgba(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h,
                                        TextureFormat format) {
  // Comes before the test for an empty image, so an unsupported format throws even when the width
  // or height is 0.
  const Layout layout = layout_of(format);
  if (w == 0 || h == 0) return {};

  // Stored blocks are counted rounding down, with at least one each way: a 10 x 10 DXT1 level
  // needs 2 * 2 * 8 = 32 bytes, and a 2 x 2 level still needs one block of 8.
  const std::uint32_t stored_columns = std::max<std::uint32_t>(1, w / 4);
  const std::uint32_t stored_rows    = std::max<std::uint32_t>(1, h / 4);
  const std::uint64_t pixels         = saturating_multiply(w, h);
  const std::uint64_t needed =
      layout.bytes_per_pixel != 0
          ? saturating_multiply(pixels, layout.bytes_per_pixel)
          : saturating_multiply(saturating_multiply(stored_columns, stored_rows), layout.block_size);
  // Surplus bytes are accepted and ignored; just a shortage is refused.
  if (needed > bytes.size()) {
    throw ParserError("texture", "level of " + std::to_string(w) + " x " + std::to_string(h) + " in format " +
                                     std::to_string(static_cast<std::uint32_t>(format)) + " needs " +
                                     std::to_string(needed) + " bytes but holds " +
                                     std::to_string(bytes.size()));
  }

  // The check above bounds the pixel count by the stored bytes, so this cannot overflow.
  std::vector<std::uint8_t> rgba(pixels * 4);
  const std::uint8_t* in = bytes.data();
  std::uint8_t* out      = rgba.data();
  switch (format) {
    case TextureFormat::B8G8R8A8:
      reorder<4>(in, out, pixels, {2, 1, 0, 3});
      break;
    case TextureFormat::R8G8B8A8:
      std::memcpy(out, in, pixels * 4);
      break;
    case TextureFormat::A8B8G8R8:
      reorder<4>(in, out, pixels, {3, 2, 1, 0});
      break;
    case TextureFormat::A8R8G8B8:
      reorder<4>(in, out, pixels, {1, 2, 3, 0});
      break;
    case TextureFormat::B8G8R8:
      reorder<3>(in, out, pixels, {2, 1, 0, -1});
      break;
    case TextureFormat::R8G8B8:
      reorder<3>(in, out, pixels, {0, 1, 2, -1});
      break;
    case TextureFormat::A4R4G4B4:
      from_a4r4g4b4(in, out, pixels);
      break;
    case TextureFormat::R5G6B5:
      from_r5g6b5(in, out, pixels);
      break;
    default:
      from_dxt(in, w, h, stored_columns, stored_rows, layout.block_size, layout.squish_flags, out);
      break;
  }
  return rgba;
}
}  // namespace skarda
