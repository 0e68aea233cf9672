#pragma once

#include <skarda_kit/archive_writer.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace WorldKit {

// One preset as the light-preset archive stores it: animation lists as their texts.
struct PresetEntry {
  std::string name;
  float range = 0;
  uint8_t r = 0, g = 0, b = 0;
  bool isStatic = true;
  std::string rangeAni;  // e.g. "1 0.5 2"
  float rangeFps    = 0;
  bool rangeSmooth  = false;
  std::string colorAni;  // e.g. "(255 0 0) (0 0 255)"
  float colorFps    = 0;
  bool colorSmooth  = false;
};

// An animated torch ("TORCH": range keys at 10 keys a second, two colours at 2), a static blue
// lamp ("LAMP", range 300) and a static wide light of range 5000 ("WIDE").
std::vector<PresetEntry> samplePresets();

// The light-preset archive: a count, then one object per preset in the second edition's layout
// (or the first edition's, which has no "canMove"). `count` overrides the number stored.
std::vector<std::byte> lightPresetsArchive(const std::vector<PresetEntry>& presets,
                                           skarda_kit::ArchiveEncoding encoding, bool secondEdition = true,
                                           int32_t count = -1);

}  // namespace WorldKit
