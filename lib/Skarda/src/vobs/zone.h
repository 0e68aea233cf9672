/*
 * Describes the music, fog and far-plane zones of a world. Each kind has a class that holds the
 * fields and loads them, and a default variant derived from it that changes only the object type.
 * A default zone is therefore read exactly like its ordinary counterpart, and a new field in the
 * base class reaches both.
 */
#pragma once
#include <skarda/vecmath.h>
#include <skarda/world/vob.h>

#include <cstdint>

namespace skarda {
class VZoneMusic : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCZoneMusic;

  bool enabled          = false;
  std::int32_t priority = 0;
  bool ellipsoid        = false;
  float reverb          = 0;
  float volume          = 0;
  bool loop             = false;

  // Saved games overwrite these three; otherwise the zone counts as locally enabled with neither
  // entrance done.
  bool s_local_enabled       = true;
  bool s_day_entrance_done   = false;
  bool s_night_entrance_done = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

// Inherits load and the version identifier, so only TYPE tells it from a VZoneMusic.
class VZoneMusicDefault : public VZoneMusic {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCZoneMusicDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

class VZoneFog : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneZFog;

  float range_center           = 0;
  float inner_range_percentage = 0;
  Color color;
  /// Second edition only.
  bool fade_out_sky   = false;
  // Stays false, like fade_out_sky, when the archive is not from MORRAK_2.
  bool override_color = false;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  // VZoneFogDefault inherits this choice, so both fog classes report the same identifier for a
  // given version.
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xFCC0 : 0x1581;
  }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VZoneFogDefault : public VZoneFog {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneZFogDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};

// Does not override get_version_identifier, so it and its default variant report the inherited
// one.
class VZoneFarPlane : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneVobFarPlane;

  float vob_far_plane_z        = 0;
  float inner_range_percentage = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(Object& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};

class VZoneFarPlaneDefault : public VZoneFarPlane {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneVobFarPlaneDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
};
}  // namespace skarda
