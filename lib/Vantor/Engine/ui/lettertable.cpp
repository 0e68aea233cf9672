#include "lettertable.h"

namespace Vantor {

FontElement::LetterTable::Chunk& FontElement::LetterTable::chunkOf(std::uint32_t key) {
  for (Chunk& c : chunk)
    if (c.size == key) return c;
  // A chunk is half a megabyte of slots: moving them all each time the vector grows cost more than
  // the glyphs themselves. Room for a few sizes up front is only address space until used.
  if (chunk.capacity() == 0) chunk.reserve(4);
  Chunk& c = chunk.emplace_back();
  c.size   = key;
  return c;
}

FontElement::Letter* FontElement::LetterTable::find(Chunk& c, char32_t ch) const {
  const auto code = std::uint32_t(ch);
  Detail::Bucket<2>* b2 = c.next[code & 0xFF].next[(code >> 8) & 0xFF].get();
  if (b2 == nullptr) return nullptr;
  Detail::Bucket<1>* b1 = b2->next[(code >> 16) & 0xFF].get();
  if (b1 == nullptr) return nullptr;
  const std::uint32_t slot = code >> 24;
  return b1->ex.test(slot) ? &b1->letter[slot] : nullptr;
}

FontElement::Letter& FontElement::LetterTable::insert(Chunk& c, char32_t ch) {
  const auto code = std::uint32_t(ch);
  auto& p2        = c.next[code & 0xFF].next[(code >> 8) & 0xFF];
  if (!p2) p2 = std::make_unique<Detail::Bucket<2>>();
  auto& p1 = p2->next[(code >> 16) & 0xFF];
  if (!p1) p1 = std::make_unique<Detail::Bucket<1>>();
  const std::uint32_t slot = code >> 24;
  p1->ex.set(slot);
  return p1->letter[slot];
}

}  // namespace Vantor
