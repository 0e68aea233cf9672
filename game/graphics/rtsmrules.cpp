/*
 * Works out shadow page marking, light falloff and light list storage on the CPU with plain
 * functions. A position is given a level by its larger coordinate, then a page within that level.
 * Light lists are copied into a scratch array whose first word is the allocation cursor, and are
 * read back through the bin that records where they went.
 */
#include "rtsmrules.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

int32_t RtsmRules::findMsb(uint32_t v) {
  return v == 0 ? -1 : int32_t(31 - std::countl_zero(v));
}

// Level L covers coordinates below 2^L in size: 0.9 gives 0, 1 gives 1, and 5.7 is cut to 5, whose
// top bit is 2, giving 3.
int32_t RtsmRules::pageLevel(const Vantor::Vec2& p) {
  const float m = std::max(std::abs(p.x), std::abs(p.y));
  // Beyond 2^32 the level is far past the table; keep the conversion defined.
  if (!(m < 4294967296.f)) return 33;
  return findMsb(uint32_t(m)) + 1;
}

// The factor 16 moves the result four levels up for coordinates from 1 on: (3, 0) becomes 48 and
// level 6 instead of 2. At (20, 0) it would be 9, so the cap makes it 8.
int32_t RtsmRules::fogPageLevel(const Vantor::Vec2& p) {
  return std::min(8, pageLevel(Vantor::Vec2(p.x * 16.f, p.y * 16.f)));
}

std::optional<Vantor::Point> RtsmRules::pageOf(const Vantor::Vec2& p, int32_t level) {
  const float scale = std::ldexp(1.f, -level);
  const float x     = (p.x * scale * 0.5f + 0.5f) * float(PageTblSize);
  const float y     = (p.y * scale * 0.5f + 0.5f) * float(PageTblSize);
  // Written as a negation so that NaN fails too and never reaches the integer conversion. Rounding
  // can also push a point just inside the border onto it.
  if (!(x >= 0 && y >= 0 && x < float(PageTblSize) && y < float(PageTblSize))) return std::nullopt;
  return Vantor::Point(int(x), int(y));
}

std::optional<RtsmRules::Mark> RtsmRules::markPage(const Vantor::Vec2& p) {
  const int32_t level = pageLevel(p);
  if (level >= PageMips) return std::nullopt;
  auto page = pageOf(p, level);
  if (!page) return std::nullopt;
  return Mark{level, *page};
}

uint32_t RtsmRules::packDepth(float z) {
  uint32_t bits = 0;
  std::memcpy(&bits, &z, sizeof(bits));
  // Keeps the sign, the exponent and the top 7 mantissa bits: 1.0 is 0x3F800000 and packs to
  // 0x3F80.
  return bits >> 16;
}

float RtsmRules::signedArea(const Vantor::Vec2& a, const Vantor::Vec2& b, const Vantor::Vec2& c) {
  // Twice the triangle's area, signed by winding: (0,0), (1,0), (0,1) gives -1, swapping two
  // corners gives 1, and a degenerate triangle gives 0.
  return (b.x - c.x) * (a.y - c.y) - (b.y - c.y) * (a.x - c.x);
}

float RtsmRules::falloff(float d, float r) {
  if (r <= 0 || d >= r) return 0;
  const float f = (d * d) / (r * r);
  const float k = std::max(1.f - f * f, 0.f);
  // The floor of 0.005 limits the result to 200 near the light. At half the range f is 0.25, k is
  // 0.9375 and the result is about 3.5.
  return (k * k) / std::max(f, 0.005f);
}

float RtsmRules::lightPower(const Vantor::Vec3& fromLight, float distance, float range, const Vantor::Vec3& n) {
  // Surfaces turned away from the light get 0. Both vectors need unit length for this to be a
  // cosine.
  const float lambert = std::max(0.f, -(fromLight.x * n.x + fromLight.y * n.y + fromLight.z * n.z));
  return lambert * falloff(distance, range) * std::numbers::inv_pi_v<float> * 0.25f;
}

RtsmRules::Scratch::Scratch(size_t words) : mem(std::max<size_t>(words, 1), 0) {
  // Word 0 is the cursor itself, so the first block starts at 1 and offset 0 is never handed out.
  mem[0] = 1;
}

uint32_t RtsmRules::Scratch::alloc(uint32_t words) {
  // Held in 64 bits so that the sum cannot wrap. With 8 words, a request for 4 gets offset 1; the
  // next 4 would end at 9 and fails, and later requests then fail too.
  const uint64_t at = mem[0];
  // The program's atomic add moves the cursor even for a failed request; what matters is that
  // nothing past the end is handed out.
  mem[0] = uint32_t(std::min<uint64_t>(at + words, 0xFFFFFFFFu));
  if (at + words > mem.size()) return Null;
  return uint32_t(at);
}

RtsmRules::Bin RtsmRules::storeBin(Scratch& s, const std::vector<uint32_t>& list) {
  if (list.empty()) return Bin{};
  const uint32_t ptr = s.alloc(uint32_t(list.size()));
  // The count is replaced by the bad bit, which keeps a failed bin apart from an empty one.
  if (ptr == Null) return Bin{Null, BinBadBit};
  std::copy(list.begin(), list.end(), s.mem.begin() + ptr);
  return Bin{ptr, uint32_t(list.size())};
}

std::vector<uint32_t> RtsmRules::readBin(const Scratch& s, const Bin& b) {
  // Empty and failed bins both read as an empty list, so a caller that cares must test the bin
  // itself.
  if (b.ptr == Null || isBadBin(b)) return {};
  const size_t end = std::min<size_t>(size_t(b.ptr) + b.count, s.mem.size());
  return std::vector<uint32_t>(s.mem.begin() + b.ptr, s.mem.begin() + end);
}
