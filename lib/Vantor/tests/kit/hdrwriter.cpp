/*
 * Writes Radiance pictures byte by byte and supplies pixels and expected floats to check a decoder
 * with. The text head comes first, then the pixels as they are or one encoded scanline per row.
 */
#include "hdrwriter.h"

#include <cmath>

namespace Vantor::Kit {

namespace {

// Bytes 5 5 5 5 7 8 become 132, 5 (a run of four) and 2, 7, 8 (two literals). Runs end at 127
// because 128 + 127 = 255 is the largest count byte.
void encodePlane(std::vector<uint8_t>& out, const std::vector<uint8_t>& plane) {
  size_t i       = 0;
  const size_t n = plane.size();
  while (i < n) {
    size_t run = 1;
    while (i + run < n && run < 127 && plane[i + run] == plane[i]) ++run;
    if (run >= 3) {
      out.push_back(uint8_t(128 + run));
      out.push_back(plane[i]);
      i += run;
      continue;
    }
    // Literal up to the next run of three, at most 128 bytes.
    size_t len = 0;
    // Fewer than three equal bytes start at i here, so the break cannot happen at len 0 and each
    // packet moves forward.
    while (i + len < n && len < 128) {
      if (i + len + 2 < n && plane[i + len] == plane[i + len + 1] && plane[i + len] == plane[i + len + 2])
        break;
      ++len;
    }
    out.push_back(uint8_t(len));
    out.insert(out.end(), plane.begin() + long(i), plane.begin() + long(i + len));
    i += len;
  }
}

}  // namespace

// Each channel is encoded as its own plane, which puts equal bytes side by side. The width must
// fit the two head bytes: 300 is written as 1, 44.
std::vector<uint8_t> hdrRunLengthScanline(const Rgbe* pixels, int width) {
  std::vector<uint8_t> out = {2, 2, uint8_t(width >> 8), uint8_t(width & 0xFF)};
  std::vector<uint8_t> plane(static_cast<size_t>(width));
  for (int c = 0; c < 4; ++c) {
    for (int x = 0; x < width; ++x) plane[size_t(x)] = pixels[x][size_t(c)];
    encodePlane(out, plane);
  }
  return out;
}

std::vector<uint8_t> HdrFile::bytes() const {
  std::string head;
  for (const auto& line : header) head += line + "\n";
  head += "\n";
  head += resolution.empty() ? "-Y " + std::to_string(height) + " +X " + std::to_string(width) : resolution;
  head += "\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  // Flat writes all of `pixels` whatever the size fields say; the run-length way needs at least
  // width * height of them.
  if (encoding == Encoding::Flat) {
    for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  for (int y = 0; y < height; ++y) {
    const auto line = hdrRunLengthScanline(pixels.data() + size_t(y) * size_t(width), width);
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<Rgbe> hdrPattern(int width, int height) {
  std::vector<Rgbe> px(size_t(width) * size_t(height));
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The fixed seed and unsigned wrap-around give the same picture each time. Columns 0 to 15
      // hold 200 in the first channel, 16 to 31 noise, and so on.
      seed    = seed * 1103515245u + 12345u;
      Rgbe& p = px[size_t(y) * size_t(width) + size_t(x)];
      p[0]    = (x / 16) % 2 ? uint8_t(seed >> 16) : uint8_t(200);  // noise and runs
      p[1]    = uint8_t(x + y);
      p[2]    = uint8_t(y * 3);
      p[3]    = (x + y) % 7 == 0 ? 0 : uint8_t(128 + (y % 8));  // e = 0 gives black
    }
  return px;
}

float hdrChannel(uint8_t v, uint8_t e) {
  // 136 is the exponent bias 128 plus 8 for the division by 256: v = 128, e = 129 gives 128 / 128
  // = 1.0.
  return e == 0 ? 0.0f : float(v) * std::ldexp(1.0f, int(e) - 136);
}

}  // namespace Vantor::Kit
