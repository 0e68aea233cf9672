#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Triggers. The records read no fields of their own yet.

class VTrigger : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTrigger;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xB801; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerList : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerList;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0xE980 : 0x1581;
  }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerScript : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerScript;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerChangeLevel : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerChangeLevel;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VCutsceneTrigger : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSTrigger;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x6001; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerWorldStart : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerWorldStart;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0xCC00; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerUntouch : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerUntouch;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x00C1; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
