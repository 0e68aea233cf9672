#pragma once

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic the GI probe programs share ("probe_common.glsl"): the world grid and its hash,
// the hash chains, the atlas places of a probe's samples and lighting, and the ray directions.
class ProbeGrid {
 public:
  static constexpr float GridStep       = 25.f;
  static constexpr float CageBias       = 2.5f;
  static constexpr float BadHitT        = 5.f;
  static constexpr float RayDistance    = 20000.f;
  static constexpr uint32_t RaysPerProbe = 256;
  static constexpr uint32_t MaxChain    = 8;
  static constexpr uint32_t None        = 0xFFFFFFFFu;

  static constexpr uint32_t UNUSED_BIT = 0x1;
  static constexpr uint32_t TRACED_BIT = 0x2;
  static constexpr uint32_t REUSE_BIT  = 0x4;
  static constexpr uint32_t BAD_BIT    = 0x8;
  static constexpr uint32_t NEW_BIT    = 0x10;

  // The GPU record of one probe (32 bytes).
  struct Probe {
    Vantor::Vec3 pos;
    uint32_t pNext = None;
    Vantor::Vec3 normal;
    uint32_t bits = 0;
  };

  // Grid coordinates are in level-0 units (corner index x 2^level); arithmetic wraps at 32 bits.
  static uint32_t hash(const Vantor::IVec3& g, uint32_t entries);
  // The probe at a position in a chain: at most 8 steps, ids at or past `count` end the walk, and
  // only traced probes within 1 cm (squared distance at most 1) count.
  static std::optional<uint32_t> lookup(const std::vector<uint32_t>& hashTable, const std::vector<Probe>& probes,
                                        uint32_t count, const Vantor::Vec3& pos);
  // Pushes a probe at the head of its chain, as the hash-map pass does.
  static void insert(std::vector<uint32_t>& hashTable, std::vector<Probe>& probes, uint32_t id);
  // The grid coordinates (level-0 units) of a probe's position.
  static Vantor::IVec3 gridOf(const Vantor::Vec3& pos);

  // Texel of sample s of probe p in the probe G-buffer atlas (a 16 x 16 block per probe).
  static Vantor::Point sampleTexel(uint32_t p, uint32_t s);
  // Texel of the lighting of probe p for an axis (0 x, 1 y, 2 z) and side (1 positive, 0 negative).
  static Vantor::Point lightingTexel(uint32_t p, uint32_t axis, uint32_t side);
  // Direction of ray i of n: the Fibonacci lattice mapped to the sphere.
  static Vantor::Vec3 rayDirection(uint32_t i, uint32_t n = RaysPerProbe);
  // The grid level of a pixel whose neighbours lie `pixelWorldSize` cm apart.
  static int32_t level(float pixelWorldSize, float probeGridBias);
  static float stepAt(int32_t level);
};
