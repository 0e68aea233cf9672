/*
 * Models the life of shadow pages through tables that each step rewrites. After marking, clump
 * turns marks into page sizes, listPages collects them with the point-light requests, allocate
 * gives them atlas ids, and merge joins neighbours in the atlas. The order matters: clump replaces
 * plain marks with sizes, and allocate replaces those sizes with ids, so neither listPages nor
 * clump can be run again on its own result.
 */
#include "vsmpages.h"

#include <algorithm>

namespace game_kit {

// Bit 0 stays clear for a sun page; x, y, level, width and height follow from bits 1, 9, 17, 24
// and 28. For x 3, y 2, level 1 and size 4 x 4 this gives 0x44020406.
uint32_t VsmPages::sunEntry(int x, int y, int mip, int w, int h) {
  return uint32_t(x) << 1 | uint32_t(y) << 9 | uint32_t(mip) << 17 | uint32_t(w) << 24 | uint32_t(h) << 28;
}

// Bit 0 marks a point-light page. The face number has bits 1 to 23, and the side must fit four
// bits, as it is stored as both width and height.
uint32_t VsmPages::omniEntry(uint32_t lightFace, uint32_t side) {
  return 1u | lightFace << 1 | side << 24 | side << 28;
}

void VsmPages::clump() {
  for (int mip = 0; mip < Mips; ++mip) {
    // Cells off the table count as unmarked, so the blocks below may reach over its edge.
    auto marked = [&](int x, int y) { return x >= 0 && y >= 0 && x < Tbl && y < Tbl && cell(x, y, mip) != 0; };
    Bbox b;
    for (int y = 0; y < Tbl; ++y)
      for (int x = 0; x < Tbl; ++x)
        if (marked(x, y)) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x + 1);
          b.y1 = std::max(b.y1, y + 1);
        }
    bbox[mip]       = b;
    pagePerMip[mip] = 0;
    // An unmarked level keeps the default box and no pages; its cells are zero already.
    if (b.x1 == 0) continue;

    // Results are gathered apart, since a size written into an unmarked cell of the table would
    // make it look marked to later blocks.
    std::vector<uint32_t> out(size_t(Tbl) * Tbl, 0);
    auto put = [&](int x, int y, int w, int h) {
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          if (x + i >= Tbl || y + j >= Tbl) continue;
          const bool prime = marked(x + i, y + j);
          // The top left cell carries the size and its own mark: 1 + (4 << 1) + (4 << 5) = 137 for
          // a marked cell of a 4 x 4 page. The others keep only their mark.
          out[size_t(y + j) * Tbl + x + i] =
              (i == 0 && j == 0) ? (prime ? 1u : 0u) | uint32_t(w) << 1 | uint32_t(h) << 5 : (prime ? 1u : 0u);
        }
      ++pagePerMip[mip];
    };
    struct Cand {
      int n, lo, hi;
    };
    auto cand = [&](int x, int y) {
      const int lo = int(marked(x, y)) + int(marked(x + 1, y));
      const int hi = int(marked(x, y + 1)) + int(marked(x + 1, y + 1));
      return Cand{lo + hi, lo, hi};
    };
    // Each band of four rows starts its blocks at its own leftmost mark, not on a fixed grid.
    for (int y0 = b.y0; y0 < b.y1; y0 += 4) {
      int left = 255;
      for (int y = y0; y < std::min(y0 + 4, Tbl); ++y)
        for (int x = 0; x < Tbl; ++x)
          if (marked(x, y)) left = std::min(left, x);
      if (left == 255) continue;
      for (int x0 = left; x0 < Tbl; x0 += 4) {
        const Cand c[4] = {cand(x0, y0), cand(x0 + 2, y0), cand(x0, y0 + 2), cand(x0 + 2, y0 + 2)};
        const int total = c[0].n + c[1].n + c[2].n + c[3].n;
        // A 4 x 4 page needs five marks, with some in both its upper and lower half; otherwise
        // each quarter is decided by itself.
        if (total >= 5 && c[0].n + c[1].n > 0 && c[2].n + c[3].n > 0) {
          put(x0, y0, 4, 4);
          continue;
        }
        for (int k = 0; k < 4; ++k) {
          const int cx = x0 + (k & 1) * 2, cy = y0 + (k >> 1) * 2;
          // Two marks in one row do not make a 2 x 2 page: they become two single pages, which
          // merge may join later.
          if (c[k].n >= 2 && c[k].lo > 0 && c[k].hi > 0) {
            put(cx, cy, 2, 2);
            continue;
          }
          for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
              if (marked(cx + i, cy + j)) put(cx + i, cy + j, 1, 1);
        }
      }
    }
    std::copy(out.begin(), out.end(), tbl.begin() + std::ptrdiff_t(size_t(mip) * Tbl * Tbl));
  }
}

