#pragma once

#include <Vantor/ui/fontelement.h>

#include <bitset>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vantor {
namespace Detail {

// The levels of a face's glyph table, indexed by the bytes of a code point lowest byte first. Buckets
// are allocated on first insert and never freed before the face, so letters never move.
template <int level>
struct Bucket {
  std::unique_ptr<Bucket<level - 1>> next[256];
};

template <>
struct Bucket<1> {
  FontElement::Letter letter[256];
  std::bitset<256> ex;
};

}  // namespace Detail

// The glyphs of one face: one chunk per pixel-size key, in order of first use.
struct FontElement::LetterTable {
  struct Chunk {
    std::uint32_t size = 0;  // int(pixelSize * 100)
    Detail::Bucket<3> next[256];
  };

  std::vector<Chunk> chunk;

  Chunk& chunkOf(std::uint32_t key);
  // The slot of a code point when it holds a letter, else null.
  FontElement::Letter* find(Chunk& c, char32_t ch) const;
  // The slot of a code point, its path made and its bit set.
  FontElement::Letter& insert(Chunk& c, char32_t ch);
};

}  // namespace Vantor
