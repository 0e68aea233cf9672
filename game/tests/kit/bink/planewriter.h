#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "bitwriter.h"

namespace BinkKit {

// One block as the row assembler sees it: its type (bundle 0), the sub-type of a scaled block
// (bundle 1), the values it takes from the other bundles in order, and the bits it reads itself.
struct BlockCode {
  int type = 0;
  int sub  = -1;
  std::array<std::vector<int>, 9> values;
  BitWriter bits;
};

struct RunLayout {
  int length = 1;  // 1 to 16
  bool fill  = true;
  std::vector<int> colors;  // one when fill, else length
};

BlockCode skipBlock();
BlockCode motionBlock(int xo, int yo);
BlockCode runBlock(int pattern, const std::vector<RunLayout>& runs, int lastColor = -1);
BlockCode residueBlock(int xo, int yo, const int16_t residue[64]);
BlockCode intraBlock(int dc, const int32_t coef[64], int q);
BlockCode fillBlock(int color);
BlockCode interBlock(int xo, int yo, int dc, const int32_t coef[64], int q);
BlockCode patternBlock(int c0, int c1, const uint8_t rows[8]);
BlockCode rawBlock(const uint8_t pixels[64]);
BlockCode scaled(const BlockCode& inner);
BlockCode scaledCover();  // the type on the odd row below a scaled block

// Coefficient and residue bit planes, mirroring the decoder's work list. coef and residue are
// in raster order; coef[0] (the DC) is not coded here.
void encodeDctCoeffs(BitWriter& out, const int32_t coef[64], int q);
void encodeResidue(BitWriter& out, const int16_t residue[64]);

// Tree choices: natural order, an explicit list of n + 1 symbols, or merge passes that yield order.
void writeTreeNatural(BitWriter& out);
void writeTreeList(BitWriter& out, int vlc, const std::vector<int>& syms);
void writeTreeMerge(BitWriter& out, int vlc, int d, const std::array<int, 16>& order);
// The code of symbol index i in tree t.
void writeTreeCode(BitWriter& out, int tree, int index);

int countWidth(uint32_t x);

struct PlaneGeometry {
  uint32_t width;  // given to the count widths
  uint32_t bw, bh;
};
PlaneGeometry lumaGeometry(uint32_t w, uint32_t h);
PlaneGeometry chromaGeometry(uint32_t w, uint32_t h);

using Rows = std::vector<std::vector<BlockCode>>;
Rows uniformRows(const PlaneGeometry& g, const BlockCode& block);

// One plane: trees (natural order), then per block row the nine refills followed by the blocks'
// own bits, aligned to 32 bits at the end.
void writePlane(BitWriter& out, const PlaneGeometry& g, const Rows& rows);

struct SectionLayout {
  Rows alpha;  // written when the file has the alpha flag
  Rows y, v, u;
  bool chroma = true;  // false: a luma-only section
};
std::vector<uint8_t> writeVideoSection(uint32_t w, uint32_t h, bool alphaFlag, const SectionLayout& layout);

}  // namespace BinkKit
