#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Effect, relay and marker objects. The records read no fields of their own yet.

class VLevel : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLevelCompo;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VItem : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCItem;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VMoverController : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMoverController;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VScreenEffect : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobScreenFX;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VStair : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobStair;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VParticleEffectController : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCPFXController;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VAnimate : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobAnimate;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VLensFlare : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobLensFlare;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xFCC0 : 0x00C1;
  }
  void load(ReadArchive& r, GameVersion version) override;
};

class VSpot : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobSpot;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VStartPoint : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVobStartpoint;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VMessageFilter : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMessageFilter;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VCodeMaster : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCodeMaster;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTouchDamage : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTouchDamage;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x9001; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VEarthquake : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCEarthquake;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
