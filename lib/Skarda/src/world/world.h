#pragma once
#include <skarda/object.h>

namespace skarda {
// The world file's root object and its companions. The records read no fields of their own yet.

class CutscenePlayer : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCCSPlayer;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class SkyController : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCSkyControler_Outdoor;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class World : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCWorld;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
