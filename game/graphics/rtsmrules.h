#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The rules of the ray-traced shadow programs that the CPU can state on its own: the sun page
// table's levels and pages, the back-face cull of the transform, the point-light falloff, and how
// the scratch lists behave when the scratch buffer runs out. The programs of "rtsm_common.glsl"
// follow the same arithmetic.
class RtsmRules {
 public:
  static constexpr int32_t PageTblSize  = 32;
  static constexpr int32_t PageMips     = 16;
  static constexpr uint32_t BinBadBit   = 0x80000000u;
  static constexpr uint32_t Null        = 0;
  static constexpr float NormalBias     = 0.0015f;
  static constexpr float MinOpacity     = 0.49f / 255.f;
  static constexpr float OmniRayStart   = 0.0375f;

  // Index of the highest set bit, -1 for 0 (GLSL findMSB).
  static int32_t findMsb(uint32_t v);

  // Level of a point of virtual-shadow space: the highest set bit of floor(max(|x|, |y|)), plus 1.
  static int32_t pageLevel(const Vantor::Vec2& shadowPos);
  // Level of a fog sample: the same over 16 times the coordinates, at most 8.
  static int32_t fogPageLevel(const Vantor::Vec2& shadowPos);
  // The page a point falls in at a level; none outside the table.
  static std::optional<Vantor::Point> pageOf(const Vantor::Vec2& shadowPos, int32_t level);
  // The page a receiver marks: its level and page, or none at level 16 and beyond.
  struct Mark {
    int32_t level = 0;
    Vantor::Point page;
  };
  static std::optional<Mark> markPage(const Vantor::Vec2& shadowPos);
  // The depth a page keeps: the upper 16 bits of the float, so page and depth share a word.
  static uint32_t packDepth(float z);

  // Twice the signed area of a triangle in shadow space; the transform keeps only positive ones.
  static float signedArea(const Vantor::Vec2& a, const Vantor::Vec2& b, const Vantor::Vec2& c);
  static bool isFrontFacing(const Vantor::Vec2& a, const Vantor::Vec2& b, const Vantor::Vec2& c) {
    return signedArea(a, b, c) > 0;
  }

  // Point-light falloff at distance d from a light of range r, 0 at and beyond the range.
  static float falloff(float d, float r);
  // The light's power at a receiver: Lambert against the direction from the light, falloff, 1/pi
  // and the program's 0.25.
  static float lightPower(const Vantor::Vec3& fromLight, float distance, float range, const Vantor::Vec3& normal);
  // Point-light rays start this far from the light, so the light's own fixture casts no shadow.
  static float omniRayStartDistance(float range) { return OmniRayStart * range; }

  // The scratch buffer: word 0 is the allocator, the rest data. A request that would pass the end
  // gets the null pointer.
  class Scratch {
   public:
    explicit Scratch(size_t words);
    uint32_t alloc(uint32_t words);
    uint32_t used() const { return mem[0]; }
    std::vector<uint32_t> mem;
  };
  // A triangle bin: its list in scratch memory, or the bad bit when no room was left.
  struct Bin {
    uint32_t ptr   = Null;
    uint32_t count = 0;
  };
  static Bin storeBin(Scratch& s, const std::vector<uint32_t>& list);
  // What a reader sees in a list: nothing for a null pointer or a bad bin.
  static std::vector<uint32_t> readBin(const Scratch& s, const Bin& b);
  static bool isBadBin(const Bin& b) { return (b.count & BinBadBit) != 0; }
  // The checkerboard an overflowed tile shows, 4 pixels a square.
  static bool checkerboard(int32_t x, int32_t y) { return ((x / 4) + (y / 4)) % 2 == 0; }
};
