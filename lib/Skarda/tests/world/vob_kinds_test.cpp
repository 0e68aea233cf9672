// Every world-object kind read from its kit description, per encoding, edition and save flag. Each
// row ends with a sentinel entry behind the object: a record that reads too little leaves entries
// to the archive's skip (and its warning), one that reads too much eats into the sentinel.
#include "world_support.h"

#include <skarda/archive.h>
#include <skarda/vobs/camera.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/trigger.h>
#include <skarda/vobs/zone.h>
#include <skarda/world/world.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/record_samples.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <tuple>

namespace {
using namespace skarda;
using namespace skarda_kit;

using Check = std::function<void(const Object&, bool second, bool save)>;

// Casts through a pointer so that a mismatch can be reported as an exception instead of a null
// dereference. A derived class passes as its base, which lets one record be checked in layers: a
// door goes through here first as VInteractiveObject and then as VDoor. The reference is valid
// only while the caller holds the object.
template <typename T>
const T& as(const Object& o) {
  const auto* t = dynamic_cast<const T*>(&o);
  if (t == nullptr) throw std::runtime_error("wrong record class");
  return *t;
}

// Covers the values that the static and dynamic light records have in common. What differs between
// them, such as is_static, on and the animation fields, is asserted in their own table entries.
void check_light_common(const VLight& l) {
  EXPECT_EQ(l.preset, "TORCH");
  EXPECT_EQ(l.light_type, LightType::POINT);
  EXPECT_FLOAT_EQ(l.range, 500);
  EXPECT_EQ(l.color, (Color{1, 2, 3, 4}));
  EXPECT_FLOAT_EQ(l.cone_angle, 30);
  EXPECT_EQ(l.quality, LightQuality::LOW);
  EXPECT_EQ(l.lensflare_fx, "FLARE");
}

// Triggers -------------------------------------------------------------------------------------

void check_trigger(const VTrigger& t, bool second, bool save) {
  EXPECT_EQ(t.target, "TARGET");
  // 0x15 is binary 010101, and the six react and respond booleans below follow the same pattern
  // from bit 0 up: true, false, true, false, true, false. Neighbours differ on purpose of the
  // check: two adjacent filters swapped by the reader would fail here.
  EXPECT_EQ(t.flags, 0x05);
  EXPECT_EQ(t.filter_flags, 0x15);
  EXPECT_TRUE(t.start_enabled);
  EXPECT_TRUE(t.send_untrigger);
  EXPECT_TRUE(t.react_to_on_trigger);
  EXPECT_FALSE(t.react_to_on_touch);
  EXPECT_TRUE(t.react_to_on_damage);
  EXPECT_FALSE(t.respond_to_object);
  EXPECT_TRUE(t.respond_to_pc);
  EXPECT_FALSE(t.respond_to_npc);
  EXPECT_EQ(t.vob_target, "RESPOND");
  EXPECT_EQ(t.max_activation_count, 7);
  EXPECT_FLOAT_EQ(t.retrigger_delay_sec, 1.5f);
  EXPECT_FLOAT_EQ(t.damage_threshold, 2.5f);
  EXPECT_FLOAT_EQ(t.fire_delay_sec, 3.5f);
  EXPECT_FLOAT_EQ(t.s_next_time_triggerable, save ? 9.5f : 0);
  // In a world file the remaining count equals max_activation_count, 7, and not 0; a save carries
  // its own value, 4. The two must stay different, or a reader that ignores the saved count would
  // pass.
  EXPECT_EQ(t.s_count_can_be_activated, save ? 4 : 7);
  // False is expected in just one of the four combinations, a second-edition save. A first-edition
  // save keeps the enabled state true, as a world file does.
  EXPECT_EQ(t.s_is_enabled, !(save && second));
  if (save) {
    // Guards the dereference below. An ASSERT in a void helper returns from that helper only, so
    // after a failure here a caller such as check_mover still runs its own checks.
    ASSERT_NE(t.s_other_vob, nullptr);
    EXPECT_EQ(t.s_other_vob->vob_name, "OTHER");
  } else {
    EXPECT_EQ(t.s_other_vob, nullptr);
  }
}

// Runs for the plain movable record and, by way of check_interactive, for beds, ladders, switches,
// wheels, doors, fires and containers. A change to an expected value here must therefore hold for
// the whole family.
void check_movable(const VMovableObject& m) {
  EXPECT_EQ(m.name, "FOCUS");
  EXPECT_EQ(m.hp, 10);
  EXPECT_EQ(m.damage, 11);
  EXPECT_TRUE(m.movable);
  EXPECT_FALSE(m.takable);
  EXPECT_TRUE(m.focus_override);
  EXPECT_EQ(m.material, SoundMaterialType::GLASS);
  EXPECT_EQ(m.visual_destroyed, "BROKEN.3DS");
  EXPECT_EQ(m.owner, "OWNER");
  EXPECT_EQ(m.owner_guild, "GUILD");
  EXPECT_TRUE(m.destroyed);
}

// The edition and save flags are unnamed because none of these values depends on them. They stay
// in the signature so that the function fits Check and can be stored in the table directly.
void check_interactive(const Object& o, bool, bool) {
  const auto& m = as<VInteractiveObject>(o);
  check_movable(m);
  EXPECT_EQ(m.state, 3);
  EXPECT_EQ(m.state_count, 3);
  EXPECT_EQ(m.target, "MOBTARGET");
  EXPECT_EQ(m.item, "ITEM");
  EXPECT_EQ(m.condition_function, "COND");
  EXPECT_EQ(m.on_state_change_function, "ONSTATE");
  EXPECT_TRUE(m.rewind);
}

// A template, so it needs nothing of T but the three field names. It serves VDoor and VContainer.
template <typename T>
void check_lock(const T& m) {
  EXPECT_TRUE(m.locked);
  EXPECT_EQ(m.key, "KEY");
  EXPECT_EQ(m.pick_string, "LRRL");
}

// Movers and cameras ---------------------------------------------------------------------------

void check_mover(const Object& o, bool second, bool save, bool with_keys) {
  const auto& m = as<VMover>(o);
  // The mover is checked as a trigger first, with the same edition and save rules, before its own
  // fields.
  check_trigger(m, second, save);
  EXPECT_EQ(m.behavior, MoverBehavior::OPEN_TIME);
  EXPECT_FLOAT_EQ(m.touch_blocker_damage, 5);
  EXPECT_FLOAT_EQ(m.stay_open_time_sec, 6);
  EXPECT_FALSE(m.locked);
  EXPECT_TRUE(m.auto_link);
  // True for the second edition and false for the first, whether or not the record is from a save.
  EXPECT_EQ(m.auto_rotate, second);
  // The keyed and unkeyed records expect different speed, lerp_mode and speed_mode. Without
  // keyframes these are 0, CURVE and CONSTANT, so a reader that took values for them from
  // elsewhere in the record would be noticed.
  if (with_keys) {
    EXPECT_FLOAT_EQ(m.speed, 0.25f);
    EXPECT_EQ(m.lerp_mode, MoverLerpType::LINEAR);
    EXPECT_EQ(m.speed_mode, MoverSpeedType::SEGMENT_SLOW_START_END);
    ASSERT_EQ(m.keyframes.size(), 2u);
    // The two keys hold the running numbers 1 to 14, seven per key, so a shifted or swapped float
    // shows up at once. Key 0 is stored as 1, 2, 3 and 4, 5, 6, 7; the rotation's last number, 7,
    // moves to the front when held.
    EXPECT_EQ(m.keyframes[0].position, (Vec3{1, 2, 3}));
    EXPECT_EQ(m.keyframes[0].rotation, (Quat{7, 4, 5, 6}));  // stored x, y, z, w; held w, x, y, z
    EXPECT_EQ(m.keyframes[1].position, (Vec3{8, 9, 10}));
    EXPECT_EQ(m.keyframes[1].rotation, (Quat{14, 11, 12, 13}));
  } else {
    EXPECT_FLOAT_EQ(m.speed, 0);
    EXPECT_EQ(m.lerp_mode, MoverLerpType::CURVE);
    EXPECT_EQ(m.speed_mode, MoverSpeedType::CONSTANT);
    EXPECT_TRUE(m.keyframes.empty());
  }
  if (save) {
    EXPECT_EQ(m.s_act_key_pos_delta, (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(m.s_act_keyframe_f, 1.5f);
    EXPECT_EQ(m.s_act_keyframe, 1);
    EXPECT_EQ(m.s_next_keyframe, 2);
    EXPECT_FLOAT_EQ(m.s_move_speed_unit, 0.5f);
    EXPECT_FLOAT_EQ(m.s_advance_dir, -1);
    EXPECT_EQ(m.s_mover_state, 3u);
    EXPECT_EQ(m.s_trigger_event_count, 4);
    EXPECT_FLOAT_EQ(m.s_stay_open_time_dest, 7.5f);
  } else {
    // Two of the run-time fields stand for the rest here: they must be zero when the record has no
    // saved state.
    EXPECT_EQ(m.s_act_keyframe, 0);
    EXPECT_FLOAT_EQ(m.s_stay_open_time_dest, 0);
  }
  // Each sound slot expects its own text, so two slots read in the wrong order fail. Note that
  // sfx_transitioning expects a name built on "Moving", unlike the others, which follow their
  // field names.
  EXPECT_EQ(m.sfx_open_start, "sfxOpenStart.WAV");
  EXPECT_EQ(m.sfx_open_end, "sfxOpenEnd.WAV");
  EXPECT_EQ(m.sfx_transitioning, "sfxMoving.WAV");
  EXPECT_EQ(m.sfx_close_start, "sfxCloseStart.WAV");
  EXPECT_EQ(m.sfx_close_end, "sfxCloseEnd.WAV");
  EXPECT_EQ(m.sfx_lock, "sfxLock.WAV");
  EXPECT_EQ(m.sfx_unlock, "sfxUnlock.WAV");
  EXPECT_EQ(m.sfx_use_locked, "sfxUseLocked.WAV");
}

// Only the time varies between the frames in the samples, so it is the parameter. The camera's
// frames use 0 to 3 and the stand-alone key frame uses 2.5.
void check_frame(const VCameraTrajectoryFrame& f, float time) {
  EXPECT_FLOAT_EQ(f.time, time);
  EXPECT_FLOAT_EQ(f.roll_angle, 15);
  EXPECT_FLOAT_EQ(f.fov_scale, 1.25f);
  // The four motion types all differ, so a mix-up between any two of these fields is caught.
  EXPECT_EQ(f.motion_type, CameraMotion::SMOOTH);
  EXPECT_EQ(f.motion_type_fov, CameraMotion::LINEAR);
  EXPECT_EQ(f.motion_type_roll, CameraMotion::STEP);
  EXPECT_EQ(f.motion_type_time_scale, CameraMotion::CUSTOM);
  EXPECT_FLOAT_EQ(f.tension, 0.1f);
  EXPECT_FLOAT_EQ(f.cam_bias, 0.2f);
  EXPECT_FLOAT_EQ(f.continuity, 0.3f);
  EXPECT_FLOAT_EQ(f.time_scale, 0.4f);
  EXPECT_TRUE(f.time_fixed);
  // The pose is indexed by column first. Were it read transposed, 100 would land in the last place
  // of column 0, giving 1, 0, 0, 100, and both of these checks would fail.
  EXPECT_EQ(f.original_pose[3], (Vec4{100, 200, 300, 1}));  // the translation column
  EXPECT_EQ(f.original_pose[0], (Vec4{1, 0, 0, 0}));
}

void check_camera(const VCutsceneCamera& c, bool second, bool save) {
  EXPECT_EQ(c.trajectory_for, CameraCoordinateReference::OBJECT);
  EXPECT_EQ(c.target_trajectory_for, CameraCoordinateReference::WORLD);
  EXPECT_EQ(c.loop_mode, CameraLoop::PINGPONG);
  EXPECT_EQ(c.lerp_mode, CameraLerpType::PATH_ROTATION_SAMPLES);
  EXPECT_TRUE(c.ignore_for_vob_rotation);
  EXPECT_FALSE(c.ignore_for_vob_rotation_target);
  EXPECT_TRUE(c.adapt);
  EXPECT_FALSE(c.ease_first);
  EXPECT_TRUE(c.ease_last);
  EXPECT_FLOAT_EQ(c.total_duration, 12);
  EXPECT_EQ(c.auto_focus_vob, "FOCUSVOB");
  EXPECT_TRUE(c.auto_player_movable);
  EXPECT_FALSE(c.auto_untrigger_last);
  EXPECT_FLOAT_EQ(c.auto_untrigger_last_delay, 0.75f);
  EXPECT_EQ(c.position_count, 3);
  EXPECT_EQ(c.target_count, 1);
  // Both sizes are asserted before indexing, because the loop below runs to a fixed 3 and the
  // target frame is taken at index 0.
  ASSERT_EQ(c.trajectory_frames.size(), 3u);
  ASSERT_EQ(c.target_frames.size(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(c.trajectory_frames[i], nullptr);
    check_frame(*c.trajectory_frames[i], static_cast<float>(i));
  }
  ASSERT_NE(c.target_frames[0], nullptr);
  // Times run on from the trajectory frames: 0, 1 and 2 there, then 3 here. A frame put in the
  // wrong list, or read out of order, would carry the wrong time.
  check_frame(*c.target_frames[0], 3);
  // The playback state is expected only in second-edition saves. In the other three combinations
  // the flags are false and cs_time is 0.
  const bool run_state = save && second;
  EXPECT_EQ(c.paused, run_state);
  EXPECT_EQ(c.started, run_state);
  EXPECT_EQ(c.goto_time_mode, run_state);
  EXPECT_FLOAT_EQ(c.cs_time, run_state ? 4.5f : 0);
}

// The table ------------------------------------------------------------------------------------

std::map<std::string, Check> checks() {
  // Keys must match the kind strings from sample_records() exactly; some are plain names, others
  // are full class-name chains. A sample without an entry fails the test, while an entry without a
  // sample is simply not run.
  std::map<std::string, Check> k;

  k["static light"] = [](const Object& o, bool, bool) {
    const auto& l = as<VLight>(o);
    check_light_common(l);
    EXPECT_TRUE(l.is_static);
    EXPECT_FALSE(l.on);
    // A static light is expected to leave the animation fields at these values. The dynamic light
    // expects the opposite for the flags, smooth false and on true, so the two cases can't be
    // confused.
    EXPECT_TRUE(l.range_animation_scale.empty());
    EXPECT_TRUE(l.color_animation_list.empty());
    EXPECT_FLOAT_EQ(l.range_animation_fps, 0);
    EXPECT_FLOAT_EQ(l.color_animation_fps, 0);
    EXPECT_TRUE(l.range_animation_smooth);
    EXPECT_TRUE(l.color_animation_smooth);
    EXPECT_TRUE(l.can_move);
  };
  k["dynamic light"] = [](const Object& o, bool second, bool) {
    const auto& l = as<VLight>(o);
    check_light_common(l);
    EXPECT_FALSE(l.is_static);
    EXPECT_TRUE(l.on);
    EXPECT_EQ(l.range_animation_scale, (std::vector<float>{1, 0.5f}));
    EXPECT_FLOAT_EQ(l.range_animation_fps, 2);
    EXPECT_FALSE(l.range_animation_smooth);
    EXPECT_EQ(l.color_animation_list, (std::vector<Color>{{10, 20, 30, 255}, {40, 40, 40, 255}}));
    EXPECT_FLOAT_EQ(l.color_animation_fps, 3);
    EXPECT_FALSE(l.color_animation_smooth);
    // False in the second edition only. The first edition gives true, the same value as the static
    // light has.
    EXPECT_EQ(l.can_move, !second);
  };

  // Shared by the two sound kinds. The entries below capture this lambda by value, since it is a
  // local of checks() and is gone by the time the table is used; a reference capture would dangle.
  const auto check_sound = [](const VSound& s, bool save) {
    EXPECT_FLOAT_EQ(s.volume, 80);
    EXPECT_EQ(s.mode, SoundMode::RANDOM);
    EXPECT_FLOAT_EQ(s.random_delay, 1.5f);
    EXPECT_FLOAT_EQ(s.random_delay_var, 0.5f);
    EXPECT_TRUE(s.initially_playing);
    EXPECT_TRUE(s.ambient3d);
    EXPECT_FALSE(s.obstruction);
    EXPECT_FLOAT_EQ(s.cone_angle, 45);
    EXPECT_EQ(s.volume_type, SoundTriggerVolumeType::ELLIPSOIDAL);
    EXPECT_FLOAT_EQ(s.radius, 1200);
    EXPECT_EQ(s.sound_name, "BIRDS");
    EXPECT_EQ(s.s_is_running, save);
    EXPECT_EQ(s.s_is_allowed_to_run, save);
  };
  k["sound"]         = [=](const Object& o, bool, bool save) { check_sound(as<VSound>(o), save); };
  k["daytime sound"] = [=](const Object& o, bool, bool save) {
    const auto& s = as<VSoundDaytime>(o);
    check_sound(s, save);
    EXPECT_FLOAT_EQ(s.start_time, 6.5f);
    EXPECT_FLOAT_EQ(s.end_time, 20);
    EXPECT_EQ(s.sound_name2, "OWLS");
  };

  for (const char* class_name : {"oCZoneMusic:zCVob", "oCZoneMusicDefault:oCZoneMusic:zCVob"}) {
    k[class_name] = [](const Object& o, bool, bool save) {
      const auto& z = as<VZoneMusic>(o);
      EXPECT_TRUE(z.enabled);
      EXPECT_EQ(z.priority, 3);
      EXPECT_TRUE(z.ellipsoid);
      EXPECT_FLOAT_EQ(z.reverb, 0.5f);
      EXPECT_FLOAT_EQ(z.volume, 0.75f);
      EXPECT_TRUE(z.loop);
      // The saved values are the reverse of the unsaved ones for all three flags, so a reader that
      // skips the saved part can't pass by leaving its initial values in place.
      EXPECT_EQ(z.s_local_enabled, !save);
      EXPECT_EQ(z.s_day_entrance_done, save);
      EXPECT_EQ(z.s_night_entrance_done, save);
    };
  }
  for (const char* class_name : {"zCZoneZFog:zCVob", "zCZoneZFogDefault:zCZoneZFog:zCVob"}) {
    k[class_name] = [](const Object& o, bool second, bool) {
      const auto& z = as<VZoneFog>(o);
      EXPECT_FLOAT_EQ(z.range_center, 4000);
      EXPECT_FLOAT_EQ(z.inner_range_percentage, 0.25f);
      EXPECT_EQ(z.color, (Color{9, 8, 7, 6}));
      // Both flags follow the edition: they are true in the second and false in the first, with or
      // without a save.
      EXPECT_EQ(z.fade_out_sky, second);
      EXPECT_EQ(z.override_color, second);
    };
  }
  for (const char* class_name :
       {"zCZoneVobFarPlane:zCVob", "zCZoneVobFarPlaneDefault:zCZoneVobFarPlane:zCVob"}) {
    k[class_name] = [](const Object& o, bool, bool) {
      const auto& z = as<VZoneFarPlane>(o);
      EXPECT_FLOAT_EQ(z.vob_far_plane_z, 9000);
      EXPECT_FLOAT_EQ(z.inner_range_percentage, 0.5f);
    };
  }

  k["item"] = [](const Object& o, bool, bool save) {
    const auto& i = as<VItem>(o);
    EXPECT_EQ(i.instance, "ITFO_APPLE");
    EXPECT_EQ(i.s_amount, save ? 5 : 0);
    EXPECT_EQ(i.s_flags, save ? 6 : 0);
  };

  k["lens flare"] = [](const Object& o, bool, bool) { EXPECT_EQ(as<VLensFlare>(o).fx, "SUN"); };

  k["touch damage"] = [=](const Object& o, bool, bool) {
    const auto& d = as<VTouchDamage>(o);
    EXPECT_FLOAT_EQ(d.damage, 25);
    // Gathers the eight separate flags so that one comparison covers them. The order in this list
    // must be the order of sample_damage_types, or correct reads would be reported as wrong.
    const std::array<bool, 8> got = {d.barrier, d.blunt, d.edge, d.fire, d.fly, d.magic, d.point, d.fall};
    EXPECT_EQ(got, sample_damage_types);
    EXPECT_FLOAT_EQ(d.repeat_delay_sec, 0.5f);
    EXPECT_FLOAT_EQ(d.volume_scale, 0.75f);
    EXPECT_EQ(d.collision, TouchCollisionType::POINT);
  };

  k["earthquake"] = [](const Object& o, bool, bool) {
    const auto& q = as<VEarthquake>(o);
    EXPECT_FLOAT_EQ(q.radius, 300);
    EXPECT_FLOAT_EQ(q.duration, 2);
    EXPECT_EQ(q.amplitude, (Vec3{1, 2, 3}));
  };

  k["animate"] = [](const Object& o, bool, bool save) {
    const auto& a = as<VAnimate>(o);
    EXPECT_TRUE(a.start_on);
    // Running is expected to be true in a world file, and the save stores false to differ from it.
    EXPECT_EQ(a.s_is_running, !save);
  };

  // The cast is the whole check: it throws if the record came back as another class. The void cast
  // discards the unused reference.
  k["screen effect"] = [](const Object& o, bool, bool) { (void)as<VScreenEffect>(o); };

  k["particle effect controller"] = [](const Object& o, bool, bool) {
    const auto& p = as<VParticleEffectController>(o);
    EXPECT_EQ(p.pfx_name, "FIRE.PFX");
    EXPECT_TRUE(p.kill_when_done);
    EXPECT_FALSE(p.initially_running);
  };

  k["message filter"] = [](const Object& o, bool, bool) {
    const auto& f = as<VMessageFilter>(o);
    EXPECT_EQ(f.target, "DOOR");
    EXPECT_EQ(f.on_trigger, MessageFilterAction::TOGGLE);
    EXPECT_EQ(f.on_untrigger, MessageFilterAction::DISABLE);
  };

  k["mover controller"] = [](const Object& o, bool, bool) {
    const auto& c = as<VMoverController>(o);
    EXPECT_EQ(c.target, "LIFT");
    EXPECT_EQ(c.message, MoverMessageType::PREVIOUS);
    EXPECT_EQ(c.key, 2);
  };

  k["code master"] = [](const Object& o, bool second, bool save) {
    const auto& c = as<VCodeMaster>(o);
    EXPECT_EQ(c.target, "GATE");
    EXPECT_TRUE(c.ordered);
    EXPECT_FALSE(c.first_false_is_failure);
    EXPECT_EQ(c.failure_target, "ALARM");
    EXPECT_TRUE(c.untriggered_cancels);
    EXPECT_EQ(c.slaves, (std::vector<std::string>{"LEVER_A", "LEVER_B"}));
    EXPECT_EQ(c.s_num_triggered_slaves, save && second ? 1 : 0);
  };

  // These kinds have no fields of their own to check, but the test demands an entry for each
  // sample. The empty function satisfies that, and the name, type, log and sentinel checks around
  // it still run.
  for (const char* class_name :
       {"zCVobStartpoint:zCVob", "zCVobSpot:zCVob", "zCVobLevelCompo:zCVob", "zCVobStair:zCVob"})
    k[class_name] = [](const Object&, bool, bool) {};

  k["movable"] = [](const Object& o, bool, bool) { check_movable(as<VMovableObject>(o)); };
  for (const char* class_name :
       {"oCMobInter:oCMOB:zCVob", "oCMobBed:oCMobInter:oCMOB:zCVob", "oCMobLadder:oCMobInter:oCMOB:zCVob",
        "oCMobSwitch:oCMobInter:oCMOB:zCVob", "oCMobWheel:oCMobInter:oCMOB:zCVob"})
    k[class_name] = check_interactive;

  k["door"] = [](const Object& o, bool second, bool save) {
    check_interactive(o, second, save);
    check_lock(as<VDoor>(o));
  };

  k["fire"] = [](const Object& o, bool second, bool save) {
    check_interactive(o, second, save);
    EXPECT_EQ(as<VFire>(o).slot, "BIP01 FIRE");
    EXPECT_EQ(as<VFire>(o).vob_tree, "FIRETREE.ZEN");
  };

  k["container"] = [](const Object& o, bool second, bool save) {
    check_interactive(o, second, save);
    const auto& c = as<VContainer>(o);
    check_lock(c);
    EXPECT_EQ(c.contents, "ITMI_GOLD:2,ITFO_APPLE");
    if (!save) {
      EXPECT_TRUE(c.s_items.empty());
      return;
    }
    // The save holds real item objects beside the contents text. The second slot is null, so the
    // list must keep a null object as an entry: dropping it would give size 1, and the size check
    // would stop the function here.
    ASSERT_EQ(c.s_items.size(), 2u);
    ASSERT_NE(c.s_items[0], nullptr);
    EXPECT_EQ(c.s_items[0]->instance, "ITMI_GOLD");
    EXPECT_EQ(c.s_items[0]->s_amount, 2);
    EXPECT_EQ(c.s_items[1], nullptr);
  };

  k["trigger"] = [](const Object& o, bool second, bool save) {
    check_trigger(as<VTrigger>(o), second, save);
  };
  k["cutscene trigger"] = [](const Object& o, bool second, bool save) {
    check_trigger(as<VCutsceneTrigger>(o), second, save);
  };

  k["trigger list"] = [](const Object& o, bool second, bool save) {
    const auto& l = as<VTriggerList>(o);
    check_trigger(l, second, save);
    EXPECT_EQ(l.mode, TriggerBatchMode::RANDOM);
    ASSERT_EQ(l.targets.size(), 2u);
    EXPECT_EQ(l.targets[0].name, "FIRST");
    EXPECT_FLOAT_EQ(l.targets[0].delay, 0.5f);
    EXPECT_EQ(l.targets[1].name, "SECOND");
    EXPECT_FLOAT_EQ(l.targets[1].delay, 1.5f);
    EXPECT_EQ(l.s_act_target, save ? 1 : 0);
    EXPECT_EQ(l.s_send_on_trigger, save);
  };

  k["script trigger"] = [](const Object& o, bool second, bool save) {
    check_trigger(as<VTriggerScript>(o), second, save);
    EXPECT_EQ(as<VTriggerScript>(o).function, "ON_ENTER");
  };

  k["level change"] = [](const Object& o, bool second, bool save) {
    const auto& t = as<VTriggerChangeLevel>(o);
    check_trigger(t, second, save);
    EXPECT_EQ(t.level_name, "OTHERWORLD.ZEN");
    EXPECT_EQ(t.start_vob, "ENTRANCE");
  };

  k["world start"] = [](const Object& o, bool second, bool save) {
    const auto& t = as<VTriggerWorldStart>(o);
    // Checked apart from check_trigger, with its own target. The fired flag is expected only in a
    // second-edition save.
    EXPECT_EQ(t.target, "INTRO");
    EXPECT_TRUE(t.fire_once);
    EXPECT_EQ(t.s_has_fired, save && second);
  };

  k["untouch"] = [](const Object& o, bool, bool) { EXPECT_EQ(as<VTriggerUntouch>(o).target, "AWAY"); };

  k["mover with keys"] = [](const Object& o, bool second, bool save) { check_mover(o, second, save, true); };
  k["mover without keys"] = [](const Object& o, bool second, bool save) {
    check_mover(o, second, save, false);
  };

  k["camera key frame"] = [](const Object& o, bool, bool) {
    check_frame(as<VCameraTrajectoryFrame>(o), 2.5f);
  };
  k["camera"] = [](const Object& o, bool second, bool save) {
    check_camera(as<VCutsceneCamera>(o), second, save);
  };
  return k;
}

// Runs each sample in each encoding with both editions and both save flags, so one new sample or
// encoding adds a whole group of reads.
TEST(VobKinds, EveryKindPerEncodingEditionAndSaveFlag) {
  VobRecord base;
  // The binary reader takes every line feed after its header, so a first record whose size has a
  // low byte of 0x0A would lose it; this name keeps every record here clear of that.
  base.vob_name    = "RECORD_NAME";
  const auto check = checks();
  for (const auto& kind : sample_records()) {
    const auto found = check.find(kind.kind);
    // Stops the test before the end iterator could be dereferenced further down.
    ASSERT_NE(found, check.end()) << "no check for " << kind.kind;
    for (const auto encoding : all_encodings) {
      for (const bool second : {false, true}) {
        for (const bool save : {false, true}) {
          SCOPED_TRACE(kind.kind + ", " + encoding_name(encoding) + (second ? ", second" : ", first") +
                       (save ? ", save" : ", world"));
          auto o = world_test::open(record_document(encoding, kind.record, base, second, save).write());
          // Created anew for each combination and before the read, so the entries examined below
          // belong to this record alone.
          LogCapture log;
          std::shared_ptr<Object> obj;
          try {
            obj = o->read_object(second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1);
          } catch (const std::exception& e) {
            // A throwing read is recorded and the loop goes on with the next combination. Only the
            // read is covered: an exception from the check function further down, such as a wrong
            // class from as(), leaves the test.
            ADD_FAILURE() << "read failed: " << e.what();
            continue;
          }
          ASSERT_NE(obj, nullptr);
          for (const auto& e : log.entries())
            EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;
          const auto* vob = dynamic_cast<const VirtualObject*>(obj.get());
          ASSERT_NE(vob, nullptr);
          EXPECT_EQ(vob->vob_name, "RECORD_NAME");
          EXPECT_EQ(static_cast<int>(vob->type), static_cast<int>(obj->get_object_type()));
          found->second(*obj, second, save);
          // Must stay behind the read with no other archive access between them, because it
          // depends on the position where read_object stopped.
          EXPECT_EQ(o->read_string(), sentinel_text);
        }
      }
    }
  }
}

// The same entries make the same record whatever the edition, apart from the edition's own base.
TEST(VobKinds, MovableObjectsReadAlikeInBothEditions) {
  RecordDescription door;
  for (auto& s : sample_records())
    if (s.kind == "door") door = s.record;
  VobRecord base;
  // Indexed by the edition flag itself: false converts to 0, the first edition, and true to 1, the
  // second.
  std::shared_ptr<VDoor> read[2];
  for (const bool second : {false, true}) {
    auto o = world_test::open(record_document(ArchiveEncoding::BINSAFE, door, base, second, false).write());
    read[second] = std::dynamic_pointer_cast<VDoor>(
        o->read_object(second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1));
    ASSERT_NE(read[second], nullptr);
  }
  const auto fields = [](const VDoor& d) {
    // The tuples let a single equality compare the fields, from the movable base through the
    // interactive part to the lock. A field missing from this list is not compared, so a new one
    // has to be added by hand.
    return std::make_tuple(d.name, d.hp, d.damage, d.movable, d.takable, d.focus_override, d.material,
                           d.visual_destroyed, d.owner, d.owner_guild, d.destroyed, d.state, d.target, d.item,
                           d.condition_function, d.on_state_change_function, d.rewind, d.locked, d.key,
                           d.pick_string);
  };
  EXPECT_EQ(fields(*read[0]), fields(*read[1]));
}
}  // namespace

namespace {
// The world reader builds every kind from its object tree, in each encoding and edition, plain
// and saved, with each record ending where the tree walk expects the next one.
TEST(VobKinds, WorldTreeHoldsEveryKind) {
  const auto samples = sample_records();
  for (const auto encoding : all_encodings) {
    for (const bool second : {false, true}) {
      for (const bool save : {false, true}) {
        SCOPED_TRACE(std::string(encoding_name(encoding)) + (second ? ", second" : ", first") +
                     (save ? ", save" : ", world"));
        VobRecord base;
        base.vob_name       = "CHILD";
        base.second_edition = second;
        base.save_game      = save;
        std::vector<VobTreeNode> kinds;
        // Numbers passed to the child records start at 1000, well away from the 1 passed for the
        // parent, and rise by one per sample.
        std::uint32_t index = 1000;
        for (const auto& s : samples)
          kinds.push_back({record_object(s.record, base, second, save, index++), {}, {}});
        WorldFixture w;
        w.encoding  = encoding;
        w.save_game = save;
        // A single root carries the samples as its children, so a record that ends in the wrong
        // place also disturbs the siblings after it.
        w.add(vob_tree_child({{vob_object(base, 1), kinds, std::nullopt}}));
        w.end_marker();
        // A saved world has further entries after the end marker. Both counts are 0, so no lists
        // need to follow them, and spawnFlags is written for the second edition only.
        if (save) {
          w.add(ArchiveEntry::integer("npcCount", 0));
          w.add(ArchiveEntry::integer("NoOfEntries", 0));
          w.add(ArchiveEntry::boolean("spawningEnabled", true));
          if (second) w.add(ArchiveEntry::integer("spawnFlags", 1));
        }
        const auto bytes = w.write();

        LogCapture log;
        auto r = world_test::reader(bytes);
        World world;
        world.load(r.get(), second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1);
        for (const auto& e : log.entries()) EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;
        ASSERT_EQ(world.world_vobs.size(), 1u);
        const auto& children = world.world_vobs[0]->children;
        // Asserted before the loop, which indexes children by sample position. It also catches a
        // kind that was dropped from the tree.
        ASSERT_EQ(children.size(), samples.size());
        for (std::size_t i = 0; i < samples.size(); ++i) {
          SCOPED_TRACE(samples[i].kind);
          ASSERT_NE(children[i], nullptr);
          // Children are expected in the order of the samples, so index i pairs the two. The
          // lookup uses the record's class name, because a kind such as "door" is only a label.
          EXPECT_EQ(children[i]->get_object_type(), skarda::OBJECTS.at(samples[i].record.class_name));
          EXPECT_EQ(children[i]->vob_name, "CHILD");
        }
      }
    }
  }
}
}  // namespace
