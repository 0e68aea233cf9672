/*
 * Turns descriptions of blocks into the bits of a video section. The block makers split a block
 * into values for shared bundles and bits that the block reads itself. writePlane sorts the values
 * by row and bundle, refills a bundle once its earlier values are used up, and appends the blocks'
 * own bits after the refills of their row. encodeDctCoeffs and encodeResidue make such own bits by
 * walking a work list once per bit plane. Several limits of the format are enforced through
 * require, which throws std::logic_error.
 */
#include "planewriter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <stdexcept>

#include "bink/tables.h"
#include "bink/video.h"

namespace BinkKit {

using V = Bink::Video;

namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::logic_error(what);
}

// Mode 0 stands for four positions plus a mode 1 run, mode 1 for four mode 2 groups, and mode 3
// for a single position. The pair {0, 0} marks a used-up slot, so no live mode 0 entry may start
// at position 0.
struct Entry {
  int pos, mode;
};

// Positions an entry stands for, as scan positions.
std::pair<int, int> coverage(const Entry& e) {
  switch (e.mode) {
    case 0:
      return {e.pos, e.pos + 20};
    case 1:
      return {e.pos, e.pos + 16};
    case 2:
      return {e.pos, e.pos + 4};
    default:
      return {e.pos, e.pos + 1};
  }
}

// Mirrors the decoder's walk over its work list. significant(c) says whether c is coded in
// this pass; code(c) writes it; stop() ends the writer as the reader's budget ends it.
template <class Sig, class Code, class Stop>
bool walk(BitWriter& out, Entry* list, int& start, int& end, Sig&& significant, Code&& code, Stop&& stop) {
  auto any = [&](const Entry& e) {
    auto [a, b] = coverage(e);
    for (int c = a; c < b; ++c)
      if (significant(c)) return true;
    return false;
  };
  // Handles four neighbouring positions one by one. An insignificant one gets a true bit, the
  // reverse of the hit bit below, and becomes a single entry in front of start. The running pass
  // is already beyond that index, so the entry is first met in the next pass.
  auto group = [&](int p) {
    for (int c = p; c < p + 4; ++c) {
      if (!significant(c)) {
        out.putBit(true);
        list[--start] = Entry{c, 3};
      } else {
        out.putBit(false);
        code(c);
        if (stop()) return false;
      }
    }
    return true;
  };
  // end is read again on each turn because splitting appends entries that this same pass must
  // still reach. A slot that is split in place keeps i where it is and gets a second hit bit for
  // its new content.
  for (int i = start; i < end;) {
    Entry& e = list[i];
    if (e.pos == 0 && e.mode == 0) {
      ++i;
      continue;
    }
    const bool hit = any(e);
    out.putBit(hit);
    if (!hit) {
      ++i;
      continue;
    }
    const int p = e.pos;
    switch (e.mode) {
      case 0:
        // The first four positions go through group now and the other 16 stay in this slot: {4, 0}
        // codes 4 to 7 and becomes {8, 1}. e is replaced first, with p keeping the old position.
        e = Entry{p + 4, 1};
        if (!group(p)) return false;
        break;
      case 1:
        // The first quarter keeps this slot and is looked at next, while the other three wait
        // behind the entries already in the list. This order decides the order of the bits.
        e           = Entry{p, 2};
        list[end++] = Entry{p + 4, 2};
        list[end++] = Entry{p + 8, 2};
        list[end++] = Entry{p + 12, 2};
        break;
      case 2:
        e = Entry{0, 0};
        ++i;
        if (!group(p)) return false;
        break;
      default:
        e = Entry{0, 0};
        ++i;
        code(p);
        if (stop()) return false;
        break;
    }
  }
  return true;
}

BlockCode typed(int type) {
  BlockCode b;
  b.type = type;
  return b;
}

}  // namespace

