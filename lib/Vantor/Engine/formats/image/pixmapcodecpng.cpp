/*
 * Reads and writes PNG images through libpng, using the engine's devices as its streams. Loading
 * checks the signature, lets decodePng fill a malloc'd buffer with tightly packed rows, and hands
 * that buffer to the caller. Saving maps the texture format to a PNG colour type and depth, checks
 * the source size, then writes row by row. Errors in libpng jump back to the setjmp in decodePng
 * or encodePng, which return false so that load and save can destroy the libpng structs.
 */
#include "pixmapcodecpng.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/formats/texturesize.h>
#include <Vantor/io/idevice.h>
#include <Vantor/io/odevice.h>

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace Vantor {

namespace {

// Deflate cannot expand data by much more than 1032 to 1, so a header announcing more pixel
// bytes than that from the whole stream is forged; the slack covers tiny images.
constexpr uint64_t deflateExpansion = 1032;
constexpr uint64_t decodedSlack     = 64 * 1024;

// Filled only when decoding succeeds; bpp counts bytes per pixel, not bits.
struct Decoded {
  uint32_t w        = 0;
  uint32_t h        = 0;
  TextureFormat frm = TextureFormat::Undefined;
  size_t bpp        = 0;
};

// Here depth is bits per channel while bpp is bytes per pixel, so RGB16 has depth 16 and bpp 6.
struct Encoding {
  int colorType = 0;
  int depth     = 0;
  size_t bpp    = 0;
};

// libpng requires that its error handler never return, so this jumps to the setjmp of the running
// decodePng or encodePng.
[[noreturn]] void onError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Warnings are dropped, and decoding or encoding carries on after them.
void onWarning(png_structp, png_const_charp) {}

// This callback cannot return a status, so a short read is turned into a libpng error, which ends
// the decode.
void readStream(png_structp png, png_bytep out, size_t n) {
  auto* impl = static_cast<PixmapCodecPng::Impl*>(png_get_io_ptr(png));
  if (impl->data->read(out, n) != n) png_error(png, "unable to read input stream");
}

void writeStream(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<ODevice*>(png_get_io_ptr(png));
  if (out->write(data, n) != n) png_error(png, "unable to write output stream");
}

void flushStream(png_structp png) {
  static_cast<ODevice*>(png_get_io_ptr(png))->flush();
}

// libpng reports errors by longjmp, so this frame holds nothing that needs a destructor; the
// buffer lives in impl, outside it.
bool decodePng(png_structp png, png_infop info, PixmapCodecPng::Impl& impl, size_t streamSize, Decoded& out) {
  // Must come before the other libpng calls here, since any of them may jump back to it. The
  // second return, with a nonzero value, lands in this branch.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &impl, readStream);
  // load has already consumed the 8 signature bytes, so libpng must not expect them again.
  png_set_sig_bytes(png, 8);
  png_set_user_limits(png, Detail::maxImageDimension, Detail::maxImageDimension);
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  const int depth     = png_get_bit_depth(png, info);
  const int colorType = png_get_color_type(png, info);
  const bool wide     = depth == 16;
  TextureFormat frm   = TextureFormat::Undefined;
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      // Samples of 1, 2 or 4 bits are widened to one byte each, which matches the one-byte R8
      // pixel.
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      frm = wide ? TextureFormat::R16 : TextureFormat::R8;
      break;
    case PNG_COLOR_TYPE_RGB:
      if (depth != 8 && depth != 16) return false;
      frm = wide ? TextureFormat::RGB16 : TextureFormat::RGB8;
      break;
    case PNG_COLOR_TYPE_PALETTE:
      png_set_palette_to_rgb(png);
      // A tRNS chunk gives palette entries alpha, and the palette expansion then yields four
      // channels instead of three. Palette indices have at most 8 bits, so the wide formats never
      // apply.
      frm = png_get_valid(png, info, PNG_INFO_tRNS) ? TextureFormat::RGBA8 : TextureFormat::RGB8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      if (depth != 8 && depth != 16) return false;
      frm = wide ? TextureFormat::RG16 : TextureFormat::RG8;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      if (depth != 8 && depth != 16) return false;
      frm = wide ? TextureFormat::RGBA16 : TextureFormat::RGBA8;
      break;
    default:
      return false;
  }
  // PNG stores 16-bit samples high byte first; swapping delivers them low byte first.
  if (wide) png_set_swap(png);

  const size_t bpp     = Pixmap::bppForFormat(frm);
  const uint64_t bytes = uint64_t(w) * h * bpp;
  // A 4096x4096 RGBA8 image needs 67108864 bytes, so the stream must hold at least 64965 bytes to
  // pass. A 100x100 one needs 40000, which the slack alone covers.
  if (bytes > deflateExpansion * uint64_t(streamSize) + decodedSlack) return false;

  // Has to be requested before png_read_update_info, which fixes the row layout. It returns 7
  // passes for an interlaced image and 1 otherwise.
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The rows libpng will deliver must be exactly the rows the buffer is sized for.
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t(w) * bpp) return false;

  // Stored in impl straight away, so load can still free it if a later row fails and control jumps
  // out.
  impl.out = static_cast<uint8_t*>(std::malloc(bytes > 0 ? size_t(bytes) : 1));
  if (impl.out == nullptr) return false;
  // Each pass visits every row again and fills in more of its pixels, so the rows must keep their
  // contents between passes.
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < h; ++y) png_read_row(png, impl.out + size_t(y) * rowBytes, nullptr);
  // Reads through to the end of the image, so damage or truncation after the last row still fails
  // the load.
  png_read_end(png, nullptr);

  out = Decoded{w, h, frm, bpp};
  return true;
}

