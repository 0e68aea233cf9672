#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Music, fog and far-plane zones. The records read no fields of their own yet.

class VZoneMusic : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCZoneMusic;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VZoneMusicDefault : public VZoneMusic {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCZoneMusicDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VZoneFog : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneZFog;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xFCC0 : 0x1581;
  }
  void load(ReadArchive& r, GameVersion version) override;
};

class VZoneFogDefault : public VZoneFog {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneZFogDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VZoneFarPlane : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneVobFarPlane;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VZoneFarPlaneDefault : public VZoneFarPlane {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCZoneVobFarPlaneDefault;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