// Codes bit planes from the highest occupied one down. A coefficient is written whole in the plane
// of its top bit: -5 has its top bit in plane 2, so the walk puts the remainder 1 in two bits and
// then a true sign bit. If all 63 coefficients are zero, n is 0 and just the two 4-bit fields are
// written.
void encodeDctCoeffs(BitWriter& out, const int32_t coef[64], int q) {
  int vals[64] = {};
  int maxMag   = 0;
  for (int c = 1; c < 64; ++c) {
    vals[c] = coef[Bink::bink_scan[c]];
    maxMag  = std::max(maxMag, std::abs(vals[c]));
  }
  require(maxMag < (1 << 15), "coefficient too large");
  const int n = std::bit_width(unsigned(maxMag));
  out.put(4, uint32_t(n));
  // The list starts in the middle of the array because it grows both ways: walk puts leftover
  // single positions below start and split entries at end. The six entries cover positions 1 to 63
  // once each.
  Entry list[128];
  int start = 64, end = 64;
  for (Entry e : {Entry{4, 0}, Entry{24, 0}, Entry{44, 0}, Entry{1, 3}, Entry{2, 3}, Entry{3, 3}})
    list[end++] = e;
  bool coded[64] = {};
  for (int b = n - 1; b >= 0; --b) {
    auto sig  = [&](int c) { return c > 0 && !coded[c] && std::abs(vals[c]) >= (1 << b); };
    auto code = [&](int c) {
      coded[c]    = true;
      const int v = vals[c];
      if (b == 0) {
        out.putBit(v < 0);
      } else {
        // Larger magnitudes were coded in earlier planes, so this one lies from 1 << b to just
        // under 2 << b and its top bit need not be written.
        out.put(b, uint32_t(std::abs(v) - (1 << b)));
        out.putBit(v < 0);
      }
    };
    walk(out, list, start, end, sig, code, [] { return false; });
  }
  out.put(4, uint32_t(q));
}

// Codes magnitudes one bit at a time and ends as soon as the last set bit is out. For the values 5
// and -2 the budget is 2 + 1 = 3 set bits, stored as 2, and exp is 2. Mask 4 finds the 5, mask 2
// refines it with a 0 and finds the -2, and mask 1 refines the 5 with a 1 and stops.
void encodeResidue(BitWriter& out, const int16_t residue[64]) {
  int vals[64] = {};
  int maxMag = 0, total = 0;
  for (int c = 0; c < 64; ++c) {
    vals[c] = residue[Bink::bink_scan[c]];
    require(std::abs(vals[c]) < 256, "residue too large");
    maxMag = std::max(maxMag, std::abs(vals[c]));
    total += std::popcount(unsigned(std::abs(vals[c])));
  }
  require(total <= 128, "residue needs more than 128 steps");
  const int exp = maxMag == 0 ? 0 : std::bit_width(unsigned(maxMag)) - 1;
  out.put(7, uint32_t(std::max(total - 1, 0)));
  out.put(3, uint32_t(exp));
  Entry list[128];
  int start = 64, end = 64;
  // Unlike the DCT list, this one includes position 0, since a residue has no separately coded DC.
  // Its mode 2 keeps the entry distinct from the used-up mark {0, 0}.
  for (Entry e : {Entry{4, 0}, Entry{24, 0}, Entry{44, 0}, Entry{0, 2}}) list[end++] = e;
  std::vector<int> codedOrder;
  bool coded[64] = {};
  int spent      = 0;
  // With an all-zero residue this is never true, so the one pass at mask 1 runs to its end and
  // writes a false bit for each of the four entries.
  auto stop      = [&] { return total > 0 && spent == total; };
  for (int mask = 1 << exp; mask >= 1; mask >>= 1) {
    // Refinement comes before the walk, so a value found in this pass gets its next magnitude bit
    // with the next mask. Zero bits are written too but do not count against the budget.
    for (int c : std::vector<int>(codedOrder)) {
      const bool bit = (std::abs(vals[c]) & mask) != 0;
      out.putBit(bit);
      if (bit) {
        ++spent;
        if (stop()) return;
      }
    }
    auto sig  = [&](int c) { return !coded[c] && std::abs(vals[c]) >= mask; };
    auto code = [&](int c) {
      coded[c] = true;
      codedOrder.push_back(c);
      out.putBit(vals[c] < 0);
      ++spent;
    };
    if (!walk(out, list, start, end, sig, code, stop)) return;
  }
}

BlockCode skipBlock() {
  return typed(V::SKIP_BLOCK);
}

BlockCode motionBlock(int xo, int yo) {
  BlockCode b = typed(V::MOTION_BLOCK);
  b.values[V::BINK_SRC_X_OFF].push_back(xo);
  b.values[V::BINK_SRC_Y_OFF].push_back(yo);
  return b;
}

// The run lengths must not add up to more than 64 pixels. At 63 one pixel is left that has no run
// of its own, so its colour follows as a bare value; for other sums lastColor is ignored.
BlockCode runBlock(int pattern, const std::vector<RunLayout>& runs, int lastColor) {
  BlockCode b = typed(V::RUN_BLOCK);
  b.bits.put(4, uint32_t(pattern));
  int filled = 0;
  for (const RunLayout& r : runs) {
    b.values[V::BINK_SRC_RUN].push_back(r.length - 1);
    b.bits.putBit(r.fill);
    for (int c : r.colors) b.values[V::BINK_SRC_COLORS].push_back(c);
    filled += r.length;
  }
  if (filled == 63) b.values[V::BINK_SRC_COLORS].push_back(lastColor);
  return b;
}