// Formats outside this list, block-compressed and float ones included, are refused.
bool encodingOf(TextureFormat frm, Encoding& enc) {
  switch (frm) {
    case TextureFormat::R8:
      enc = {PNG_COLOR_TYPE_GRAY, 8, 1};
      return true;
    case TextureFormat::RG8:
      enc = {PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2};
      return true;
    case TextureFormat::RGB8:
      enc = {PNG_COLOR_TYPE_RGB, 8, 3};
      return true;
    case TextureFormat::RGBA8:
      enc = {PNG_COLOR_TYPE_RGB_ALPHA, 8, 4};
      return true;
    case TextureFormat::R16:
    // Depth is written as plain 16-bit gray, so loading that file again gives R16.
    case TextureFormat::Depth16:
      enc = {PNG_COLOR_TYPE_GRAY, 16, 2};
      return true;
    case TextureFormat::RG16:
      enc = {PNG_COLOR_TYPE_GRAY_ALPHA, 16, 4};
      return true;
    case TextureFormat::RGB16:
      enc = {PNG_COLOR_TYPE_RGB, 16, 6};
      return true;
    case TextureFormat::RGBA16:
      enc = {PNG_COLOR_TYPE_RGB_ALPHA, 16, 8};
      return true;
    default:
      return false;
  }
}

// Like decodePng, it keeps no object with a destructor in its frame, because an error leaves by
// longjmp. Bytes already written to output stay there on failure.
bool encodePng(png_structp png, png_infop info, ODevice& output, const Encoding& enc, const uint8_t* data,
               uint32_t w, uint32_t h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &output, writeStream, flushStream);
  png_set_IHDR(png, info, w, h, enc.depth, enc.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Comes after png_write_info because libpng only honours the swap once the header has set the
  // bit depth. Source samples are low byte first, and PNG wants the reverse.
  if (enc.depth == 16) png_set_swap(png);
  // Source rows are taken as packed without padding: 5 RGB8 pixels make a stride of 15 bytes.
  const size_t stride = size_t(w) * enc.bpp;
  for (uint32_t y = 0; y < h; ++y) png_write_row(png, data + size_t(y) * stride);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

// Peeking leaves the signature in the stream for load to read again.
bool PixmapCodecPng::testFormat(const Context& ctx) const {
  png_byte sig[8];
  return ctx.peek(sig, 8) == 8 && png_sig_cmp(sig, 0, 8) == 0;
}

uint8_t* PixmapCodecPng::load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                              size_t& dataSz, uint32_t& bpp) const {
  IDevice& in = ctx.device;
  png_byte sig[8];
  if (in.read(sig, 8) != 8 || png_sig_cmp(sig, 0, 8) != 0) return nullptr;

  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png == nullptr) return nullptr;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return nullptr;
  }
  // Lives in this frame, outside the one the longjmp abandons, so its out pointer remains usable
  // after a failed decode.
  Impl impl{&in, nullptr};
  Decoded result;
  const bool ok = decodePng(png, info, impl, in.size(), result);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) {
    // The pointer is null if decoding failed before the allocation, and free accepts that.
    std::free(impl.out);
    return nullptr;
  }
  w      = result.w;
  h      = result.h;
  frm    = result.frm;
  mipCnt = 1;
  dataSz = size_t(result.w) * result.h * result.bpp;
  bpp    = uint32_t(result.bpp);
  return impl.out;
}

bool PixmapCodecPng::save(ODevice& output, const char* ext, const uint8_t* data, size_t dataSz, uint32_t w,
                          uint32_t h, TextureFormat frm) const {
  // A null extension means no preference and is accepted; otherwise the match is exact and
  // case-sensitive.
  if (ext != nullptr && std::strcmp(ext, "png") != 0) return false;
  Encoding enc;
  if (!encodingOf(frm, enc)) return false;
  uint64_t needed = 0;
  // encodePng reads h full rows without further checks, so a source that is too small must be
  // refused here. Extra bytes are ignored.
  if (!Detail::levelByteSize(frm, w, h, needed) || needed > dataSz) return false;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  const bool ok = encodePng(png, info, output, enc, data, w, h);
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace Vantor
