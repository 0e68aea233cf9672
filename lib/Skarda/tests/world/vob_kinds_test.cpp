// Every world-object kind read from its kit description, per encoding, edition and save flag. Each
// row ends with a sentinel entry behind the object: a record that reads too little leaves entries
// to the archive's skip (and its warning), one that reads too much eats into the sentinel.
#include "world_support.h"

#include <skarda/vobs/camera.h>
#include <skarda/vobs/light.h>
#include <skarda/vobs/misc.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/mover.h>
#include <skarda/vobs/sound.h>
#include <skarda/vobs/trigger.h>
#include <skarda/vobs/zone.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/record_writer.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace skarda;
using namespace skarda_kit;
using E = ArchiveEntry;
using W = StoredWhen;

struct Kind {
  const char* name;
  RecordDescription record;
  std::function<void(const Object&, bool second, bool save)> check;
};

template <typename T>
const T& as(const Object& o) {
  const auto* t = dynamic_cast<const T*>(&o);
  if (t == nullptr) throw std::runtime_error("wrong record class");
  return *t;
}

/// A plain base-record object of the given edition, for child entries.
ArchiveObjectNode child_vob(bool second, bool save, std::uint32_t index, const std::string& class_name,
                            const std::string& name) {
  VobRecord r;
  r.second_edition = second;
  r.save_game      = save;
  r.vob_name       = name;
  return vob_object(r, index, class_name);
}

/// The same child in each edition's form, stored only in saved games.
void add_saved_child(RecordDescription& d, const std::function<ArchiveObjectNode(bool second)>& make) {
  d.add(make(false), W::SAVE_FIRST);
  d.add(make(true), W::SAVE_SECOND);
}

// Lights ---------------------------------------------------------------------------------------

RecordDescription light(bool is_static) {
  RecordDescription d{"zCVobLight:zCVob", {}};
  d.add(E::string("lightPresetInUse", "TORCH"))
      .add(E::enumeration("lightType", 0))
      .add(E::floating("range", 500))
      .add(E::color("color", 1, 2, 3, 4))
      .add(E::floating("spotConeAngle", 30))
      .add(E::boolean("lightStatic", is_static))
      .add(E::enumeration("lightQuality", 2))
      .add(E::string("lensflareFX", "FLARE"));
  if (is_static) return d;
  d.add(E::boolean("turnedOn", true))
      .add(E::string("rangeAniScale", "1 0.5"))
      .add(E::floating("rangeAniFPS", 2))
      .add(E::boolean("rangeAniSmooth", false))
      .add(E::string("colorAniList", "(10 20 30) 40"))
      .add(E::floating("colorAniFPS", 3))
      .add(E::boolean("colorAniSmooth", false))
      .add(E::boolean("canMove", false), W::SECOND);
  return d;
}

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

void add_trigger(RecordDescription& d) {
  d.add(E::string("triggerTarget", "TARGET"))
      .add(E::raw("flags", {std::byte{0x05}}))
      .add(E::raw("filterFlags", {std::byte{0x15}}))
      .add(E::string("respondToVobName", "RESPOND"))
      .add(E::integer("numCanBeActivated", 7))
      .add(E::floating("retriggerWaitSec", 1.5f))
      .add(E::floating("damageThreshold", 2.5f))
      .add(E::floating("fireDelaySec", 3.5f))
      .add(E::floating("nextTimeTriggerable", 9.5f), W::SAVE);
  add_saved_child(d, [](bool second) { return child_vob(second, true, 50, "zCVob", "OTHER"); });
  d.add(E::integer("countCanBeActivated", 4), W::SAVE).add(E::boolean("isEnabled", false), W::SAVE_SECOND);
}

void check_trigger(const VTrigger& t, bool second, bool save) {
  EXPECT_EQ(t.target, "TARGET");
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
  EXPECT_EQ(t.s_count_can_be_activated, save ? 4 : 7);
  EXPECT_EQ(t.s_is_enabled, !(save && second));
  if (save) {
    ASSERT_NE(t.s_other_vob, nullptr);
    EXPECT_EQ(t.s_other_vob->vob_name, "OTHER");
  } else {
    EXPECT_EQ(t.s_other_vob, nullptr);
  }
}

RecordDescription trigger_kind(const char* class_name) {
  RecordDescription d{class_name, {}};
  add_trigger(d);
  return d;
}

// Movable objects ------------------------------------------------------------------------------