BlockCode residueBlock(int xo, int yo, const int16_t residue[64]) {
  BlockCode b = typed(V::RESIDUE_BLOCK);
  b.values[V::BINK_SRC_X_OFF].push_back(xo);
  b.values[V::BINK_SRC_Y_OFF].push_back(yo);
  encodeResidue(b.bits, residue);
  return b;
}

BlockCode intraBlock(int dc, const int32_t coef[64], int q) {
  BlockCode b = typed(V::INTRA_BLOCK);
  b.values[V::BINK_SRC_INTRA_DC].push_back(dc);
  encodeDctCoeffs(b.bits, coef, q);
  return b;
}

BlockCode fillBlock(int color) {
  BlockCode b = typed(V::FILL_BLOCK);
  b.values[V::BINK_SRC_COLORS].push_back(color);
  return b;
}

BlockCode interBlock(int xo, int yo, int dc, const int32_t coef[64], int q) {
  BlockCode b = typed(V::INTER_BLOCK);
  b.values[V::BINK_SRC_X_OFF].push_back(xo);
  b.values[V::BINK_SRC_Y_OFF].push_back(yo);
  b.values[V::BINK_SRC_INTER_DC].push_back(dc);
  encodeDctCoeffs(b.bits, coef, q);
  return b;
}

BlockCode patternBlock(int c0, int c1, const uint8_t rows[8]) {
  BlockCode b                  = typed(V::PATTERN_BLOCK);
  b.values[V::BINK_SRC_COLORS] = {c0, c1};
  for (int r = 0; r < 8; ++r) b.values[V::BINK_SRC_PATTERN].push_back(rows[r]);
  return b;
}

BlockCode rawBlock(const uint8_t pixels[64]) {
  BlockCode b = typed(V::RAW_BLOCK);
  b.values[V::BINK_SRC_COLORS].assign(pixels, pixels + 64);
  return b;
}

// Values and own bits are kept as they are. Only the type moves to sub, which writePlane sends to
// the sub-type bundle on even rows.
BlockCode scaled(const BlockCode& inner) {
  BlockCode b = inner;
  b.type      = V::SCALED_BLOCK;
  b.sub       = inner.type;
  return b;
}

BlockCode scaledCover() {
  return typed(V::SCALED_BLOCK);
}

void writeTreeNatural(BitWriter& out) {
  out.put(4, 0);
}

void writeTreeList(BitWriter& out, int vlc, const std::vector<int>& syms) {
  require(!syms.empty() && syms.size() <= 8, "a list holds 1 to 8 symbols");
  out.put(4, uint32_t(vlc));
  out.putBit(true);
  out.put(3, uint32_t(syms.size() - 1));
  for (int s : syms) out.put(4, uint32_t(s));
}

// order must be a permutation of 0 to 15, as rank is its inverse. Pass k merges neighbouring lists
// of 1 << k symbols, so the final lists hold 2 << d symbols and order can move symbols only inside
// them: d = 0 can swap just 0 with 1, 2 with 3 and so on, while d = 3 reaches any order.
void writeTreeMerge(BitWriter& out, int vlc, int d, const std::array<int, 16>& order) {
  out.put(4, uint32_t(vlc));
  out.putBit(false);
  out.put(2, uint32_t(d));
  // Merge-sort 0..15 by each value's target position, writing every comparison outcome.
  int rank[16];
  for (int i = 0; i < 16; ++i) rank[order[i]] = i;
  std::array<int, 16> list;
  for (int i = 0; i < 16; ++i) list[i] = i;
  for (int pass = 0; pass <= d; ++pass) {
    const int size = 1 << pass;
    std::array<int, 16> merged;
    for (int g = 0; g < 16; g += 2 * size) {
      int ia = g, ib = g + size, o = g;
      // Once one list is empty the rest of the other is copied without bits, because no choice is
      // left.
      while (ia < g + size && ib < g + 2 * size) {
        const bool second = rank[list[ib]] < rank[list[ia]];
        out.putBit(second);
        merged[o++] = second ? list[ib++] : list[ia++];
      }
      while (ia < g + size) merged[o++] = list[ia++];
      while (ib < g + 2 * size) merged[o++] = list[ib++];
    }
    list = merged;
  }
}

