#include <array>
#include <bit>
#include <cstdio>

#include "bink/tables.h"
#include "bink/video.h"

namespace Bink {

namespace {

struct TreeEntry {
  uint8_t sym;
  uint8_t len;
};

struct TreeTables {
  int maxLen[16];
  TreeEntry entries[16][128];

  TreeTables() {
    for (int t = 0; t < 16; ++t) {
      int longest = 0;
      for (int i = 0; i < 16; ++i) longest = std::max<int>(longest, bink_tree_lens[t][i]);
      maxLen[t] = longest;
      assert(longest <= 7);
      for (int i = 0; i < 16; ++i) {
        const int len = bink_tree_lens[t][i];
        for (int high = 0; high < (1 << (longest - len)); ++high)
          entries[t][bink_tree_bits[t][i] | (high << len)] = TreeEntry{uint8_t(i), uint8_t(len)};
      }
    }
  }
};

// Shared by every decoder of the process; built on first use, thread-safe by static init.
const TreeTables& treeTables() {
  static const TreeTables tables;
  return tables;
}

int bitWidth(uint32_t x) {
  return std::bit_width(x + 511);
}

// One look-up per symbol; the readers fetch the shared tables once per refill.
// Every code is at least one bit long, so the length check also refuses an exhausted stream.
inline uint8_t huff(Video::BitStream& gb, const Video::Tree& tree, const TreeTables& tt) {
  const int t       = tree.vlc_num;
  const TreeEntry e = tt.entries[t][gb.peek32() & ((1u << tt.maxLen[t]) - 1)];
  if (e.len > gb.left()) throw std::runtime_error("io error");
  gb.at += e.len;
  return tree.syms[e.sym];
}

// The stream, the bundle's write position and the next bits of the stream in locals for one
// refill: the bundle's stores are bytes, which may alias anything, so state read through
// references would be reloaded after each value. The position is written back however the
// refill ends, an error included, as if the values were read in place.
struct Refill {
  Video::BitStream& stream;
  Video::Bundle& bundle;
  Video::BitStream gb;
  uint8_t* dst;
  // The bits from gb.at on (zeros past the section's end), `cached` of them.
  uint64_t cache  = 0;
  unsigned cached = 0;

  Refill(Video::BitStream& s, Video::Bundle& b) : stream(s), bundle(b), gb(s), dst(b.cur_dec) {}
  ~Refill() {
    stream.at      = gb.at;
    bundle.cur_dec = dst;
  }
  Refill(const Refill&)            = delete;
  Refill& operator=(const Refill&) = delete;

  // At least n <= 57 bits in the cache.
  void need(unsigned n) {
    if (cached >= n) return;
    const size_t byte = gb.at >> 3;
    uint64_t word     = 0;
    if (byte + 8 <= gb.byteCount) {
      std::memcpy(&word, gb.data + byte, 8);  // little-endian hosts only
    } else {
      for (size_t i = 0; byte + i < gb.byteCount; ++i) word |= uint64_t(gb.data[byte + i]) << (8 * i);
    }
    cache  = word >> (gb.at & 7);
    cached = 64 - unsigned(gb.at & 7);
  }

  void consume(unsigned n) {
    cache >>= n;
    cached -= n;
    gb.at += n;
  }
};

// One tree's look-up held by a reader for a whole refill, for the same reason.
struct Symbols {
  const TreeEntry* table;
  uint32_t mask;
  std::array<uint8_t, 16> syms;

  Symbols(const Video::Tree& tree, const TreeTables& tt)
      : table(tt.entries[tree.vlc_num]), mask((1u << tt.maxLen[tree.vlc_num]) - 1), syms(tree.syms) {}

  // Every code is at least one bit long, so the length check also refuses an exhausted stream.
  // The cache holds the code and one bit more, for a sign.
  uint8_t read(Refill& r) const {
    r.need(maxCodeBits + 1);
    const TreeEntry e = table[uint32_t(r.cache) & mask];
    if (e.len > r.gb.left()) throw std::runtime_error("io error");
    r.consume(e.len);
    return syms[e.sym];
  }

