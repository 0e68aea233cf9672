#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game_kit {

// A CPU model of the virtual shadow map's page steps over synthetic page tables: clumping the
// marked cells into pages, listing them, placing them in the atlas and merging runs. The GPU
// programs must leave the same tables and list behind.
struct VsmPages {
  static constexpr int Tbl = 32, Mips = 16, Row = 64, MaxPages = 4096;

  struct Bbox {
    int x0 = 255, y0 = 255, x1 = 0, y1 = 0;
    bool operator==(const Bbox& o) const = default;
  };

  // Cells by level, y, x: after marking non-zero where marked, then as the GPU leaves them.
  std::vector<uint32_t> tbl = std::vector<uint32_t>(size_t(Tbl) * Tbl * Mips, 0);
  // One word per point-light face: the request, then (atlas id << 16) | side.
  std::vector<uint32_t> omni;
  std::array<uint32_t, Mips> pagePerMip{};
  std::array<Bbox, Mips> bbox{};
  std::vector<uint32_t> list;   // the listed entries (before placement)
  std::vector<uint32_t> atlas;  // the entries by atlas id after placement (MaxPages words)
  uint32_t pageCount = 0, pageOmniCount = 0, runs = 0;

  uint32_t& cell(int x, int y, int mip) { return tbl[(size_t(mip) * Tbl + y) * Tbl + x]; }
  uint32_t cell(int x, int y, int mip) const { return tbl[(size_t(mip) * Tbl + y) * Tbl + x]; }
  void mark(int x, int y, int mip) { cell(x, y, mip) = 1; }

  void clump();
  void listPages();
  void allocate(uint32_t limit = 1024);
  void merge();

  static uint32_t sunEntry(int x, int y, int mip, int w, int h);
  static uint32_t omniEntry(uint32_t lightFace, uint32_t side);
  static int width(uint32_t e) { return int((e >> 24) & 0xF); }
  static int height(uint32_t e) { return int((e >> 28) & 0xF); }
};

}  // namespace game_kit
