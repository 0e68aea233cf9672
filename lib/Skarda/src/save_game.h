#pragma once
#include <skarda/object.h>

namespace skarda {
// Records of the shipped game's save folders. The records read no fields of their own yet.

class SaveMetadata : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCSavegameInfo;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutsceneManager : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSManager;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class CutscenePoolItem : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCCSPoolItem;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
