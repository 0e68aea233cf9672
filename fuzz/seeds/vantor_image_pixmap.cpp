// Writes the first corpus of the image target: small images of every codec, made by the kit's
// writers and by the engine's own encoders.
#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memwriter.h>
#include <vantor_kit/ddswriter.h>
#include <vantor_kit/dxtblocks.h>
#include <vantor_kit/hdrwriter.h>
#include <vantor_kit/pngwriter.h>
#include <vantor_kit/pnmwriter.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace Vantor;

namespace {

// Images come from two sources: the kit's writers, which set header fields one by one, and the
// engine's encoders, which are handed a filled Pixmap. Both end in put, which numbers the files
// across all codecs. The folder is shared state that main must set before the first put.
std::string folder;
// Keeps names apart, as many seeds share one: the first image becomes 0-dds, the next 1-dds.
int counter = 0;

void put(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(folder + "/" + std::to_string(counter++) + "-" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Fills n bytes with a repeatable pattern. As 37 is odd, 256 bytes in a row are all different;
// byte 7 is 270 - 256 = 14.
std::vector<uint8_t> ramp(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 37 + 11);
  return v;
}

// Fills a w by h image with the ramp, whatever the format makes of those bytes, and lets the
// engine save it as ext. The ramp is sized by the image itself, so the copy fits exactly.
std::vector<uint8_t> encoded(TextureFormat frm, uint32_t w, uint32_t h, const char* ext) {
  Pixmap img(w, h, frm);
  const auto px = ramp(img.dataSize());
  std::memcpy(img.data(), px.data(), px.size());
  std::vector<uint8_t> out;
  MemWriter writer(out);
  img.save(writer, ext);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  folder = argv[1];

  for (const char* fourCC : {"DXT1", "DXT3", "DXT5"}) {
    Kit::DdsFile dds;
    dds.fourCC         = fourCC;
    dds.width          = 8;
    dds.height         = 6;
    dds.mipCount       = 4;
    const size_t block = std::string(fourCC) == "DXT1" ? 8 : 16;
    // Blocks for each level, rounded up to 4x4: 8x6 takes 4, and 4x3, 2x1 and 1x1 take one each.
    // That is 56 bytes for DXT1 and 112 for the others.
    dds.levels         = ramp(block * (4 + 1 + 1 + 1));
    put("dds", dds.bytes());
  }

  const int types[][2] = {{Kit::PngFile::Grey, 1}, {Kit::PngFile::Grey, 4}, {Kit::PngFile::Grey, 16},
                          {Kit::PngFile::Rgb, 8},  {Kit::PngFile::Rgb, 16}, {Kit::PngFile::GreyAlpha, 8},
                          {Kit::PngFile::Rgba, 8}, {Kit::PngFile::Rgba, 16}};
  for (const auto& t : types) {
    Kit::PngFile png;
    png.colorType  = t[0];
    png.depth      = t[1];
    png.width      = 5;
    png.height     = 3;
    // Covers interlacing without a second loop: the three 8-bit types have it, the other depths do
    // not.
    png.interlaced = t[1] == 8;
    png.rows       = ramp(Kit::PngFile::rowBytes(t[0], t[1], 5) * 3);
    put("png", png.bytes());
  }
  Kit::PngFile pal;
  pal.colorType = Kit::PngFile::Palette;
  pal.depth     = 4;
  pal.width     = 6;
  pal.height    = 2;
  // Two rows of six 4-bit indices, 0 1 2 3 4 5 and 1 0 3 2 5 4, all within the six colours added
  // below.
  pal.rows      = {0x01, 0x23, 0x45, 0x10, 0x32, 0x54};
  for (int i = 0; i < 6; ++i) pal.palette.push_back({uint8_t(i * 40), uint8_t(i * 20), uint8_t(255 - i)});
  put("png", pal.bytes());
  // Shorter than the palette on purpose of the format: PNG treats the colours without an entry,
  // here the last three, as opaque.
  pal.transparency = {0, 64, 128};
  put("png", pal.bytes());

  for (auto enc : {Kit::HdrFile::Encoding::Flat, Kit::HdrFile::Encoding::RunLength}) {
    Kit::HdrFile hdr;
    // Radiance run-length scanlines need a width of at least 8, so 7 stays flat and 40 can be
    // packed.
    hdr.width    = enc == Kit::HdrFile::Encoding::Flat ? 7 : 40;
    hdr.height   = 3;
    hdr.encoding = enc;
    hdr.pixels   = Kit::hdrPattern(hdr.width, hdr.height);
    put("hdr", hdr.bytes());
  }

  // Three bytes a pixel for P6, 3 * 2 * 3 = 18; P5 has one, so 4 * 2 = 8.
  put("pnm", Kit::pnmBytes("P6", 3, 2, ramp(18)));
  put("pnm", Kit::pnmBytes("P5", 4, 2, ramp(8)));
  put("jpg", encoded(TextureFormat::RGB8, 9, 7, "jpg"));
  put("bmp", encoded(TextureFormat::RGBA8, 5, 3, "bmp"));
  put("tga", encoded(TextureFormat::RG8, 5, 3, "tga"));
  put("hdr", encoded(TextureFormat::RGBA32F, 4, 2, "hdr"));
  return 0;
}
