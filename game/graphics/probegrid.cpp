/*
 * Turns world positions into grid corners, hash slots and probe chains, and probe numbers into
 * atlas texels. A slot holds the id of its chain's first probe, and pNext links the rest. insert
 * and lookup both go through gridOf and hash, so a change to either must reach whatever else fills
 * or reads the same table. Nothing here keeps state: the caller owns the table and the probes.
 */
#include "probegrid.h"

#include <algorithm>
#include <cmath>
#include <numbers>

uint32_t ProbeGrid::hash(const Vantor::IVec3& g, uint32_t entries) {
  // The unsigned casts let negative coordinates and large products wrap, where signed overflow
  // would be undefined.
  const uint32_t h = uint32_t(g.x) * 18397u + uint32_t(g.y) * 20483u + uint32_t(g.z) * 29303u;
  return entries == 0 ? 0 : h % entries;
}

Vantor::IVec3 ProbeGrid::gridOf(const Vantor::Vec3& pos) {
  // Probes sit on grid corners, so the nearest level-0 corner is the probe's own.
  return Vantor::IVec3(int(std::lround(pos.x / GridStep)), int(std::lround(pos.y / GridStep)),
                       int(std::lround(pos.z / GridStep)));
}

std::optional<uint32_t> ProbeGrid::lookup(const std::vector<uint32_t>& hashTable, const std::vector<Probe>& probes,
                                          uint32_t count, const Vantor::Vec3& pos) {
  if (hashTable.empty()) return std::nullopt;
  const uint32_t h = hash(gridOf(pos), uint32_t(hashTable.size()));
  uint32_t id      = hashTable[h];
  for (uint32_t i = 0; i < MaxChain; ++i) {
    // None is the largest id, so an empty slot or the end of a chain stops here too.
    if (id >= count || id >= probes.size()) return std::nullopt;
    const Probe& p = probes[id];
    const float dx = p.pos.x - pos.x, dy = p.pos.y - pos.y, dz = p.pos.z - pos.z;
    // Different corners can share a slot, so the position decides; probes that do not match are
    // stepped over.
    if ((p.bits & TRACED_BIT) != 0 && dx * dx + dy * dy + dz * dz <= 1.f) return id;
    id = p.pNext;
  }
  return std::nullopt;
}

// Needs a non-empty table, because hash gives slot 0 for an empty one. The old head must go into
// pNext before the slot is overwritten, or the rest of the chain is lost.
void ProbeGrid::insert(std::vector<uint32_t>& hashTable, std::vector<Probe>& probes, uint32_t id) {
  const uint32_t h = hash(gridOf(probes[id].pos), uint32_t(hashTable.size()));
  probes[id].pNext = hashTable[h];
  hashTable[h]     = id;
}

Vantor::Point ProbeGrid::sampleTexel(uint32_t p, uint32_t s) {
  // Probe 258 is column 2, row 1, and sample 35 is column 3, row 2 of its block, giving texel (35,
  // 18).
  return Vantor::Point(int(((p & 0xFF) << 4) + (s & 0xF)), int(((p >> 8) << 4) + ((s >> 4) & 0xF)));
}

Vantor::Point ProbeGrid::lightingTexel(uint32_t p, uint32_t axis, uint32_t side) {
  return Vantor::Point(int((p & 0xFF) * 3 + axis), int(((p >> 8) & 0xFF) * 2 + side));
}

Vantor::Vec3 ProbeGrid::rayDirection(uint32_t i, uint32_t n) {
  const double phi = std::numbers::phi;
  // The half step keeps u strictly between 0 and 1, so no ray falls exactly on a pole.
  const double u   = (double(i) + 0.5) / double(n);
  const double t   = double(i) / phi;
  const double v   = t - std::floor(t);
  const double lon = 2.0 * std::numbers::pi * v;
  const double lat = std::acos(2.0 * u - 1.0) - std::numbers::pi / 2.0;
  return Vantor::Vec3(float(std::cos(lat) * std::cos(lon)), float(std::sin(lat)), float(std::cos(lat) * std::sin(lon)));
}

int32_t ProbeGrid::level(float d, float probeGridBias) {
  // Written as a negation so that NaN also gives level 0, along with the zero and negative values
  // log2 cannot take.
  if (!(d > 0)) return 0;
  // With no bias, 100 cm is four steps of 25, so log2 gives level 2, and stepAt(2) is 100 again.
  return std::max(0, int32_t(std::floor(probeGridBias + std::log2(d / GridStep))));
}

float ProbeGrid::stepAt(int32_t level) {
  return GridStep * std::ldexp(1.f, level);
}
