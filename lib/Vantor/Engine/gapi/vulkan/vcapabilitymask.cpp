/*
 * Decides which backend features are masked, from a value set in code or, failing that, from the
 * environment. The override is atomic and can change at any time, while the environment is parsed
 * once and kept for the life of the process.
 */
#include "vcapabilitymask.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace Vantor::Detail {

namespace {
// Bit 40 lies outside any 32-bit mask, so set(0) still counts as an override and hides the
// environment.
constexpr uint64_t kNotSet = uint64_t(1) << 40;
std::atomic<uint64_t> overrideMask{kNotSet};

uint32_t environmentMask() {
  static const uint32_t m = CapabilityMask::parse(std::getenv("VANTOR_VK_MASK"));
  return m;
}
}  // namespace

uint32_t CapabilityMask::current() {
  const uint64_t o = overrideMask.load(std::memory_order_relaxed);
  if (o != kNotSet) return uint32_t(o);
  return environmentMask();
}

void CapabilityMask::set(uint32_t mask) {
  overrideMask.store(mask, std::memory_order_relaxed);
}

void CapabilityMask::clear() {
  overrideMask.store(kNotSet, std::memory_order_relaxed);
}

uint32_t CapabilityMask::parse(const char* text) {
  if (text == nullptr) return 0;
  static const struct {
    std::string_view name;
    Bit bit;
  } names[] = {
      {"props2", Props2},           {"dynrendering", DynRendering}, {"sync2", Sync2},
      {"robustness2", Robustness2}, {"debugmarker", DebugMarker},   {"hostvisible", HostVisible},
  };
  uint32_t mask = 0;
  std::string_view all(text);
  // " sync2 , foo" yields Sync2: spaces around an item are trimmed, and foo matches no name and
  // adds no bit.
  while (!all.empty()) {
    const size_t comma    = all.find(',');
    std::string_view item = all.substr(0, comma);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    for (auto& n : names)
      if (n.name == item) mask |= n.bit;
    if (comma == std::string_view::npos) break;
    all.remove_prefix(comma + 1);
  }
  return mask;
}

}  // namespace Vantor::Detail
