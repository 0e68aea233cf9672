/*
 * Declares a trigger whose record adds key frames, movement settings and sound names. VMover::load
 * fills it in one pass after the trigger part. Which members get a value depends on the edition,
 * on whether key frames exist and on whether the archive is a saved game; the rest keep the
 * defaults given here.
 */
#pragma once
#include <skarda/model_animation.h>
#include <skarda/vecmath.h>
#include <skarda/vobs/trigger.h>

#include <cstdint>
#include <string>
#include <vector>

namespace skarda {
// One alias is spelled differently from its partner: open_timed equals OPEN_TIME, both 2.
enum class MoverBehavior : std::uint32_t {
  TOGGLE          = 0,
  TRIGGER_CONTROL = 1,
  OPEN_TIME       = 2,
  LOOP            = 3,
  SINGLE_KEYS     = 4,

  toggle          = TOGGLE,
  trigger_control = TRIGGER_CONTROL,
  open_timed      = OPEN_TIME,
  loop            = LOOP,
  single_keys     = SINGLE_KEYS,
};

enum class MoverLerpType : std::uint32_t {
  LINEAR = 0,
  CURVE  = 1,

  linear = LINEAR,
  curve  = CURVE,
};

// The alias of CONSTANT is seg_constant, although the value 0 belongs to neither group of slow
// modes in particular.
enum class MoverSpeedType : std::uint32_t {
  CONSTANT               = 0,
  SLOW_START_END         = 1,
  SLOW_START             = 2,
  SLOW_END               = 3,
  SEGMENT_SLOW_START_END = 4,
  SEGMENT_SLOW_START     = 5,
  SEGMENT_SLOW_END       = 6,

  seg_constant       = CONSTANT,
  slow_start_end     = SLOW_START_END,
  slow_start         = SLOW_START,
  slow_end           = SLOW_END,
  seg_slow_start_end = SEGMENT_SLOW_START_END,
  seg_slow_start     = SEGMENT_SLOW_START,
  seg_slow_end       = SEGMENT_SLOW_END,
};

/// A trigger that moves its object along key frames.
class VMover : public VTrigger {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCMover;
  /// Bytes of one stored key frame: position x, y, z, then rotation x, y, z, w.
  static constexpr std::size_t keyframe_size = 28;

  MoverBehavior behavior     = MoverBehavior::TOGGLE;
  float touch_blocker_damage = 0;
  float stay_open_time_sec   = 0;
  bool locked                = true;
  bool auto_link             = false;
  /// Second edition only.
  bool auto_rotate = false;

  // Stored only together with key frames.
  float speed               = 0;
  // CURVE is 1, not the zero value, so a mover without key frames reports CURVE rather than
  // LINEAR.
  MoverLerpType lerp_mode   = MoverLerpType::CURVE;
  MoverSpeedType speed_mode = MoverSpeedType::CONSTANT;
  // VMover::load appends to this list without clearing it, so it expects a newly built mover;
  // loading twice would join both sets of frames.
  std::vector<AnimationSample> keyframes;

  // From here to s_stay_open_time_dest the members are read from saved games only. In other
  // archives they keep these defaults.
  Vec3 s_act_key_pos_delta;
  float s_act_keyframe_f             = 0;
  std::int32_t s_act_keyframe        = 0;
  std::int32_t s_next_keyframe       = 0;
  float s_move_speed_unit            = 0;
  float s_advance_dir                = 0;
  // Kept as the stored number, with no enum to give its values names.
  std::uint32_t s_mover_state        = 0;
  std::int32_t s_trigger_event_count = 0;
  float s_stay_open_time_dest        = 0;

  std::string sfx_open_start;
  std::string sfx_open_end;
  std::string sfx_transitioning;
  std::string sfx_close_start;
  std::string sfx_close_end;
  std::string sfx_lock;
  std::string sfx_unlock;
  std::string sfx_use_locked;

  ~VMover() override;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion) const override { return 0x9C00; }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VMover& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }
};
}  // namespace skarda