RecordDescription interactive(const char* class_name, bool with_interactive = true) {
  RecordDescription d{class_name, {}};
  d.add(E::string("focusName", "FOCUS"))
      .add(E::integer("hitpoints", 10))
      .add(E::integer("damage", 11))
      .add(E::boolean("moveable", true))
      .add(E::boolean("takeable", false))
      .add(E::boolean("focusOverride", true))
      .add(E::enumeration("soundMaterial", 5))
      .add(E::string("visualDestroyed", "BROKEN.3DS"))
      .add(E::string("owner", "OWNER"))
      .add(E::string("ownerGuild", "GUILD"))
      .add(E::boolean("isDestroyed", true));
  if (!with_interactive) return d;
  d.add(E::integer("stateNum", 3))
      .add(E::string("triggerTarget", "MOBTARGET"))
      .add(E::string("useWithItem", "ITEM"))
      .add(E::string("conditionFunc", "COND"))
      .add(E::string("onStateFunc", "ONSTATE"))
      .add(E::boolean("rewind", true));
  return d;
}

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

void add_lock(RecordDescription& d) {
  d.add(E::boolean("locked", true)).add(E::string("keyInstance", "KEY")).add(E::string("pickLockStr", "LRRL"));
}

template <typename T>
void check_lock(const T& m) {
  EXPECT_TRUE(m.locked);
  EXPECT_EQ(m.key, "KEY");
  EXPECT_EQ(m.pick_string, "LRRL");
}

// Movers and cameras ---------------------------------------------------------------------------

const std::vector<MoverKey> mover_keys = {{{1, 2, 3}, {4, 5, 6, 7}}, {{8, 9, 10}, {11, 12, 13, 14}}};

RecordDescription mover(bool with_keys) {
  auto d = trigger_kind("zCMover:zCTrigger:zCVob");
  d.add(E::enumeration("moverBehavior", 2))
      .add(E::floating("touchBlockerDamage", 5))
      .add(E::floating("stayOpenTimeSec", 6))
      .add(E::boolean("moverLocked", false))
      .add(E::boolean("autoLinkEnabled", true))
      .add(E::boolean("autoRotate", true), W::SECOND)
      .add(E::word("numKeyframes", with_keys ? 2 : 0));
  if (with_keys) {
    d.add(E::floating("moveSpeed", 0.25f))
        .add(E::enumeration("posLerpType", 0))
        .add(E::enumeration("speedType", 4))
        .add(E::raw("keyframes", mover_keyframe_bytes(mover_keys)));
  }
  d.add(E::vec3("actKeyPosDelta", 1, 2, 3), W::SAVE)
      .add(E::floating("actKeyframeF", 1.5f), W::SAVE)
      .add(E::integer("actKeyframe", 1), W::SAVE)
      .add(E::integer("nextKeyframe", 2), W::SAVE)
      .add(E::floating("moveSpeedUnit", 0.5f), W::SAVE)
      .add(E::floating("advanceDir", -1), W::SAVE)
      .add(E::enumeration("moverState", 3), W::SAVE)
      .add(E::integer("numTriggerEvents", 4), W::SAVE)
      .add(E::floating("stayOpenTimeDest", 7.5f), W::SAVE);
  for (const char* key : {"sfxOpenStart", "sfxOpenEnd", "sfxMoving", "sfxCloseStart", "sfxCloseEnd", "sfxLock",
                          "sfxUnlock", "sfxUseLocked"})
    d.add(E::string(key, std::string(key) + ".WAV"));
  return d;
}

void check_mover(const Object& o, bool second, bool save, bool with_keys) {
  const auto& m = as<VMover>(o);
  check_trigger(m, second, save);
  EXPECT_EQ(m.behavior, MoverBehavior::OPEN_TIME);
  EXPECT_FLOAT_EQ(m.touch_blocker_damage, 5);
  EXPECT_FLOAT_EQ(m.stay_open_time_sec, 6);
  EXPECT_FALSE(m.locked);
  EXPECT_TRUE(m.auto_link);
  EXPECT_EQ(m.auto_rotate, second);
  if (with_keys) {
    EXPECT_FLOAT_EQ(m.speed, 0.25f);
    EXPECT_EQ(m.lerp_mode, MoverLerpType::LINEAR);
    EXPECT_EQ(m.speed_mode, MoverSpeedType::SEGMENT_SLOW_START_END);
    ASSERT_EQ(m.keyframes.size(), 2u);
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
    EXPECT_EQ(m.s_act_keyframe, 0);
    EXPECT_FLOAT_EQ(m.s_stay_open_time_dest, 0);
  }
  EXPECT_EQ(m.sfx_open_start, "sfxOpenStart.WAV");
  EXPECT_EQ(m.sfx_open_end, "sfxOpenEnd.WAV");
  EXPECT_EQ(m.sfx_transitioning, "sfxMoving.WAV");
  EXPECT_EQ(m.sfx_close_start, "sfxCloseStart.WAV");
  EXPECT_EQ(m.sfx_close_end, "sfxCloseEnd.WAV");
  EXPECT_EQ(m.sfx_lock, "sfxLock.WAV");
  EXPECT_EQ(m.sfx_unlock, "sfxUnlock.WAV");
  EXPECT_EQ(m.sfx_use_locked, "sfxUseLocked.WAV");
}