  static constexpr unsigned maxCodeBits = 7;
};

// A symbol of a tree that changes from one value to the next, read through the tree itself.
inline uint8_t treeSymbol(Refill& r, const Video::Tree& tree, const TreeTables& tt) {
  r.need(Symbols::maxCodeBits + 1);
  const int t       = tree.vlc_num;
  const TreeEntry e = tt.entries[t][uint32_t(r.cache) & ((1u << tt.maxLen[t]) - 1)];
  if (e.len > r.gb.left()) throw std::runtime_error("io error");
  r.consume(e.len);
  return tree.syms[e.sym];
}

}  // namespace

uint8_t Video::getHuff(BitStream& gb, const Tree& tree) {
  return huff(gb, tree, treeTables());
}

void Video::readTree(BitStream& gb, Tree& tree) {
  tree.vlc_num = int(gb.getBits(4));
  if (tree.vlc_num == 0) {
    for (int i = 0; i < 16; ++i) tree.syms[i] = uint8_t(i);
    return;
  }
  if (gb.getBit()) {
    const int n   = int(gb.getBits(3));
    bool used[16] = {};
    int filled    = 0;
    for (int i = 0; i <= n; ++i) {
      const uint8_t s     = uint8_t(gb.getBits(4));
      tree.syms[filled++] = s;
      used[s]             = true;
    }
    for (int v = 0; v < 16 && filled < 16; ++v)
      if (!used[v]) tree.syms[filled++] = uint8_t(v);
    return;
  }
  const int d = int(gb.getBits(2));
  uint8_t list[16], merged[16];
  for (int i = 0; i < 16; ++i) list[i] = uint8_t(i);
  for (int pass = 0; pass <= d; ++pass) {
    const int size = 1 << pass;
    for (int g = 0; g < 16; g += 2 * size) {
      const uint8_t* a = list + g;
      const uint8_t* b = list + g + size;
      int ia = 0, ib = 0, o = g;
      while (ia < size && ib < size) merged[o++] = gb.getBit() ? b[ib++] : a[ia++];
      while (ia < size) merged[o++] = a[ia++];
      while (ib < size) merged[o++] = b[ib++];
    }
    std::copy(merged, merged + 16, list);
  }
  std::copy(list, list + 16, tree.syms.begin());
}

void Video::initLengths(uint32_t planeWidth, uint32_t bw) {
  planeWidth                           = std::max<uint32_t>(planeWidth, 8);
  const uint32_t w8                    = (planeWidth + 7) >> 3;
  bundle[BINK_SRC_BLOCK_TYPES].len     = bitWidth(w8);
  bundle[BINK_SRC_SUB_BLOCK_TYPES].len = bitWidth(w8 >> 1);
  bundle[BINK_SRC_COLORS].len          = bitWidth(bw * 64);
  bundle[BINK_SRC_PATTERN].len         = bitWidth(bw * 8);
  bundle[BINK_SRC_X_OFF].len           = bitWidth(w8);
  bundle[BINK_SRC_Y_OFF].len           = bitWidth(w8);
  bundle[BINK_SRC_INTRA_DC].len        = bitWidth(w8);
  bundle[BINK_SRC_INTER_DC].len        = bitWidth(w8);
  bundle[BINK_SRC_RUN].len             = bitWidth(bw * 48);
}

void Video::readBundle(BitStream& gb, int bundleNum) {
  Bundle& b = bundle[bundleNum];
  if (bundleNum == BINK_SRC_COLORS) {
    for (auto& t : col_high) readTree(gb, t);
    col_lastval = 0;
  }
  if (bundleNum != BINK_SRC_INTRA_DC && bundleNum != BINK_SRC_INTER_DC) readTree(gb, b.tree);
  b.cur_dec = b.cur_ptr = b.data.data();
}

// The head every refill shares: false when the bundle reads nothing at this row.
void Video::readHead(BitStream& gb, Bundle& b, uint32_t& n) {
  n = 0;
  if (!b.cur_dec || b.cur_dec > b.cur_ptr) return;
  n = gb.getBits(b.len);
  if (n == 0) b.cur_dec = nullptr;
}

void Video::readBlockTypes(BitStream& gb, Bundle& b) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  if (n > size_t(b.data_end - b.cur_dec)) throw VideoDecodingException("Too many block type values");
  if (gb.getBit()) {
    std::memset(b.cur_dec, int(gb.getBits(4)), n);
    b.cur_dec += n;
    return;
  }
  Refill r(gb, b);
  const Symbols sym(b.tree, treeTables());
  uint8_t* const end = r.dst + n;
  uint8_t last       = 0;
  while (r.dst < end) {
    const uint8_t v = sym.read(r);
    if (v < 12) {
      *r.dst++ = v;
      last     = v;
    } else {
      const int run = bink_rlelens[v - 12];
      if (end - r.dst < run) throw VideoDecodingException("decoding block error");
      std::memset(r.dst, last, size_t(run));
      r.dst += run;
    }
  }
}

