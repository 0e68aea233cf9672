#pragma once
#include <skarda/object.h>

namespace skarda {
// The surface of a group of mesh polygons. The records read no fields of their own yet.

class Material : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMaterial;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
