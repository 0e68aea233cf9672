#pragma once
#include <skarda/object.h>

#include <cstdint>
#include <memory>

namespace skarda {
class VNpc;
class VirtualObject;

/// Base of the AI records; never created from a file on its own.
class Ai : public Object {};

class AiHuman : public Ai {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCAIHuman;

  std::int32_t water_level = 0;
  float floor_y            = 0;
  float water_y            = 0;
  float ceil_y             = 0;
  float feet_y             = 0;
  float head_y             = 0;
  float fall_dist_y        = 0;
  float fall_start_y       = 0;
  std::weak_ptr<VNpc> npc;
  std::int32_t walk_mode    = 0;
  std::int32_t weapon_mode  = 0;
  std::int32_t wmode_ast    = 0;
  std::int32_t wmode_select = 0;
  bool change_weapon        = false;
  std::int32_t action_mode  = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};

class AiMove : public Ai {
 public:
  static constexpr ObjectType TYPE = ObjectType::oCAIVobMove;

  /// Only a world object is kept; an object of any other class leaves this empty.
  std::weak_ptr<VirtualObject> vob;
  std::weak_ptr<VNpc> owner;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
