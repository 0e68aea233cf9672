#pragma once
#include <skarda/object.h>
#include <skarda/vecmath.h>

#include <cstdint>
#include <string>

namespace skarda {
class ReadArchive;
class WriteArchive;

enum class MaterialGroup : std::uint8_t {
  UNDEFINED = 0,
  METAL     = 1,
  STONE     = 2,
  WOOD      = 3,
  EARTH     = 4,
  WATER     = 5,
  SNOW      = 6,
  NONE      = 255,

  undefined = UNDEFINED,
  metal     = METAL,
  stone     = STONE,
  wood      = WOOD,
  earth     = EARTH,
  water     = WATER,
  snow      = SNOW,
  none      = NONE,
};

enum class AlphaFunction : std::uint32_t {
  DEFAULT      = 0,
  NONE         = 1,
  BLEND        = 2,
  ADD          = 3,
  SUBTRACT     = 4,
  MULTIPLY     = 5,
  MULTIPLY_ALT = 6,

  default_ = DEFAULT,
  none     = NONE,
  blend    = BLEND,
  add      = ADD,
  sub      = SUBTRACT,
  mul      = MULTIPLY,
  mul2     = MULTIPLY_ALT,
};

enum class WaveMode : std::uint8_t {
  NONE           = 0,
  GROUND_AMBIENT = 1,
  GROUND         = 2,
  WALL_AMBIENT   = 3,
  WALL           = 4,
  ENVIRONMENT    = 5,
  WIND_AMBIENT   = 6,
  WIND           = 7,

  none           = NONE,
  ambient_ground = GROUND_AMBIENT,
  ground         = GROUND,
  ambient_wall   = WALL_AMBIENT,
  wall           = WALL,
  env            = ENVIRONMENT,
  ambient_wind   = WIND_AMBIENT,
  wind           = WIND,
};

enum class WaveSpeed : std::uint8_t {
  NONE   = 0,
  SLOW   = 1,
  NORMAL = 2,
  FAST   = 3,

  none   = NONE,
  slow   = SLOW,
  normal = NORMAL,
  fast   = FAST,
};

enum class AnimationMapping : std::uint32_t {
  NONE   = 0,
  LINEAR = 1,

  none   = NONE,
  linear = LINEAR,
};

/// The surface of a group of mesh polygons. Meshes embed their materials as a small archive and
/// read each with the embedded form, `load(ReadArchive&)`; archives create it by class name and
/// call the field reader. Enumerations are stored as read, unchecked.
class Material : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMaterial;

  std::string name;
  MaterialGroup group = MaterialGroup::UNDEFINED;
  Color color;
  float smooth_angle = 0;
  std::string texture;
  Vec2 texture_scale;
  float texture_anim_fps                  = 0;
  AnimationMapping texture_anim_map_mode = AnimationMapping::NONE;
  Vec2 texture_anim_map_dir;
  bool disable_collision = false;
  bool disable_lightmap  = false;
  bool dont_collapse     = false;
  std::string detail_object;
  union {
    float detail_object_scale = 0;
    float detail_texture_scale;
  };
  bool force_occluder                = false;
  bool environment_mapping           = false;
  float environment_mapping_strength = 0;
  WaveMode wave_mode                 = WaveMode::NONE;
  WaveSpeed wave_speed               = WaveSpeed::NONE;
  float wave_max_amplitude           = 0;
  float wave_grid_size               = 0;
  bool ignore_sun                    = false;
  AlphaFunction alpha_func           = AlphaFunction::NONE;
  Vec2 default_mapping;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  /// 0x4400 for the first edition, 0x9C03 for the second.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion game) const override;

  /// The field reader: the entries of an already opened object, in stored order. The second
  /// edition's entries are read only for `MORRAK_2`; the first edition sets `alpha_func` DEFAULT.
  void load(ReadArchive& r, GameVersion version) override;

  /// The embedded form of a mesh's material list: an unnamed string entry (dropped), the object
  /// and its end. The object's own version picks the edition: 0x4400 reads the first edition's
  /// entries, anything else the second's. Throws `ParserError("Material", ...)` when no object
  /// begins there or its class is not exactly "zCMaterial". Leftover entries are logged and
  /// skipped, so the next material of a list still loads.
  void load(ReadArchive& r);

  /// A new material filled by the embedded form.
  static Material parse(ReadArchive& in);
};
}  // namespace skarda
