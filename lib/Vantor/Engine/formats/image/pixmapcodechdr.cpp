#include "pixmapcodechdr.h"

#include <Vantor/io/idevice.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Vantor {

namespace {

constexpr size_t lineCapacity  = 256;
constexpr uint32_t rleMinWidth = 8;
constexpr uint32_t rleMaxWidth = 32767;

// Reads one header line into line (without its newline). consumed counts the bytes the line took
// from the stream, so the caller knows how much of the stream is left.
bool readToken(IDevice& in, char (&line)[lineCapacity], uint64_t& consumed) {
  const size_t got = in.read(line, lineCapacity);
  if (got == 0) return false;
  size_t end = 0;
  while (end < got && line[end] != '\0' && line[end] != '\n') ++end;
  if (end == got) return false;
  const size_t rest = got - end - 1;
  if (in.unget(rest) != rest) return false;
  std::memset(line + end, 0, lineCapacity - end);
  consumed += end + 1;
  return true;
}

// Parses a decimal int the way scanf's %d does (leading blanks, optional sign), refusing overflow.
bool parseInt(const char*& p, int& value) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return false;
  long long v = 0;
  while (*p >= '0' && *p <= '9') {
    v = v * 10 + (*p++ - '0');
    if (v > INT_MAX) return false;
  }
  value = int(negative ? -v : v);
  return true;
}

void skipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
}

// "-Y <height> +X <width>": the only orientation this reader takes.
bool parseResolution(const char* line, int& height, int& width) {
  const char* p = line;
  if (*p++ != '-') return false;
  if (*p++ != 'Y') return false;
  skipBlanks(p);
  if (!parseInt(p, height)) return false;
  skipBlanks(p);
  if (*p++ != '+') return false;
  if (*p++ != 'X') return false;
  skipBlanks(p);
  return parseInt(p, width);
}

void rgbeToFloat(const uint8_t rgbe[4], float* out) {
  if (rgbe[3] == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const float f = std::ldexp(1.0f, int(rgbe[3]) - 136);
  out[0]        = float(rgbe[0]) * f;
  out[1]        = float(rgbe[1]) * f;
  out[2]        = float(rgbe[2]) * f;
}

void storePixel(uint8_t* out, const uint8_t rgbe[4]) {
  float px[3];
  rgbeToFloat(rgbe, px);
  std::memcpy(out, px, sizeof(px));
}

// Flat pixels: the RGBE bytes land in the last third of the output and expand in place, front
// to back; a pixel's floats never reach the bytes of the pixels after it.
bool readData(IDevice& in, uint8_t* out, size_t count) {
  uint8_t* packed = out + count * 8;
  if (in.read(packed, count * 4) != count * 4) return false;
  for (size_t i = 0; i < count; ++i) {
    uint8_t rgbe[4];
    std::memcpy(rgbe, packed + i * 4, 4);
    storePixel(out + i * 12, rgbe);
  }
  return true;
}

bool readPlane(IDevice& in, uint8_t* plane, size_t width) {
  size_t pos = 0;
  while (pos < width) {
    uint8_t head[2];
    if (in.read(head, 2) != 2) return false;
    const size_t left = width - pos;
    if (head[0] > 128) {
      const size_t run = head[0] - 128u;
      if (run > left) return false;
      std::memset(plane + pos, head[1], run);
      pos += run;
    } else {
      const size_t run = head[0];
      if (run == 0 || run > left) return false;
      plane[pos] = head[1];
      if (in.read(plane + pos + 1, run - 1) != run - 1) return false;
      pos += run;
    }
  }
  return true;
}

bool readDataRLE(IDevice& in, uint8_t* out, uint32_t width, uint32_t height) {
  std::vector<uint8_t> planes(size_t(width) * 4);
  const size_t total = size_t(width) * height;
  for (size_t line = 0; line < height; ++line) {
    uint8_t* lineOut = out + line * width * 12;
    uint8_t head[4];
    if (in.read(head, 4) != 4) return false;
    if (head[0] != 2 || head[1] != 2 || head[2] >= 128) {
      // Not run-length coded after all: this was the first flat pixel of the rest.
      storePixel(lineOut, head);
      const size_t decoded = line * width + 1;
      return readData(in, lineOut + 12, total - decoded);
    }
    if (size_t(head[2]) * 256 + head[3] != width) return false;
    for (size_t c = 0; c < 4; ++c)
      if (!readPlane(in, planes.data() + c * width, width)) return false;
    for (size_t x = 0; x < width; ++x) {
      const uint8_t rgbe[4] = {planes[x], planes[width + x], planes[2 * width + x], planes[3 * width + x]};
      storePixel(lineOut + x * 12, rgbe);
    }
  }
  return true;
}

}  // namespace

bool PixmapCodecHDR::testFormat(const Context& ctx) const {
  char magic[11];
  return ctx.peek(magic, 11) == 11 && std::memcmp(magic, "#?RADIANCE\n", 11) == 0;
}

uint8_t* PixmapCodecHDR::load(Context& ctx, uint32_t& w, uint32_t& h, TextureFormat& frm, uint32_t& mipCnt,
                              size_t& dataSz, uint32_t& bpp) const {
  IDevice& in = ctx.device;
  char line[lineCapacity];
  uint64_t consumed = 0;
  if (!readToken(in, line, consumed) || std::strcmp(line, "#?RADIANCE") != 0) return nullptr;
  while (true) {
    if (!readToken(in, line, consumed)) return nullptr;
    if (line[0] == '\0') break;
    if (line[0] == '#') continue;
    if (std::strncmp(line, "FORMAT=", 7) == 0 && std::strcmp(line, "FORMAT=32-bit_rle_rgbe") != 0)
      return nullptr;
  }
  if (!readToken(in, line, consumed)) return nullptr;
  int height = 0;
  int width  = 0;
  if (!parseResolution(line, height, width) || height <= 0 || width <= 0) return nullptr;

  // Sized in 64 bits, and refused when even the smallest encoding would not fit in what is left
  // of the stream, so a forged header cannot ask for a huge buffer.
  const uint64_t pixels   = uint64_t(width) * uint64_t(height);
  const bool rle          = uint32_t(width) >= rleMinWidth && uint32_t(width) <= rleMaxWidth;
  const uint64_t smallest = rle ? uint64_t(height) * (4 + 8 * ((uint64_t(width) + 126) / 127)) : pixels * 4;
  const uint64_t size     = in.size();
  if (consumed > size || smallest > size - consumed) return nullptr;
  const uint64_t bytes = pixels * 12;
  if (bytes / 12 != pixels || bytes > SIZE_MAX) return nullptr;

  auto* data = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  if (data == nullptr) return nullptr;
  const bool ok = rle ? readDataRLE(in, data, uint32_t(width), uint32_t(height)) : readData(in, data, pixels);
  if (!ok) {
    std::free(data);
    return nullptr;
  }
  w      = uint32_t(width);
  h      = uint32_t(height);
  frm    = TextureFormat::RGB32F;
  mipCnt = 1;
  dataSz = size_t(bytes);
  bpp    = 12;
  return data;
}

bool PixmapCodecHDR::save(ODevice&, const char*, const uint8_t*, size_t, uint32_t, uint32_t,
                          TextureFormat) const {
  return false;
}

}  // namespace Vantor
