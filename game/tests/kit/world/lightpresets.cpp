/*
 * Supplies sample light presets and writes presets as an archive. Each preset becomes one numbered
 * object after a leading count, and its entries are stored in the order they are added, so that
 * order is part of the format.
 */
#include "lightpresets.h"

namespace WorldKit {

using E = skarda_kit::ArchiveEntry;

std::vector<PresetEntry> samplePresets() {
  PresetEntry torch;
  torch.name        = "TORCH";
  torch.range       = 400;
  torch.r           = 255;
  // Blue keeps its default 0, which makes the torch orange.
  torch.g           = 128;
  torch.isStatic    = false;
  torch.rangeAni    = "1 0.5 2";
  torch.rangeFps    = 10;
  torch.rangeSmooth = false;
  torch.colorAni    = "(255 0 0) (0 0 255)";
  torch.colorFps    = 2;
  torch.colorSmooth = true;

  PresetEntry lamp;
  lamp.name  = "LAMP";
  lamp.range = 300;
  lamp.b     = 255;

  PresetEntry wide;
  wide.name  = "WIDE";
  wide.range = 5000;
  wide.r = wide.g = wide.b = 51;
  return {torch, lamp, wide};
}

std::vector<std::byte> lightPresetsArchive(const std::vector<PresetEntry>& presets,
                                           skarda_kit::ArchiveEncoding encoding, bool secondEdition,
                                           int32_t count) {
  skarda_kit::ArchiveDocument doc;
  doc.encoding = encoding;
  // A negative count stores the real size: three presets give 3. Passing 5 stores 5 while still
  // only three objects follow, which lets a caller make the count and the content disagree.
  doc.add(E::integer("numVobLightPresets", count < 0 ? int32_t(presets.size()) : count));
  uint32_t index = 0;
  for (const PresetEntry& p : presets) {
    auto obj = skarda_kit::archive_object("zCVobLightPreset", index++, "%", 0);
    obj.add(E::string("lightPresetInUse", p.name))
        .add(E::enumeration("lightType", 0))
        .add(E::floating("range", p.range))
        .add(E::color("color", p.r, p.g, p.b, 255))
        .add(E::floating("spotConeAngle", 0))
        .add(E::boolean("lightStatic", p.isStatic))
        .add(E::enumeration("lightQuality", 0))
        .add(E::string("lensflareFX", ""));
    // A static preset ends after the lens flare entry, so its animation fields never reach the
    // archive, whatever they hold.
    if (!p.isStatic) {
      obj.add(E::boolean("turnedOn", true))
          .add(E::string("rangeAniScale", p.rangeAni))
          .add(E::floating("rangeAniFPS", p.rangeFps))
          .add(E::boolean("rangeAniSmooth", p.rangeSmooth))
          .add(E::string("colorAniList", p.colorAni))
          .add(E::floating("colorAniFPS", p.colorFps))
          .add(E::boolean("colorAniSmooth", p.colorSmooth));
      // Belongs to the animated part, so a static preset has no "canMove" in either edition.
      if (secondEdition) obj.add(E::boolean("canMove", true));
    }
    doc.add(std::move(obj));
  }
  return doc.write();
}

}  // namespace WorldKit
