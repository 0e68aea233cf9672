// Reads the input as the light-preset archive the light group loads, then adds every preset as a
// light and animates them for a few frames, building the upload each time.
#include "graphics/lightgroup.h"

#include <skarda/archive.h>
#include <skarda/stream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<skarda::LightPreset> presets;
  for (skarda::GameVersion v : {skarda::GameVersion::MORRAK_1, skarda::GameVersion::MORRAK_2}) {
    auto read = skarda::Read::from(reinterpret_cast<const std::byte*>(data), size);
    try {
      auto ar = skarda::ReadArchive::from(read.get());
      if (ar == nullptr) return 0;
      // Errors are the group's to catch; the presets read until then stay.
      LightGroup::loadPresets(*ar, v, presets);
    } catch (const std::exception&) {
    }
  }
  // Every preset took bytes of the input.
  if (presets.size() > size) std::abort();

  LightGroup group(std::move(presets));
  std::vector<LightGroup::Light> lights;
  for (const skarda::LightPreset& p : group.presets) lights.push_back(group.add(p));
  std::vector<LightGroup::Path> runs;
  std::vector<LightGroup::LightSsbo> records;
  for (uint64_t t : {uint64_t(0), uint64_t(17), uint64_t(1000), uint64_t(123456), UINT64_MAX}) {
    group.tick(t);
    group.buildPatch(runs, records);
    for (const LightGroup::Path& r : runs)
      if (r.size == 0 || r.size > 16 * 8) std::abort();
    for (size_t i = 0; i < group.size(); ++i) {
      const float range = group.record(i).range;
      if (!(range >= 0 && range <= LightGroup::maxGpuRange)) std::abort();
    }
  }
  // Freeing from the front leaves holes; every slot left is a free one.
  for (size_t i = 0; i < lights.size(); i += 2) lights[i] = LightGroup::Light();
  lights.clear();
  if (group.size() != group.freeList.size()) std::abort();
  return 0;
}
