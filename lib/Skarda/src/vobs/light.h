#pragma once
#include <skarda/vecmath.h>
#include <skarda/world/vob.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
enum class LightType : std::uint32_t {
  POINT     = 0,
  SPOT      = 1,
  RESERVED0 = 2,
  RESERVED1 = 3,

  point     = POINT,
  spot      = SPOT,
  reserved0 = RESERVED0,
  reserved1 = RESERVED1,
};

enum class LightQuality : std::uint32_t {
  HIGH   = 0,
  MEDIUM = 1,
  LOW    = 2,

  high   = HIGH,
  medium = MEDIUM,
  low    = LOW,
};

/// The settings of one light, read behind a light object's base record and, as whole lists, from
/// the light-preset archive. A static light stores no animation.
class LightPreset {
 public:
  std::string preset;
  LightType light_type = LightType::SPOT;
  float range          = 0;
  Color color;
  float cone_angle     = 0;
  bool is_static       = false;
  LightQuality quality = LightQuality::MEDIUM;
  std::string lensflare_fx;

  bool on = false;
  std::vector<float> range_animation_scale;
  float range_animation_fps   = 0;
  bool range_animation_smooth = true;
  std::vector<Color> color_animation_list;
  float color_animation_fps   = 0;
  bool color_animation_smooth = true;
  /// Stored by the second edition only.
  bool can_move = true;

  /// Reads the preset's entries; fields it does not reach keep their values.
  void load(ReadArchive& r, GameVersion version);

  static LightPreset parse(ReadArchive& r, GameVersion version);
  static void parse(LightPreset& preset, ReadArchive& r, GameVersion version) { preset.load(r, version); }
};

class VLight : public VirtualObject, public LightPreset {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLight;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xB400 : 0x9900;
  }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VLight& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