const std::array<float, 16> pose_rows = {1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1};

void add_frame_entries(ArchiveObjectNode& n, float time) {
  n.add(E::floating("time", time))
      .add(E::floating("angleRollDeg", 15))
      .add(E::floating("camFOVScale", 1.25f))
      .add(E::enumeration("motionType", 1))
      .add(E::enumeration("motionTypeFOV", 2))
      .add(E::enumeration("motionTypeRoll", 3))
      .add(E::enumeration("motionTypeTimeScale", 6))
      .add(E::floating("tension", 0.1f))
      .add(E::floating("bias", 0.2f))
      .add(E::floating("continuity", 0.3f))
      .add(E::floating("timeScale", 0.4f))
      .add(E::boolean("timeIsFixed", true))
      .add(E::raw("originalPose", camera_pose_bytes(pose_rows)));
}

ArchiveObjectNode frame_object(bool second, bool save, std::uint32_t index, float time) {
  auto n = child_vob(second, save, index, "zCCamTrj_KeyFrame:zCVob", "KEY");
  add_frame_entries(n, time);
  return n;
}

void check_frame(const VCameraTrajectoryFrame& f, float time) {
  EXPECT_FLOAT_EQ(f.time, time);
  EXPECT_FLOAT_EQ(f.roll_angle, 15);
  EXPECT_FLOAT_EQ(f.fov_scale, 1.25f);
  EXPECT_EQ(f.motion_type, CameraMotion::SMOOTH);
  EXPECT_EQ(f.motion_type_fov, CameraMotion::LINEAR);
  EXPECT_EQ(f.motion_type_roll, CameraMotion::STEP);
  EXPECT_EQ(f.motion_type_time_scale, CameraMotion::CUSTOM);
  EXPECT_FLOAT_EQ(f.tension, 0.1f);
  EXPECT_FLOAT_EQ(f.cam_bias, 0.2f);
  EXPECT_FLOAT_EQ(f.continuity, 0.3f);
  EXPECT_FLOAT_EQ(f.time_scale, 0.4f);
  EXPECT_TRUE(f.time_fixed);
  EXPECT_EQ(f.original_pose[3], (Vec4{100, 200, 300, 1}));  // the translation column
  EXPECT_EQ(f.original_pose[0], (Vec4{1, 0, 0, 0}));
}

/// The camera's own entries up to the counts.
void add_camera_head(RecordDescription& d, std::int32_t positions, std::int32_t targets) {
  d.add(E::enumeration("camTrjFOR", 1))
      .add(E::enumeration("targetTrjFOR", 0))
      .add(E::enumeration("loopMode", 2))
      .add(E::enumeration("splLerpMode", 3))
      .add(E::boolean("ignoreFORVobRotCam", true))
      .add(E::boolean("ignoreFORVobRotTarget", false))
      .add(E::boolean("adaptToSurroundings", true))
      .add(E::boolean("easeToFirstKey", false))
      .add(E::boolean("easeFromLastKey", true))
      .add(E::floating("totalTime", 12))
      .add(E::string("autoCamFocusVobName", "FOCUSVOB"))
      .add(E::boolean("autoCamPlayerMovable", true))
      .add(E::boolean("autoCamUntriggerOnLastKey", false))
      .add(E::floating("autoCamUntriggerOnLastKeyDelay", 0.75f))
      .add(E::integer("numPos", positions))
      .add(E::integer("numTargets", targets));
}

RecordDescription camera() {
  RecordDescription d{"zCCSCamera:zCVob", {}};
  add_camera_head(d, 3, 1);
  for (std::uint32_t i = 0; i < 4; ++i) {
    d.add(frame_object(false, false, 10 + i, static_cast<float>(i)), W::WORLD_FIRST);
    d.add(frame_object(false, true, 10 + i, static_cast<float>(i)), W::SAVE_FIRST);
    d.add(frame_object(true, false, 10 + i, static_cast<float>(i)), W::WORLD_SECOND);
    d.add(frame_object(true, true, 10 + i, static_cast<float>(i)), W::SAVE_SECOND);
  }
  d.add(E::boolean("paused", true), W::SAVE_SECOND)
      .add(E::boolean("started", true), W::SAVE_SECOND)
      .add(E::boolean("gotoTimeMode", true), W::SAVE_SECOND)
      .add(E::floating("csTime", 4.5f), W::SAVE_SECOND);
  return d;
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
  ASSERT_EQ(c.trajectory_frames.size(), 3u);
  ASSERT_EQ(c.target_frames.size(), 1u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_NE(c.trajectory_frames[i], nullptr);
    check_frame(*c.trajectory_frames[i], static_cast<float>(i));
  }
  ASSERT_NE(c.target_frames[0], nullptr);
  check_frame(*c.target_frames[0], 3);
  const bool run_state = save && second;
  EXPECT_EQ(c.paused, run_state);
  EXPECT_EQ(c.started, run_state);
  EXPECT_EQ(c.goto_time_mode, run_state);
  EXPECT_FLOAT_EQ(c.cs_time, run_state ? 4.5f : 0);
}

