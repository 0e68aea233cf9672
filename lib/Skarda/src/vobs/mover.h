#pragma once
#include <skarda/vobs/trigger.h>

namespace skarda {
// Movers. The records read no fields of their own yet.

class VMover : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMover;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x9C00; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
