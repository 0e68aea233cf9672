/*
 * Walks a JPEG's marker segments and adds up the code counts of each Huffman table, stopping at
 * the first with too many. Data that ends early counts as fitting, since no oversized table was
 * met. Every byte fetched is counted, so that the stream can be put back afterwards.
 */
#include "jpegtablecheck.h"

#include <Vantor/io/idevice.h>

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
      // Counts whole fetched blocks, not bytes handed out, as the unused rest of the buffer must
      // be put back too.
      consumed += len;
      if (len == 0) return endOfStream;
    }
    return buf[pos++];
  }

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
    if (s.get() == endOfStream) return true;
    long symbols = 0;
    for (int i = 0; i < 16; ++i) {
      const int count = s.get();
      if (count == endOfStream) return true;
      symbols += count;
    }
    if (symbols > long(maxSymbols)) return false;
    if (!s.skip(symbols)) return true;
    // The 17 bytes are one for the table's id and 16 counts. Tables of 12, 162, 12 and 162 symbols
    // take 29 + 179 + 29 + 179 = 416, a length field of 418 less its own two bytes.
    length -= 17 + symbols;
  }
  return true;
}

bool scan(ByteScanner& s) {
  while (true) {
    int c = s.get();
    if (c == endOfStream) return true;
    // Bytes between markers, image data included, are passed over here.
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

}  // namespace

bool jpegHuffmanTablesFit(IDevice& in, bool& unrestored) {
  ByteScanner s(in);
  const bool fits = scan(s);
  unrestored      = in.unget(s.consumed) != s.consumed;
  return fits;
}

}  // namespace Vantor::Detail