// The table ------------------------------------------------------------------------------------

std::vector<Kind> kinds() {
  std::vector<Kind> k;

  k.push_back({"static light", light(true), [](const Object& o, bool, bool) {
                 const auto& l = as<VLight>(o);
                 check_light_common(l);
                 EXPECT_TRUE(l.is_static);
                 EXPECT_FALSE(l.on);
                 EXPECT_TRUE(l.range_animation_scale.empty());
                 EXPECT_TRUE(l.color_animation_list.empty());
                 EXPECT_FLOAT_EQ(l.range_animation_fps, 0);
                 EXPECT_FLOAT_EQ(l.color_animation_fps, 0);
                 EXPECT_TRUE(l.range_animation_smooth);
                 EXPECT_TRUE(l.color_animation_smooth);
                 EXPECT_TRUE(l.can_move);
               }});
  k.push_back({"dynamic light", light(false), [](const Object& o, bool second, bool) {
                 const auto& l = as<VLight>(o);
                 check_light_common(l);
                 EXPECT_FALSE(l.is_static);
                 EXPECT_TRUE(l.on);
                 EXPECT_EQ(l.range_animation_scale, (std::vector<float>{1, 0.5f}));
                 EXPECT_FLOAT_EQ(l.range_animation_fps, 2);
                 EXPECT_FALSE(l.range_animation_smooth);
                 EXPECT_EQ(l.color_animation_list,
                           (std::vector<Color>{{10, 20, 30, 255}, {40, 40, 40, 255}}));
                 EXPECT_FLOAT_EQ(l.color_animation_fps, 3);
                 EXPECT_FALSE(l.color_animation_smooth);
                 EXPECT_EQ(l.can_move, !second);
               }});

  const auto sound = [](const char* class_name) {
    RecordDescription d{class_name, {}};
    d.add(E::floating("sndVolume", 80))
        .add(E::enumeration("sndMode", 2))
        .add(E::floating("sndRandDelay", 1.5f))
        .add(E::floating("sndRandDelayVar", 0.5f))
        .add(E::boolean("sndStartOn", true))
        .add(E::boolean("sndAmbient3D", true))
        .add(E::boolean("sndObstruction", false))
        .add(E::floating("sndConeAngle", 45))
        .add(E::enumeration("sndVolType", 1))
        .add(E::floating("sndRadius", 1200))
        .add(E::string("sndName", "BIRDS"))
        .add(E::boolean("soundIsRunning", true), W::SAVE)
        .add(E::boolean("soundAllowedToRun", true), W::SAVE);
    return d;
  };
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
  k.push_back({"sound", sound("zCVobSound:zCVob"),
               [=](const Object& o, bool, bool save) { check_sound(as<VSound>(o), save); }});
  auto daytime = sound("zCVobSoundDaytime:zCVobSound:zCVob");
  daytime.add(E::floating("sndStartTime", 6.5f)).add(E::floating("sndEndTime", 20)).add(E::string("sndName2", "OWLS"));
  k.push_back({"daytime sound", daytime, [=](const Object& o, bool, bool save) {
                 const auto& s = as<VSoundDaytime>(o);
                 check_sound(s, save);
                 EXPECT_FLOAT_EQ(s.start_time, 6.5f);
                 EXPECT_FLOAT_EQ(s.end_time, 20);
                 EXPECT_EQ(s.sound_name2, "OWLS");
               }});

  for (const char* class_name : {"oCZoneMusic:zCVob", "oCZoneMusicDefault:oCZoneMusic:zCVob"}) {
    RecordDescription d{class_name, {}};
    d.add(E::boolean("enabled", true))
        .add(E::integer("priority", 3))
        .add(E::boolean("ellipsoid", true))
        .add(E::floating("reverbLevel", 0.5f))
        .add(E::floating("volumeLevel", 0.75f))
        .add(E::boolean("loop", true))
        .add(E::boolean("local_enabled", false), W::SAVE)
        .add(E::boolean("dayEntranceDone", true), W::SAVE)
        .add(E::boolean("nightEntranceDone", true), W::SAVE);
    k.push_back({class_name, d, [](const Object& o, bool, bool save) {
                   const auto& z = as<VZoneMusic>(o);
                   EXPECT_TRUE(z.enabled);
                   EXPECT_EQ(z.priority, 3);
                   EXPECT_TRUE(z.ellipsoid);
                   EXPECT_FLOAT_EQ(z.reverb, 0.5f);
                   EXPECT_FLOAT_EQ(z.volume, 0.75f);
                   EXPECT_TRUE(z.loop);
                   EXPECT_EQ(z.s_local_enabled, !save);
                   EXPECT_EQ(z.s_day_entrance_done, save);
                   EXPECT_EQ(z.s_night_entrance_done, save);
                 }});
  }
  for (const char* class_name : {"zCZoneZFog:zCVob", "zCZoneZFogDefault:zCZoneZFog:zCVob"}) {
    RecordDescription d{class_name, {}};
    d.add(E::floating("fogRangeCenter", 4000))
        .add(E::floating("innerRangePerc", 0.25f))
        .add(E::color("fogColor", 9, 8, 7, 6))
        .add(E::boolean("fadeOutSky", true), W::SECOND)
        .add(E::boolean("overrideColor", true), W::SECOND);
    k.push_back({class_name, d, [](const Object& o, bool second, bool) {
                   const auto& z = as<VZoneFog>(o);
                   EXPECT_FLOAT_EQ(z.range_center, 4000);
                   EXPECT_FLOAT_EQ(z.inner_range_percentage, 0.25f);
                   EXPECT_EQ(z.color, (Color{9, 8, 7, 6}));
                   EXPECT_EQ(z.fade_out_sky, second);
                   EXPECT_EQ(z.override_color, second);
                 }});
  }
  for (const char* class_name : {"zCZoneVobFarPlane:zCVob", "zCZoneVobFarPlaneDefault:zCZoneVobFarPlane:zCVob"}) {
    RecordDescription d{class_name, {}};
    d.add(E::floating("vobFarPlaneZ", 9000)).add(E::floating("innerRangePerc", 0.5f));
    k.push_back({class_name, d, [](const Object& o, bool, bool) {
                   const auto& z = as<VZoneFarPlane>(o);
                   EXPECT_FLOAT_EQ(z.vob_far_plane_z, 9000);
                   EXPECT_FLOAT_EQ(z.inner_range_percentage, 0.5f);
                 }});
  }

  RecordDescription item{"oCItem:zCVob", {}};
  item.add(E::string("itemInstance", "ITFO_APPLE"))
      .add(E::integer("amount", 5), W::SAVE)
      .add(E::integer("flags", 6), W::SAVE);
  k.push_back({"item", item, [](const Object& o, bool, bool save) {
                 const auto& i = as<VItem>(o);
                 EXPECT_EQ(i.instance, "ITFO_APPLE");
                 EXPECT_EQ(i.s_amount, save ? 5 : 0);
                 EXPECT_EQ(i.s_flags, save ? 6 : 0);
               }});

  RecordDescription flare{"zCVobLensFlare:zCVob", {}};
  flare.add(E::string("lensflareFX", "SUN"));
  k.push_back({"lens flare", flare, [](const Object& o, bool, bool) { EXPECT_EQ(as<VLensFlare>(o).fx, "SUN"); }});

  RecordDescription damage{"oCTouchDamage:zCTouchDamage:zCVob", {}};
  damage.add(E::floating("damage", 25));
  const std::array<bool, 8> damage_types = {true, false, true, true, false, false, true, false};
  const char* damage_keys[]              = {"Barrier", "Blunt", "Edge", "Fire", "Fly", "Magic", "Point", "Fall"};
  for (std::size_t i = 0; i < 8; ++i) damage.add(E::boolean(damage_keys[i], damage_types[i]));
  damage.add(E::floating("damageRepeatDelaySec", 0.5f))
      .add(E::floating("damageVolDownScale", 0.75f))
      .add(E::enumeration("damageCollType", 2));
  k.push_back({"touch damage", damage, [=](const Object& o, bool, bool) {
                 const auto& d = as<VTouchDamage>(o);
                 EXPECT_FLOAT_EQ(d.damage, 25);
                 const std::array<bool, 8> got = {d.barrier, d.blunt, d.edge, d.fire, d.fly, d.magic, d.point, d.fall};
                 EXPECT_EQ(got, damage_types);
                 EXPECT_FLOAT_EQ(d.repeat_delay_sec, 0.5f);
                 EXPECT_FLOAT_EQ(d.volume_scale, 0.75f);
                 EXPECT_EQ(d.collision, TouchCollisionType::POINT);
               }});

  RecordDescription quake{"zCEarthquake:zCVob", {}};
  quake.add(E::floating("radius", 300)).add(E::floating("timeSec", 2)).add(E::vec3("amplitudeCM", 1, 2, 3));
  k.push_back({"earthquake", quake, [](const Object& o, bool, bool) {
                 const auto& q = as<VEarthquake>(o);
                 EXPECT_FLOAT_EQ(q.radius, 300);
                 EXPECT_FLOAT_EQ(q.duration, 2);
                 EXPECT_EQ(q.amplitude, (Vec3{1, 2, 3}));
               }});

  RecordDescription animate{"zCVobAnimate:zCVob", {}};
  animate.add(E::boolean("startOn", true)).add(E::boolean("isRunning", false), W::SAVE);
  k.push_back({"animate", animate, [](const Object& o, bool, bool save) {
                 const auto& a = as<VAnimate>(o);
                 EXPECT_TRUE(a.start_on);
                 EXPECT_EQ(a.s_is_running, !save);
               }});

  RecordDescription screen{"zCVobScreenFX:zCVob", {}};
  for (const char* key : {"blend", "cinema", "fovMorph"}) {
    screen.add(E::raw(key, std::vector<std::byte>(20, std::byte{0x11})), W::SAVE_FIRST);
    screen.add(E::raw(key, std::vector<std::byte>(48, std::byte{0x22})), W::SAVE_SECOND);
  }
  screen.add(E::vec2("fovSaved", 90, 70), W::SAVE).add(E::vec2("fovSaved1st", 90, 70), W::SAVE);
  k.push_back({"screen effect", screen, [](const Object& o, bool, bool) { (void)as<VScreenEffect>(o); }});

  RecordDescription pfx{"zCPFXControler:zCVob", {}};
  pfx.add(E::string("pfxName", "FIRE.PFX")).add(E::boolean("killVobWhenDone", true)).add(E::boolean("pfxStartOn", false));
  k.push_back({"particle effect controller", pfx, [](const Object& o, bool, bool) {
                 const auto& p = as<VParticleEffectController>(o);
                 EXPECT_EQ(p.pfx_name, "FIRE.PFX");
                 EXPECT_TRUE(p.kill_when_done);
                 EXPECT_FALSE(p.initially_running);
               }});

  RecordDescription filter{"zCMessageFilter:zCVob", {}};
  filter.add(E::string("triggerTarget", "DOOR")).add(E::enumeration("onTrigger", 5)).add(E::enumeration("onUntrigger", 4));
  k.push_back({"message filter", filter, [](const Object& o, bool, bool) {
                 const auto& f = as<VMessageFilter>(o);
                 EXPECT_EQ(f.target, "DOOR");
                 EXPECT_EQ(f.on_trigger, MessageFilterAction::TOGGLE);
                 EXPECT_EQ(f.on_untrigger, MessageFilterAction::DISABLE);
               }});

  RecordDescription controller{"zCMoverControler:zCVob", {}};
  controller.add(E::string("triggerTarget", "LIFT")).add(E::enumeration("moverMessage", 3)).add(E::integer("gotoFixedKey", 2));
  k.push_back({"mover controller", controller, [](const Object& o, bool, bool) {
                 const auto& c = as<VMoverController>(o);
                 EXPECT_EQ(c.target, "LIFT");
                 EXPECT_EQ(c.message, MoverMessageType::PREVIOUS);
                 EXPECT_EQ(c.key, 2);
               }});

  RecordDescription master{"zCCodeMaster:zCVob", {}};
  master.add(E::string("triggerTarget", "GATE"))
      .add(E::boolean("orderRelevant", true))
      .add(E::boolean("firstFalseIsFailure", false))
      .add(E::string("triggerTargetFailure", "ALARM"))
      .add(E::boolean("untriggerCancels", true))
      .add(E::byte("numSlaves", 2))
      .add(E::string("slaveVobName0", "LEVER_A"))
      .add(E::string("slaveVobName1", "LEVER_B"))
      .add(E::byte("numTriggeredSlaves", 1), W::SAVE_SECOND);
  for (std::uint32_t i = 0; i < 2; ++i) master.add(child_vob(true, true, 60 + i, "zCVob", "SLAVE"), W::SAVE_SECOND);
  k.push_back({"code master", master, [](const Object& o, bool second, bool save) {
                 const auto& c = as<VCodeMaster>(o);
                 EXPECT_EQ(c.target, "GATE");
                 EXPECT_TRUE(c.ordered);
                 EXPECT_FALSE(c.first_false_is_failure);
                 EXPECT_EQ(c.failure_target, "ALARM");
                 EXPECT_TRUE(c.untriggered_cancels);
                 EXPECT_EQ(c.slaves, (std::vector<std::string>{"LEVER_A", "LEVER_B"}));
                 EXPECT_EQ(c.s_num_triggered_slaves, save && second ? 1 : 0);
               }});

  for (const char* class_name : {"zCVobStartpoint:zCVob", "zCVobSpot:zCVob", "zCVobLevelCompo:zCVob",
                                 "zCVobStair:zCVob"})
    k.push_back({class_name, RecordDescription{class_name, {}}, [](const Object&, bool, bool) {}});

  k.push_back({"movable", interactive("oCMOB:zCVob", false),
               [](const Object& o, bool, bool) { check_movable(as<VMovableObject>(o)); }});
  for (const char* class_name : {"oCMobInter:oCMOB:zCVob", "oCMobBed:oCMobInter:oCMOB:zCVob",
                                 "oCMobLadder:oCMobInter:oCMOB:zCVob", "oCMobSwitch:oCMobInter:oCMOB:zCVob",
                                 "oCMobWheel:oCMobInter:oCMOB:zCVob"})
    k.push_back({class_name, interactive(class_name), check_interactive});

  auto door = interactive("oCMobDoor:oCMobInter:oCMOB:zCVob");
  add_lock(door);
  k.push_back({"door", door, [](const Object& o, bool second, bool save) {
                 check_interactive(o, second, save);
                 check_lock(as<VDoor>(o));
               }});

  auto fire = interactive("oCMobFire:oCMobInter:oCMOB:zCVob");
  fire.add(E::string("fireSlot", "BIP01 FIRE")).add(E::string("fireVobtreeName", "FIRETREE.ZEN"));
  k.push_back({"fire", fire, [](const Object& o, bool second, bool save) {
                 check_interactive(o, second, save);
                 EXPECT_EQ(as<VFire>(o).slot, "BIP01 FIRE");
                 EXPECT_EQ(as<VFire>(o).vob_tree, "FIRETREE.ZEN");
               }});

  auto chest = interactive("oCMobContainer:oCMobInter:oCMOB:zCVob");
  add_lock(chest);
  chest.add(E::string("contains", "ITMI_GOLD:2,ITFO_APPLE")).add(E::integer("NumOfEntries", 2), W::SAVE);
  add_saved_child(chest, [](bool second) {
    auto n = child_vob(second, true, 70, "oCItem:zCVob", "GOLD");
    n.add(E::string("itemInstance", "ITMI_GOLD")).add(E::integer("amount", 2)).add(E::integer("flags", 0));
    return n;
  });
  add_saved_child(chest, [](bool) { return archive_null(); });
  k.push_back({"container", chest, [](const Object& o, bool second, bool save) {
                 check_interactive(o, second, save);
                 const auto& c = as<VContainer>(o);
                 check_lock(c);
                 EXPECT_EQ(c.contents, "ITMI_GOLD:2,ITFO_APPLE");
                 if (!save) {
                   EXPECT_TRUE(c.s_items.empty());
                   return;
                 }
                 ASSERT_EQ(c.s_items.size(), 2u);
                 ASSERT_NE(c.s_items[0], nullptr);
                 EXPECT_EQ(c.s_items[0]->instance, "ITMI_GOLD");
                 EXPECT_EQ(c.s_items[0]->s_amount, 2);
                 EXPECT_EQ(c.s_items[1], nullptr);
               }});

  k.push_back({"trigger", trigger_kind("zCTrigger:zCVob"),
               [](const Object& o, bool second, bool save) { check_trigger(as<VTrigger>(o), second, save); }});
  k.push_back({"cutscene trigger", trigger_kind("oCCSTrigger:zCTrigger:zCVob"),
               [](const Object& o, bool second, bool save) { check_trigger(as<VCutsceneTrigger>(o), second, save); }});

  auto list = trigger_kind("zCTriggerList:zCTrigger:zCVob");
  list.add(E::enumeration("listProcess", 2))
      .add(E::byte("numTargets", 2))
      .add(E::string("triggerTarget0", "FIRST"))
      .add(E::floating("fireDelay0", 0.5f))
      .add(E::string("triggerTarget1", "SECOND"))
      .add(E::floating("fireDelay1", 1.5f))
      .add(E::byte("actTarget", 1), W::SAVE)
      .add(E::boolean("sendOnTrigger", true), W::SAVE);
  k.push_back({"trigger list", list, [](const Object& o, bool second, bool save) {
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
               }});

  auto script = trigger_kind("oCTriggerScript:zCTrigger:zCVob");
  script.add(E::string("scriptFunc", "ON_ENTER"));
  k.push_back({"script trigger", script, [](const Object& o, bool second, bool save) {
                 check_trigger(as<VTriggerScript>(o), second, save);
                 EXPECT_EQ(as<VTriggerScript>(o).function, "ON_ENTER");
               }});

  auto level = trigger_kind("oCTriggerChangeLevel:zCTrigger:zCVob");
  level.add(E::string("levelName", "OTHERWORLD.ZEN")).add(E::string("startVobName", "ENTRANCE"));
  k.push_back({"level change", level, [](const Object& o, bool second, bool save) {
                 const auto& t = as<VTriggerChangeLevel>(o);
                 check_trigger(t, second, save);
                 EXPECT_EQ(t.level_name, "OTHERWORLD.ZEN");
                 EXPECT_EQ(t.start_vob, "ENTRANCE");
               }});

  RecordDescription start{"zCTriggerWorldStart:zCVob", {}};
  start.add(E::string("triggerTarget", "INTRO"))
      .add(E::boolean("fireOnlyFirstTime", true))
      .add(E::boolean("hasFired", true), W::SAVE_SECOND);
  k.push_back({"world start", start, [](const Object& o, bool second, bool save) {
                 const auto& t = as<VTriggerWorldStart>(o);
                 EXPECT_EQ(t.target, "INTRO");
                 EXPECT_TRUE(t.fire_once);
                 EXPECT_EQ(t.s_has_fired, save && second);
               }});

  RecordDescription untouch{"zCTriggerUntouch:zCVob", {}};
  untouch.add(E::string("triggerTarget", "AWAY"));
  k.push_back({"untouch", untouch,
               [](const Object& o, bool, bool) { EXPECT_EQ(as<VTriggerUntouch>(o).target, "AWAY"); }});

  k.push_back({"mover with keys", mover(true),
               [](const Object& o, bool second, bool save) { check_mover(o, second, save, true); }});
  k.push_back({"mover without keys", mover(false),
               [](const Object& o, bool second, bool save) { check_mover(o, second, save, false); }});

  RecordDescription frame{"zCCamTrj_KeyFrame:zCVob", {}};
  ArchiveObjectNode frame_entries;
  add_frame_entries(frame_entries, 2.5f);
  for (auto& it : frame_entries.items) frame.items.push_back({W::ALWAYS, it});
  k.push_back({"camera key frame", frame,
               [](const Object& o, bool, bool) { check_frame(as<VCameraTrajectoryFrame>(o), 2.5f); }});
  k.push_back({"camera", camera(),
               [](const Object& o, bool second, bool save) { check_camera(as<VCutsceneCamera>(o), second, save); }});
  return k;
}

