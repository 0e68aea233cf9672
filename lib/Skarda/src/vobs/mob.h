#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Movable and interactive objects. The records read no fields of their own yet.

class VMovableObject : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMOB;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xB801; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VInteractiveObject : public VMovableObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobInter;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x8B01; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VBed : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobBed;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xF000; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VFire : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobFire;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x4801; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VLadder : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobLadder;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VSwitch : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobSwitch;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VWheel : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobWheel;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VContainer : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobContainer;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xFC01; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VDoor : public VInteractiveObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCMobDoor;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xFC01; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
