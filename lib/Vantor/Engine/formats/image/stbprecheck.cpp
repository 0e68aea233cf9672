#include "stbprecheck.h"

#include <Vantor/io/idevice.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Vantor::Detail {

namespace {

constexpr int endOfStream   = -1;
constexpr size_t maxSymbols = 256;

class ByteScanner {
 public:
  explicit ByteScanner(IDevice& in) : in(in) {}

  int get() {
    if (pos == len) {
      len = in.read(buf, sizeof(buf));
      pos = 0;
      consumed += len;
      if (len == 0) return endOfStream;
    }
    return buf[pos++];
  }

  // Steps back over the byte get just returned.
  void unread() { --pos; }

  int get16() {
    const int hi = get();
    const int lo = get();
    return hi < 0 || lo < 0 ? endOfStream : (hi << 8) | lo;
  }

  bool skip(long n) {
    for (; n > 0; --n)
      if (get() == endOfStream) return false;
    return true;
  }

  size_t consumed = 0;

 private:
  IDevice& in;
  uint8_t buf[4096];
  size_t len = 0;
  size_t pos = 0;
};

bool markerHasNoLength(int m) {
  return m == 0x00 || m == 0x01 || m == 0xD8 || (m >= 0xD0 && m <= 0xD7);
}

// Follows the table loop of a DHT segment; false when a table holds more than 256 symbols.
bool huffmanSegmentFits(ByteScanner& s, long length) {
  while (length > 0) {
    s.get();  // table class and id
    // stb reads 0 for bytes past the end and still builds the table, so a cut count list is
    // summed the same way.
    long symbols = 0;
    for (int i = 0; i < 16; ++i) {
      const int count = s.get();
      if (count != endOfStream) symbols += count;
    }
    if (symbols > long(maxSymbols)) return false;
    if (!s.skip(symbols)) return true;
    length -= 17 + symbols;
  }
  return true;
}

// stb takes any run of 0xFF before the start-of-image marker, so every stream that starts with
// 0xFF may reach its JPEG reader; nothing else can.
bool scan(ByteScanner& s) {
  if (s.get() != 0xFF) return true;
  s.unread();
  while (true) {
    int c = s.get();
    if (c == endOfStream) return true;
    if (c != 0xFF) continue;
    int m = s.get();
    while (m == 0xFF) m = s.get();
    if (m == endOfStream || m == 0xD9) return true;
    if (markerHasNoLength(m)) continue;
    const int length = s.get16();
    if (length == endOfStream) return true;
    if (m == 0xC4) {
      if (!huffmanSegmentFits(s, long(length) - 2)) return false;
    } else if (!s.skip(long(length) - 2)) {
      return true;
    }
  }
}

bool isPnmSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Blanks and '#' comments up to the end of their line, as stb skips them.
void skipPnmSpace(ByteScanner& s, int& c) {
  while (true) {
    while (c != endOfStream && isPnmSpace(c)) c = s.get();
    if (c != '#') return;
    while (c != endOfStream && c != '\n' && c != '\r') c = s.get();
  }
}

bool pnmNumberFits(ByteScanner& s, int& c) {
  int value = 0;
  while (c >= '0' && c <= '9') {
    if (value > (INT_MAX - (c - '0')) / 10) return false;
    value = value * 10 + (c - '0');
    c     = s.get();
  }
  return true;
}

bool pnmHeaderFits(ByteScanner& s) {
  const int p = s.get();
  const int t = s.get();
  if (p != 'P' || (t != '5' && t != '6')) return true;
  int c = s.get();
  for (int field = 0; field < 3; ++field) {
    skipPnmSpace(s, c);
    if (!pnmNumberFits(s, c)) return false;
  }
  return true;
}

// A header line as stb reads it: up to the line feed or the end, at most hdrLineLength - 1 bytes
// kept (the rest of a longer line is skipped).
constexpr size_t hdrLineLength = 1024;

std::string hdrLine(ByteScanner& s) {
  std::string line;
  int c = s.get();
  while (c != endOfStream && c != '\n') {
    line.push_back(char(c));
    if (line.size() == hdrLineLength - 1) {
      while (c != endOfStream && c != '\n') c = s.get();
      break;
    }
    c = s.get();
  }
  return line;
}

// Whether one component of a run-length scanline ends within the stream.
bool hdrComponentEnds(ByteScanner& s, long width) {
  long i = 0;
  while (i < width) {
    const int count = s.get();
    if (count == endOfStream) return false;
    const long left = width - i;
    if (count > 128) {
      s.get();  // the run's value
      if (count - 128 > left) return true;  // stb stops at a run that overflows the line
      i += count - 128;
    } else {
      if (count > left) return true;
      s.skip(count);
      i += count;
    }
  }
  return true;
}

bool hdrFits(ByteScanner& s) {
  const std::string id = hdrLine(s);
  if (id != "#?RADIANCE" && id != "#?RGBE") return true;
  bool rle = false;
  for (std::string line = hdrLine(s); !line.empty(); line = hdrLine(s))
    if (line == "FORMAT=32-bit_rle_rgbe") rle = true;
  if (!rle) return true;
  const std::string size = hdrLine(s);
  if (size.compare(0, 3, "-Y ") != 0) return true;
  char* at          = nullptr;
  const long height = std::strtol(size.c_str() + 3, &at, 10);
  while (*at == ' ') ++at;
  if (std::strncmp(at, "+X ", 3) != 0) return true;
  const long width = std::strtol(at + 3, nullptr, 10);
  // Narrow and very wide images are stored flat, and a line that does not start like a run-length
  // one turns stb to flat reading too: loops over the image's size, which end.
  if (width < 8 || width >= 32768) return true;
  for (long j = 0; j < height; ++j) {
    const int c1 = s.get(), c2 = s.get(), len = s.get();
    if (c1 != 2 || c2 != 2 || len < 0 || (len & 0x80) != 0) return true;
    const int low = s.get();
    if (low < 0 || ((len << 8) | low) != width) return true;
    for (int k = 0; k < 4; ++k)
      if (!hdrComponentEnds(s, width)) return false;
  }
  return true;
}

}  // namespace

bool hdrScanlinesEnd(IDevice& in, bool& unrestored) {
  ByteScanner s(in);
  const bool fits = hdrFits(s);
  unrestored      = in.unget(s.consumed) != s.consumed;
  return fits;
}

bool pnmHeaderNumbersFit(IDevice& in, bool& unrestored) {
  ByteScanner s(in);
  const bool fits = pnmHeaderFits(s);
  unrestored      = in.unget(s.consumed) != s.consumed;
  return fits;
}

bool jpegHuffmanTablesFit(IDevice& in, bool& unrestored) {
  ByteScanner s(in);
  const bool fits = scan(s);
  unrestored      = in.unget(s.consumed) != s.consumed;
  return fits;
}

}  // namespace Vantor::Detail
