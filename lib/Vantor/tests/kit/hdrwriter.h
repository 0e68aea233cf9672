#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Kit {

using Rgbe = std::array<uint8_t, 4>;

// A Radiance picture: header lines up to the empty line, the resolution line, then the pixels
// flat (4 bytes each) or as run-length scanlines (head 2, 2, hi, lo and four planes of runs and
// literals). Broken variants are made by editing the fields or the bytes.
struct HdrFile {
  enum class Encoding { Flat, RunLength };

  std::vector<std::string> header = {"#?RADIANCE", "# written by the test kit", "FORMAT=32-bit_rle_rgbe"};
  std::string resolution;  // empty: "-Y <height> +X <width>"
  int width         = 0;
  int height        = 0;
  Encoding encoding = Encoding::Flat;
  std::vector<Rgbe> pixels;  // rows top to bottom

  std::vector<uint8_t> bytes() const;
};

// One run-length scanline: runs for three or more equal bytes, literals for the rest.
std::vector<uint8_t> hdrRunLengthScanline(const Rgbe* pixels, int width);

// A test picture with runs and noise, so both kinds of packets appear.
std::vector<Rgbe> hdrPattern(int width, int height);

// The float the engine must decode from one RGBE channel.
float hdrChannel(uint8_t v, uint8_t e);

}  // namespace Vantor::Kit
