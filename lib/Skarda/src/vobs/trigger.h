#pragma once
#include <skarda/world/vob.h>

namespace skarda {
// Triggers. The records read no fields of their own yet.

class VTrigger : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTrigger;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerList : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerList;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerScript : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerScript;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerChangeLevel : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCTriggerChangeLevel;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VCutsceneTrigger : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSTrigger;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerWorldStart : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerWorldStart;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class VTriggerUntouch : public VirtualObject {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCTriggerUntouch;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
