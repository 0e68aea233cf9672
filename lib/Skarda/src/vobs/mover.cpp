/*
 * Reads a mover on top of its trigger record: settings, key frames, run state in saved games, then
 * sound names. Optional parts sit in the middle, so each condition must match what was stored or
 * the sound names are read from the wrong place.
 */
#include <skarda/archive.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/raw_block.h>

namespace skarda {
// The header only declares the destructor, so linking needs this definition.
VMover::~VMover() = default;

void VMover::load(ReadArchive& r, GameVersion version) {
  VTrigger::load(r, version);
  behavior             = static_cast<MoverBehavior>(r.read_enum());
  touch_blocker_damage = r.read_float();
  stay_open_time_sec   = r.read_float();
  locked               = r.read_bool();
  auto_link            = r.read_bool();
  // Other editions store no value here, and auto_rotate keeps its default false.
  if (version == GameVersion::MORRAK_2) auto_rotate = r.read_bool();

  // With a count of 0 the speed, both modes and the frames are absent, and their defaults remain.
  const std::uint16_t count = r.read_word();
  if (count > 0) {
    speed      = r.read_float();
    lerp_mode  = static_cast<MoverLerpType>(r.read_enum());
    speed_mode = static_cast<MoverSpeedType>(r.read_enum());

    // Three frames make one block of 3 * 28 = 84 bytes.
    const auto block = detail::read_raw_block(r, count * keyframe_size, "VMover");
    keyframes.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      AnimationSample& s = keyframes.emplace_back();
      s.position         = block->read_vec3();
      // Assigned by name, so the stored order x, y, z, w does not depend on how the rotation type
      // lays out its members.
      s.rotation.x       = block->read_float();
      s.rotation.y       = block->read_float();
      s.rotation.z       = block->read_float();
      s.rotation.w       = block->read_float();
    }
  }

  if (r.is_save_game()) {
    s_act_key_pos_delta   = r.read_vec3();
    s_act_keyframe_f      = r.read_float();
    s_act_keyframe        = r.read_int();
    s_next_keyframe       = r.read_int();
    s_move_speed_unit     = r.read_float();
    s_advance_dir         = r.read_float();
    s_mover_state         = r.read_enum();
    s_trigger_event_count = r.read_int();
    s_stay_open_time_dest = r.read_float();
  }

  sfx_open_start    = r.read_string();
  sfx_open_end      = r.read_string();
  sfx_transitioning = r.read_string();
  sfx_close_start   = r.read_string();
  sfx_close_end     = r.read_string();
  sfx_lock          = r.read_string();
  sfx_unlock        = r.read_string();
  sfx_use_locked    = r.read_string();
}
}  // namespace skarda