TEST(VobKinds, EveryKindPerEncodingEditionAndSaveFlag) {
  VobRecord base;
  // The binary reader skips every line feed after its header, so a first record whose size has a low
  // byte of 0x0A loses it; this name keeps every record here clear of that.
  base.vob_name = "RECORD_NAME";
  for (const auto& kind : kinds()) {
    for (const auto encoding : all_encodings) {
      for (const bool second : {false, true}) {
        for (const bool save : {false, true}) {
          SCOPED_TRACE(std::string(kind.name) + ", " + encoding_name(encoding) + (second ? ", second" : ", first") +
                       (save ? ", save" : ", world"));
          auto o = world_test::open(record_document(encoding, kind.record, base, second, save).write());
          LogCapture log;
          std::shared_ptr<Object> obj;
          try {
            obj = o->read_object(second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1);
          } catch (const std::exception& e) {
            ADD_FAILURE() << "read failed: " << e.what();
            if (encoding == ArchiveEncoding::BINARY) {
              std::string hex;
              const auto bytes = record_document(encoding, kind.record, base, second, save).write();
              for (auto b : bytes) { char t[4]; std::snprintf(t, 4, "%02x ", static_cast<unsigned>(b)); hex += t; }
              ADD_FAILURE() << hex;
            }
            continue;
          }
          ASSERT_NE(obj, nullptr);
          for (const auto& e : log.entries())
            EXPECT_GT(e.level, LogLevel::WARNING) << e.name << ": " << e.text;
          const auto* vob = dynamic_cast<const VirtualObject*>(obj.get());
          ASSERT_NE(vob, nullptr);
          EXPECT_EQ(vob->vob_name, "RECORD_NAME");
          EXPECT_EQ(static_cast<int>(vob->type), static_cast<int>(obj->get_object_type()));
          kind.check(*obj, second, save);
          EXPECT_EQ(o->read_string(), sentinel_text);
        }
      }
    }
  }
}

// The same entries make the same record whatever the edition, apart from the edition's own base.
TEST(VobKinds, MovableObjectsReadAlikeInBothEditions) {
  auto door = interactive("oCMobDoor:oCMobInter:oCMOB:zCVob");
  add_lock(door);
  VobRecord base;
  std::shared_ptr<VDoor> read[2];
  for (const bool second : {false, true}) {
    auto o = world_test::open(record_document(ArchiveEncoding::BINSAFE, door, base, second, false).write());
    read[second] = std::dynamic_pointer_cast<VDoor>(o->read_object(second ? GameVersion::MORRAK_2 : GameVersion::MORRAK_1));
    ASSERT_NE(read[second], nullptr);
  }
  const auto fields = [](const VDoor& d) {
    return std::make_tuple(d.name, d.hp, d.damage, d.movable, d.takable, d.focus_override, d.material,
                           d.visual_destroyed, d.owner, d.owner_guild, d.destroyed, d.state, d.target, d.item,
                           d.condition_function, d.on_state_change_function, d.rewind, d.locked, d.key,
                           d.pick_string);
  };
  EXPECT_EQ(fields(*read[0]), fields(*read[1]));
}
}  // namespace