void Video::readColors(BitStream& gb, Bundle& b) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  if (n > size_t(b.data_end - b.cur_dec)) throw VideoDecodingException("Too many color values");
  if (gb.getBit()) {
    const TreeTables& tt = treeTables();
    col_lastval          = huff(gb, col_high[col_lastval], tt);
    const uint8_t low    = huff(gb, b.tree, tt);
    std::memset(b.cur_dec, uint8_t(col_lastval * 16 + low), n);
    b.cur_dec += n;
    return;
  }
  Refill r(gb, b);
  const TreeTables& tt = treeTables();
  const Symbols low(b.tree, tt);
  // The high halves' trees, each chosen by the high half before it.
  int last = col_lastval;
  struct LastValue {
    int& to;
    const int& from;
    ~LastValue() { to = from; }
  } keep{col_lastval, last};
  for (uint32_t i = 0; i < n; ++i) {
    last     = treeSymbol(r, col_high[last], tt);
    *r.dst++ = uint8_t(last * 16 + low.read(r));
  }
}

void Video::readPatterns(BitStream& gb, Bundle& b) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  if (n > size_t(b.data_end - b.cur_dec)) throw VideoDecodingException("Too many pattern values");
  Refill r(gb, b);
  const Symbols sym(b.tree, treeTables());
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t low  = sym.read(r);
    const uint8_t high = sym.read(r);
    *r.dst++           = uint8_t(low + high * 16);
  }
}

void Video::readMotionValues(BitStream& gb, Bundle& b) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  if (n > size_t(b.data_end - b.cur_dec)) throw VideoDecodingException("Too many motion values");
  if (gb.getBit()) {
    int v = int(gb.getBits(4));
    if (v != 0 && gb.getBit()) v = -v;
    std::memset(b.cur_dec, uint8_t(int8_t(v)), n);
    b.cur_dec += n;
    return;
  }
  Refill r(gb, b);
  const Symbols sym(b.tree, treeTables());
  for (uint32_t i = 0; i < n; ++i) {
    const int v = sym.read(r);
    // Only a value other than zero has a sign bit; it is taken and applied without a branch, as
    // signs are what the predictor cannot learn.
    const unsigned hasSign = v != 0;
    if (hasSign > r.gb.left()) throw std::runtime_error("io error");
    const int sign = int(r.cache & hasSign);
    r.consume(hasSign);
    *r.dst++ = uint8_t(int8_t((v ^ -sign) + sign));
  }
}

void Video::readRuns(BitStream& gb, Bundle& b) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  if (n > size_t(b.data_end - b.cur_dec)) throw VideoDecodingException("Run value went out of bounds\n");
  if (gb.getBit()) {
    std::memset(b.cur_dec, int(gb.getBits(4)), n);
    b.cur_dec += n;
    return;
  }
  Refill r(gb, b);
  const Symbols sym(b.tree, treeTables());
  for (uint32_t i = 0; i < n; ++i) *r.dst++ = sym.read(r);
}

void Video::readDcs(BitStream& gb, Bundle& b, int startBits, bool hasSign) {
  uint32_t n;
  readHead(gb, b, n);
  if (n == 0) return;
  auto placesLeft = [&]() { return size_t(b.data_end - b.cur_dec) / 2; };
  auto put        = [&](int v) {
    const int16_t s = int16_t(v);
    std::memcpy(b.cur_dec, &s, 2);
    b.cur_dec += 2;
  };
  int v;
  if (hasSign) {
    v = int(gb.getBits(startBits - 1));
    if (v != 0 && gb.getBit()) v = -v;
  } else {
    v = int(gb.getBits(startBits));
  }
  if (placesLeft() < 1) throw std::runtime_error("io error");
  put(v);
  for (uint32_t i = 1; i < n; i += 8) {
    const uint32_t group = std::min<uint32_t>(8, n - i);
    if (placesLeft() < group) throw std::runtime_error("io error");
    const int w = int(gb.getBits(4));
    if (w == 0) {
      for (uint32_t j = 0; j < group; ++j) put(v);
      continue;
    }
    for (uint32_t j = 0; j < group; ++j) {
      const int d = int(gb.getBits(w));
      if (d != 0) v += gb.getBit() ? -d : d;
      if (v < -32768 || v > 32767) {
        char msg[64];
        std::snprintf(msg, sizeof(msg), "DC value went out of bounds: %d", v);
        throw VideoDecodingException(msg);
      }
      put(v);
    }
  }
}

int32_t Video::getValue(int bundleNum) {
  Bundle& b = bundle[bundleNum];
  assert(b.cur_ptr < b.data_end);
  if (bundleNum == BINK_SRC_INTRA_DC || bundleNum == BINK_SRC_INTER_DC) {
    int16_t v;
    std::memcpy(&v, b.cur_ptr, 2);
    b.cur_ptr += 2;
    return v;
  }
  const uint8_t v = *b.cur_ptr++;
  if (bundleNum == BINK_SRC_X_OFF || bundleNum == BINK_SRC_Y_OFF) return int8_t(v);
  return v;
}

}  // namespace Bink