void writeTreeCode(BitWriter& out, int tree, int index) {
  out.put(Bink::bink_tree_lens[tree][index], Bink::bink_tree_bits[tree][index]);
}

// Bits in a refill count: 9 for x = 0, 10 from x = 1 to 512, and 11 from 513.
int countWidth(uint32_t x) {
  return std::bit_width(x + 511);
}

// Block counts round up so partial blocks at the edges are coded: 20 pixels give 3 luma blocks,
// and a chroma width of 10 in 2 blocks.
PlaneGeometry lumaGeometry(uint32_t w, uint32_t h) {
  return {w, (w + 7) / 8, (h + 7) / 8};
}
PlaneGeometry chromaGeometry(uint32_t w, uint32_t h) {
  return {w >> 1, (w + 15) / 16, (h + 15) / 16};
}

Rows uniformRows(const PlaneGeometry& g, const BlockCode& block) {
  Rows rows(g.bh);
  for (uint32_t by = 0; by < g.bh; ++by) {
    if (block.type == V::SCALED_BLOCK) {
      // One entry of a scaled block spans two columns and two rows, hence the step of 2 and the
      // cover entries on odd rows.
      for (uint32_t bx = 0; bx < g.bw; bx += 2) rows[by].push_back(by % 2 ? scaledCover() : block);
    } else {
      rows[by].assign(g.bw, block);
    }
  }
  return rows;
}

namespace {

// Writes the values of one refill without their count. vals must not be empty, since the DC case
// reads vals[0]. Tree-coded symbols go out as plain 4-bit numbers, which fits the natural-order
// trees that writePlane selects; other trees would need writeTreeCode here.
void writeRefill(BitWriter& out, int bundle, const std::vector<int>& vals) {
  switch (bundle) {
    case V::BINK_SRC_BLOCK_TYPES:
    case V::BINK_SRC_SUB_BLOCK_TYPES:
      out.putBit(false);
      for (int v : vals) {
        require(v >= 0 && v < 12, "block type symbol");
        out.put(4, uint32_t(v));
      }
      break;
    case V::BINK_SRC_COLORS:
      out.putBit(false);
      for (int v : vals) {
        // Colours go out high half first, patterns low half first.
        out.put(4, uint32_t(v >> 4) & 15);
        out.put(4, uint32_t(v) & 15);
      }
      break;
    case V::BINK_SRC_PATTERN:
      for (int v : vals) {
        out.put(4, uint32_t(v) & 15);
        out.put(4, uint32_t(v >> 4) & 15);
      }
      break;
    case V::BINK_SRC_X_OFF:
    case V::BINK_SRC_Y_OFF:
      out.putBit(false);
      for (int v : vals) {
        require(v >= -15 && v <= 15, "motion value");
        out.put(4, uint32_t(std::abs(v)));
        if (v != 0) out.putBit(v < 0);
      }
      break;
    case V::BINK_SRC_INTRA_DC:
    case V::BINK_SRC_INTER_DC: {
      const bool inter = bundle == V::BINK_SRC_INTER_DC;
      int v            = vals[0];
      if (inter) {
        require(std::abs(v) < 1024, "first inter DC");
        out.put(10, uint32_t(std::abs(v)));
        if (v != 0) out.putBit(v < 0);
      } else {
        require(v >= 0 && v < 2048, "first intra DC");
        out.put(11, uint32_t(v));
      }
      // After the first value, steps between neighbours follow in groups of up to eight that share
      // one bit width. For 100, 103, 101 the steps are 3 and -2, so the width is 2 and each step
      // is a 2-bit magnitude plus a sign. A group of equal values costs just its zero width.
      for (size_t i = 1; i < vals.size(); i += 8) {
        const size_t end = std::min(vals.size(), i + 8);
        int bits         = 0;
        for (size_t j = i; j < end; ++j)
          bits = std::max(bits, int(std::bit_width(unsigned(std::abs(vals[j] - vals[j - 1])))));
        require(bits < 16, "DC step");
        out.put(4, uint32_t(bits));
        if (bits == 0) continue;
        for (size_t j = i; j < end; ++j) {
          const int d = vals[j] - vals[j - 1];
          out.put(bits, uint32_t(std::abs(d)));
          if (d != 0) out.putBit(d < 0);
        }
      }
      break;
    }
    case V::BINK_SRC_RUN:
      out.putBit(false);
      for (int v : vals) {
        require(v >= 0 && v < 16, "run value");
        out.put(4, uint32_t(v));
      }
      break;
  }
}

}  // namespace

