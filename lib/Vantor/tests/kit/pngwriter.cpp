/*
 * Encodes a PngFile into an in-memory PNG through libpng. bytes() first checks the row buffer
 * against rowBytes(), then hands header, palette, transparency and rows to libpng, whose output
 * append() collects in a vector. A row buffer of the wrong size ends in a logic_error.
 */
#include "pngwriter.h"

#include <png.h>

#include <stdexcept>

namespace Vantor::Kit {

namespace {

void append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

void noFlush(png_structp) {}

int channels(int colorType) {
  switch (colorType) {
    case PngFile::Rgb:
      return 3;
    case PngFile::GreyAlpha:
      return 2;
    case PngFile::Rgba:
      return 4;
    default:
      return 1;
  }
}

}  // namespace

// The bits of a row are rounded up to whole bytes: a Grey row 10 wide at depth 1 has 10 bits, and
// (10 + 7) / 8 gives 2 bytes.
size_t PngFile::rowBytes(int colorType, int depth, uint32_t width) {
  return (size_t(width) * size_t(channels(colorType)) * size_t(depth) + 7) / 8;
}

std::vector<uint8_t> PngFile::bytes() const {
  if (rows.size() != rowBytes(colorType, depth, width) * height)
    throw std::logic_error("png rows do not fit");
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info  = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the fixture");
  }
  png_set_write_fn(png, &out, append, noFlush);
  png_set_IHDR(png, info, width, height, depth, colorType,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> pal;
  for (const auto& c : palette) pal.push_back(png_color{c[0], c[1], c[2]});
  if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
  if (!transparency.empty()) png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
  png_write_info(png, info);
  const size_t stride = rowBytes(colorType, depth, width);
  const int passes    = png_set_interlace_handling(png);
  // With Adam7 there are 7 passes, and libpng wants the full-size rows again in each, picking the
  // pixels of the pass itself. Without interlacing there is one pass.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace Vantor::Kit