void VsmPages::listPages() {
  list.clear();
  for (int mip = 0; mip < Mips; ++mip)
    for (int y = 0; y < Tbl; ++y)
      for (int x = 0; x < Tbl; ++x) {
        const uint32_t c = cell(x, y, mip);
        const int w = int((c >> 1) & 0xF), h = int((c >> 5) & 0xF);
        if (w > 0) list.push_back(sunEntry(x, y, mip, w, h));
      }
  const size_t sun = list.size();
  for (size_t i = 0; i < omni.size(); ++i)
    if (omni[i] != 0) list.push_back(omniEntry(uint32_t(i), std::min(omni[i], 15u)));
  // Both counts are taken before the cut, so with 4,100 entries pageCount is 4,100 while the list
  // keeps 4,096.
  pageOmniCount = uint32_t(list.size() - sun);
  pageCount     = uint32_t(list.size());
  if (list.size() > MaxPages) list.resize(MaxPages);
}

// Places entries by size, in the order of the table below, each in the first band of rows with
// room. Entries past the limit, of another size or without room stay at -1, and their table words
// are cleared further down.
void VsmPages::allocate(uint32_t limit) {
  atlas.assign(MaxPages, 0);
  std::array<int, Row> fill{};
  std::vector<int> placed(list.size(), -1);
  const size_t toPlace = std::min<size_t>(list.size(), limit);
  const int sizes[5][2] = {{4, 4}, {1, 4}, {2, 2}, {1, 2}, {1, 1}};
  uint32_t highest = 0;
  for (const auto& sz : sizes) {
    for (size_t k = 0; k < toPlace; ++k) {
      if (width(list[k]) != sz[0] || height(list[k]) != sz[1]) continue;
      for (int r = 0; r + sz[1] <= Row; r += sz[1]) {
        int col = 0;
        // A block starts at the fullest of the rows it covers, so it overlaps none of them.
        for (int j = 0; j < sz[1]; ++j) col = std::max(col, fill[size_t(r + j)]);
        if (col + sz[0] > Row) continue;
        placed[k] = r * Row + col;
        for (int j = 0; j < sz[1]; ++j) fill[size_t(r + j)] = col + sz[0];
        // One past the block's last id: a 4 x 4 page at the origin gives 3 * 64 + 4 = 196.
        // pageCount ends as this bound, not as a number of pages.
        highest = std::max(highest, uint32_t((r + sz[1] - 1) * Row + col + sz[0]));
        break;
      }
    }
  }
  for (size_t k = 0; k < list.size(); ++k) {
    const uint32_t e = list[k];
    const int at     = placed[k];
    const int w = width(e), h = height(e);
    if (e & 1) {
      const uint32_t face = (e >> 1) & 0x7FFFFF;
      if (face < omni.size()) omni[face] = at < 0 ? 0 : uint32_t(at) << 16 | uint32_t(w);
    }
    const int cx = int((e >> 1) & 0xFF), cy = int((e >> 9) & 0xFF), mip = int((e >> 17) & 0x7F);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Only the first word keeps the size; the others have width 0, by which merge skips them.
        if (at >= 0) atlas[size_t(at + y * Row + x)] = (x == 0 && y == 0) ? e : (e & 0x00FFFFFFu);
        if ((e & 1) || cx + x >= Tbl || cy + y >= Tbl) continue;
        uint32_t& c = cell(cx + x, cy + y, mip);
        // The atlas id replaces the size, and bit 0 still tells whether the cell itself was
        // marked.
        c           = at < 0 ? 0 : uint32_t(at + y * Row + x) << 16 | (c & 1);
      }
  }
  pageCount = highest;
}

void VsmPages::merge() {
  runs = 0;
  for (int row = 0; row < 32; ++row) {
    int start = -1, runW = 0;
    uint32_t first = 0;
    auto close = [&] {
      if (start >= 0) atlas[size_t(start)] = (first & ~(0xFu << 24)) | uint32_t(runW) << 24;
    };
    // Goes over ids in groups of 32, half an atlas row, so no run crosses from one half to the
    // other.
    for (int k = row * 32; k < row * 32 + 32; ++k) {
      const uint32_t e = atlas[size_t(k)];
      if (width(e) == 0 || (e & 1)) continue;
      // A page joins if it follows the run both in the atlas and in the table, at the same level,
      // row and height. The width must fit four bits: pages 4 wide at x 0, 4 and 8 become one of
      // 12, and a fourth starts a new run.
      const bool cont = start >= 0 && k == start + runW && ((e >> 17) & 0x7F) == ((first >> 17) & 0x7F) &&
                        height(e) == height(first) && ((e >> 9) & 0xFF) == ((first >> 9) & 0xFF) &&
                        int((e >> 1) & 0xFF) == int((first >> 1) & 0xFF) + runW && runW + width(e) <= 15;
      if (cont) {
        runW += width(e);
        atlas[size_t(k)] = 0;
        continue;
      }
      close();
      start = k;
      runW  = width(e);
      first = e;
      ++runs;
    }
    close();
  }
}

}  // namespace game_kit