void writePlane(BitWriter& out, const PlaneGeometry& g, const Rows& rows) {
  require(rows.size() == g.bh, "one list of blocks per block row");
  const uint32_t w8 = (std::max<uint32_t>(g.width, 8) + 7) / 8;
  const int len[9]  = {countWidth(w8),       countWidth(w8 / 2), countWidth(g.bw * 64),
                       countWidth(g.bw * 8), countWidth(w8),     countWidth(w8),
                       countWidth(w8),       countWidth(w8),     countWidth(g.bw * 48)};
  // Tree choices, in bundle order; the colour bundle's sixteen high-half trees come first.
  for (int b = 0; b < 9; ++b) {
    if (b == V::BINK_SRC_COLORS)
      for (int i = 0; i < 16; ++i) writeTreeNatural(out);
    if (b != V::BINK_SRC_INTRA_DC && b != V::BINK_SRC_INTER_DC) writeTreeNatural(out);
  }

  // Values each row takes from each bundle.
  std::vector<std::array<std::vector<int>, 9>> need(g.bh);
  for (uint32_t by = 0; by < g.bh; ++by) {
    for (const BlockCode& blk : rows[by]) {
      need[by][V::BINK_SRC_BLOCK_TYPES].push_back(blk.type);
      // The odd row below carries the scaled type again but must not repeat the sub-type.
      if (blk.type == V::SCALED_BLOCK && by % 2 == 0)
        need[by][V::BINK_SRC_SUB_BLOCK_TYPES].push_back(blk.sub);
      for (int b = 2; b < 9; ++b)
        need[by][b].insert(need[by][b].end(), blk.values[b].begin(), blk.values[b].end());
    }
  }

  // Refills follow the decoder's head: a bundle refills only once every value written is taken,
  // and a count of 0 ends it for the plane. Each refill covers whole rows.
  size_t written[9] = {}, taken[9] = {};
  bool dead[9] = {};
  for (uint32_t by = 0; by < g.bh; ++by) {
    for (int b = 0; b < 9; ++b) {
      // Refills hold whole rows, so a bundle with values left has enough for this row. When
      // written equals taken, the rows before by are used up and collecting can start at by.
      if (dead[b] || written[b] > taken[b]) continue;
      size_t remaining = 0;
      for (uint32_t r = by; r < g.bh; ++r) remaining += need[r][b].size();
      if (remaining == 0) {
        out.put(len[b], 0);
        dead[b] = true;
        continue;
      }
      // The count field limits a refill. With a 10-bit count the cap is 1023, so a bundle needing
      // 512 values per row is refilled for each row, as two rows would take 1024. The current row
      // is always collected and then checked by the require below.
      const size_t cap = (size_t(1) << len[b]) - 1;
      std::vector<int> vals;
      for (uint32_t r = by; r < g.bh; ++r) {
        if (r > by && vals.size() + need[r][b].size() > cap) break;
        vals.insert(vals.end(), need[r][b].begin(), need[r][b].end());
      }
      require(vals.size() <= cap, "a row needs more values than a count can say");
      if (vals.empty()) {
        // Nothing needed before later rows that do not fit: an empty refill is impossible, so
        // take the next row's values early.
        throw std::logic_error("cannot express refill");
      }
      out.put(len[b], uint32_t(vals.size()));
      writeRefill(out, b, vals);
      written[b] += vals.size();
    }
    // The blocks' own bits have to follow all nine refills of the row.
    for (const BlockCode& blk : rows[by]) out.append(blk.bits);
    for (int b = 0; b < 9; ++b) taken[b] += need[by][b].size();
  }
  out.align32();
}

// Each plane ends on a 32-bit boundary, so the next one starts aligned. V is written before U, and
// alpha, when flagged, before luma with a 32-bit zero word of its own.
std::vector<uint8_t> writeVideoSection(uint32_t w, uint32_t h, bool alphaFlag, const SectionLayout& layout) {
  BitWriter out;
  if (alphaFlag) {
    out.put(32, 0);
    writePlane(out, lumaGeometry(w, h), layout.alpha);
  }
  out.put(32, 0);
  writePlane(out, lumaGeometry(w, h), layout.y);
  if (layout.chroma) {
    writePlane(out, chromaGeometry(w, h), layout.v);
    writePlane(out, chromaGeometry(w, h), layout.u);
  }
  return out.bytes();
}

}  // namespace BinkKit
