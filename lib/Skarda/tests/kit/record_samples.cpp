// Kit records of every world-object kind, with values chosen so that a field read out of order
// shows. The table test checks them field by field; the fuzz seeds write them in every encoding.
#include <skarda_kit/record_samples.h>

#include <functional>

namespace skarda_kit {
namespace {
using E = ArchiveEntry;
using W = StoredWhen;

// Edition, save flag and name go into the VobRecord before vob_object is called, because the
// finished node keeps the one form it was built in. A child needed in several forms is therefore
// built once for each of them.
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
  // The two conditions exclude each other, so a saved game stores exactly one of these children
  // and a plain world neither. Both are built at once, whichever form is written later, so make
  // must accept either value of second.
  d.add(make(false), W::SAVE_FIRST);
  d.add(make(true), W::SAVE_SECOND);
}

// Lights ---------------------------------------------------------------------------------------

RecordDescription light(bool is_static) {
  // The first eight entries are common to both light forms and come in the order in which they are
  // stored.
  RecordDescription d{"zCVobLight:zCVob", {}};
  d.add(E::string("lightPresetInUse", "TORCH"))
      .add(E::enumeration("lightType", 0))
      .add(E::floating("range", 500))
      .add(E::color("color", 1, 2, 3, 4))
      .add(E::floating("spotConeAngle", 30))
      .add(E::boolean("lightStatic", is_static))
      .add(E::enumeration("lightQuality", 2))
      .add(E::string("lensflareFX", "FLARE"));
  // The same argument fills lightStatic above and decides this return, so a record marked static
  // never carries the animation entries, and one marked dynamic always does.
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

// The head ends where a saved game stores the trigger's other object. It is kept apart from the
// tail so that add_trigger and saved_trigger_object can each put their own child in between.
void add_trigger_head(RecordDescription& d) {
  d.add(E::string("triggerTarget", "TARGET"))
      .add(E::raw("flags", {std::byte{0x05}}))
      .add(E::raw("filterFlags", {std::byte{0x15}}))
      .add(E::string("respondToVobName", "RESPOND"))
      .add(E::integer("numCanBeActivated", 7))
      .add(E::floating("retriggerWaitSec", 1.5f))
      .add(E::floating("damageThreshold", 2.5f))
      .add(E::floating("fireDelaySec", 3.5f))
      .add(E::floating("nextTimeTriggerable", 9.5f), W::SAVE);
}

// Belongs after the other object. A first edition save gets only the counter, a second edition
// save gets both entries, and a plain world gets nothing.
void add_trigger_tail(RecordDescription& d) {
  d.add(E::integer("countCanBeActivated", 4), W::SAVE).add(E::boolean("isEnabled", false), W::SAVE_SECOND);
}

void add_trigger(RecordDescription& d) {
  // Head, child and tail must stay in this order: items are written in the order they were added,
  // and the position of the child is part of the record's layout.
  add_trigger_head(d);
  // The child is built with the save flag fixed to true, since add_saved_child stores it in saved
  // games only.
  add_saved_child(d, [](bool second) { return child_vob(second, true, 50, "zCVob", "OTHER"); });
  add_trigger_tail(d);
}

// Starts every class that carries the full trigger entries. Callers append their own entries to
// the result, so in a saved game the other object and the tail come before anything the derived
// class adds.
RecordDescription trigger_kind(const char* class_name) {
  RecordDescription d{class_name, {}};
  add_trigger(d);
  return d;
}

// Movable objects ------------------------------------------------------------------------------

RecordDescription interactive(const char* class_name, bool with_interactive = true) {
  // These eleven entries are shared by the plain movable and the classes built on it, so a change
  // here reaches doors, fires, containers and the rest.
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
  // With false the record ends after isDestroyed, which is how the plain oCMOB sample is made.
  // Otherwise the six interactive entries follow, and a derived class adds its own after those.
  if (!with_interactive) return d;
  d.add(E::integer("stateNum", 3))
      .add(E::string("triggerTarget", "MOBTARGET"))
      .add(E::string("useWithItem", "ITEM"))
      .add(E::string("conditionFunc", "COND"))
      .add(E::string("onStateFunc", "ONSTATE"))
      .add(E::boolean("rewind", true));
  return d;
}

// The door ends with these three entries, while the container goes on with its contents, so the
// lock has to be added before them.
void add_lock(RecordDescription& d) {
  d.add(E::boolean("locked", true))
      .add(E::string("keyInstance", "KEY"))
      .add(E::string("pickLockStr", "LRRL"));
}

RecordDescription mover(bool with_keys) {
  // The trigger part comes first, including its saved child and tail. The mover's entries start
  // only after it.
  auto d = trigger_kind("zCMover:zCTrigger:zCVob");
  d.add(E::enumeration("moverBehavior", 2))
      .add(E::floating("touchBlockerDamage", 5))
      .add(E::floating("stayOpenTimeSec", 6))
      .add(E::boolean("moverLocked", false))
      .add(E::boolean("autoLinkEnabled", true))
      .add(E::boolean("autoRotate", true), W::SECOND)
      .add(E::word("numKeyframes", with_keys ? 2 : 0));
  // The four key frame entries exist only when numKeyframes is not zero. The 2 written above has
  // to equal the length of sample_mover_keys, whose two keys of seven floats become 56 bytes.
  if (with_keys) {
    d.add(E::floating("moveSpeed", 0.25f))
        .add(E::enumeration("posLerpType", 0))
        .add(E::enumeration("speedType", 4))
        .add(E::raw("keyframes", mover_keyframe_bytes(sample_mover_keys)));
  }
  // The state of the movement is stored in saved games of both editions and sits between the key
  // frames and the sounds. Moving it behind the sounds would change the saved layout but leave
  // plain worlds as they are.
  d.add(E::vec3("actKeyPosDelta", 1, 2, 3), W::SAVE)
      .add(E::floating("actKeyframeF", 1.5f), W::SAVE)
      .add(E::integer("actKeyframe", 1), W::SAVE)
      .add(E::integer("nextKeyframe", 2), W::SAVE)
      .add(E::floating("moveSpeedUnit", 0.5f), W::SAVE)
      .add(E::floating("advanceDir", -1), W::SAVE)
      .add(E::enumeration("moverState", 3), W::SAVE)
      .add(E::integer("numTriggerEvents", 4), W::SAVE)
      .add(E::floating("stayOpenTimeDest", 7.5f), W::SAVE);
  // Each value is derived from its key, so sfxLock holds "sfxLock.WAV". All eight differ, which
  // makes a swapped pair visible.
  for (const char* key : {"sfxOpenStart", "sfxOpenEnd", "sfxMoving", "sfxCloseStart", "sfxCloseEnd",
                          "sfxLock", "sfxUnlock", "sfxUseLocked"})
    d.add(E::string(key, std::string(key) + ".WAV"));
  return d;
}

// Fills a node rather than a description, so the same thirteen entries serve child key frames and,
// copied item by item in sample_records, the key frame's own record. The motion types and the four
// spline floats all differ, so an exchange between neighbours shows.
void add_frame_entries(ArchiveObjectNode& n, float time,
                       const std::array<float, 16>& pose = sample_pose_rows) {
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
      .add(E::raw("originalPose", camera_pose_bytes(pose)));
}

// Frames made here share one name and the default pose and differ only in index and time.
// key_object is the counterpart for frames that have a pose of their own.
ArchiveObjectNode frame_object(bool second, bool save, std::uint32_t index, float time) {
  auto n = child_vob(second, save, index, "zCCamTrj_KeyFrame:zCVob", "KEY");
  add_frame_entries(n, time);
  return n;
}

// Only the two counts vary. They are written as given and not checked, so the caller must add
// exactly positions plus targets key frames right afterwards, the position keys first.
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

ArchiveObjectNode key_object(bool second, bool save, std::uint32_t index, const CameraKey& key) {
  VobRecord r;
  r.second_edition = second;
  r.save_game      = save;
  r.vob_name       = "KEY";
  // The pose is stored row by row, so the translation sits at the end of the first three rows, at
  // 3, 7 and 11. For sample_pose_rows that gives 100, 200, 300.
  r.position       = {key.pose[3], key.pose[7], key.pose[11]};
  auto n           = vob_object(r, index, "zCCamTrj_KeyFrame:zCVob");
  add_frame_entries(n, key.time, key.pose);
  return n;
}

RecordDescription camera() {
  RecordDescription d{"zCCSCamera:zCVob", {}};
  // Three position keys and one target key announce the four frames added by the loop. Changing
  // either number means changing the loop bound too.
  add_camera_head(d, 3, 1);
  // A child's base record is fixed when it is built, so each frame is added in four forms with
  // conditions that exclude each other. Of the sixteen items any one form stores four, with
  // indices 10 to 13 and times 0 to 3; the last is the target key.
  for (std::uint32_t i = 0; i < 4; ++i) {
    d.add(frame_object(false, false, 10 + i, static_cast<float>(i)), W::WORLD_FIRST);
    d.add(frame_object(false, true, 10 + i, static_cast<float>(i)), W::SAVE_FIRST);
    d.add(frame_object(true, false, 10 + i, static_cast<float>(i)), W::WORLD_SECOND);
    d.add(frame_object(true, true, 10 + i, static_cast<float>(i)), W::SAVE_SECOND);
  }
  // These follow the key frames and exist only in second edition saves, so in the other three
  // forms the record ends with the last frame.
  d.add(E::boolean("paused", true), W::SAVE_SECOND)
      .add(E::boolean("started", true), W::SAVE_SECOND)
      .add(E::boolean("gotoTimeMode", true), W::SAVE_SECOND)
      .add(E::floating("csTime", 4.5f), W::SAVE_SECOND);
  return d;
}

// The daytime sound adds its entries to this result, so in a saved game the two running flags
// stand before sndStartTime, not at the end of the record.
RecordDescription sound(const char* class_name) {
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
}
}  // namespace

// The extern declarations in the header give these const objects external linkage; without them
// each would be private to this file. The vector is filled during dynamic initialization, so
// sample_records must not be called from a static initializer in another file.
const std::vector<MoverKey> sample_mover_keys = {{{1, 2, 3}, {4, 5, 6, 7}}, {{8, 9, 10}, {11, 12, 13, 14}}};
const std::array<float, 16> sample_pose_rows  = {1, 0, 0, 100, 0, 1, 0, 200, 0, 0, 1, 300, 0, 0, 0, 1};
// Indexed in step with damage_keys in sample_records, so both lists must keep the same order and
// length.
const std::array<bool, 8> sample_damage_types = {true, false, true, true, false, false, true, false};

ArchiveObjectNode saved_trigger_object(std::uint32_t index, ArchiveObjectNode other, std::string object_name) {
  RecordDescription d{"zCTrigger:zCVob", {}};
  // Repeats the sequence of add_trigger with the caller's object in place of the usual child.
  add_trigger_head(d);
  // One entry under SAVE is enough here, as the node is built below for a single form. The caller
  // must have made other for a second edition save, since nothing here converts it.
  d.add(std::move(other), W::SAVE);
  add_trigger_tail(d);
  return record_object(d, {}, true, true, index, std::move(object_name));
}

RecordDescription camera_path(const std::vector<CameraKey>& positions,
                              const std::vector<CameraKey>& targets) {
  RecordDescription d{"zCCSCamera:zCVob", {}};
  // Both counts come from the lists themselves, so they always match the key frames added below,
  // even when a list is empty.
  add_camera_head(d, static_cast<std::int32_t>(positions.size()), static_cast<std::int32_t>(targets.size()));
  // Position and target keys form one run, and only the counts in the head tell a reader where the
  // targets begin. With two positions and one target the indices are 10, 11 and 12, and 12 is the
  // target.
  std::vector<CameraKey> keys = positions;
  keys.insert(keys.end(), targets.begin(), targets.end());
  // As in camera, each key is added once per form, and exactly one of the four is stored.
  for (std::uint32_t i = 0; i < keys.size(); ++i) {
    d.add(key_object(false, false, 10 + i, keys[i]), W::WORLD_FIRST);
    d.add(key_object(false, true, 10 + i, keys[i]), W::SAVE_FIRST);
    d.add(key_object(true, false, 10 + i, keys[i]), W::WORLD_SECOND);
    d.add(key_object(true, true, 10 + i, keys[i]), W::SAVE_SECOND);
  }
  // The playback entries hold false and zero here, where the sample camera stores true and 4.5.
  d.add(E::boolean("paused", false), W::SAVE_SECOND)
      .add(E::boolean("started", false), W::SAVE_SECOND)
      .add(E::boolean("gotoTimeMode", false), W::SAVE_SECOND)
      .add(E::floating("csTime", 0), W::SAVE_SECOND);
  return d;
}

// Each block completes its record before pushing it, because push_back stores a copy and later
// additions to the local would not reach the list. Kinds without a label of their own use their
// full class name, which keeps the names distinct.
std::vector<SampleRecord> sample_records() {
  std::vector<SampleRecord> k;
  k.push_back({"static light", light(true)});
  k.push_back({"dynamic light", light(false)});
  k.push_back({"sound", sound("zCVobSound:zCVob")});
  auto daytime = sound("zCVobSoundDaytime:zCVobSound:zCVob");
  // Added after the whole sound record, including its saved entries.
  daytime.add(E::floating("sndStartTime", 6.5f))
      .add(E::floating("sndEndTime", 20))
      .add(E::string("sndName2", "OWLS"));
  k.push_back({"daytime sound", daytime});

  // The default zone stores the same entries as the plain one, so both records differ only in
  // class name. The fog and far plane zones below follow the same pattern.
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
    k.push_back({class_name, d});
  }
  for (const char* class_name : {"zCZoneZFog:zCVob", "zCZoneZFogDefault:zCZoneZFog:zCVob"}) {
    RecordDescription d{class_name, {}};
    // The two sky and colour switches end the record and exist only in the second edition, so a
    // first edition record stops after fogColor.
    d.add(E::floating("fogRangeCenter", 4000))
        .add(E::floating("innerRangePerc", 0.25f))
        .add(E::color("fogColor", 9, 8, 7, 6))
        .add(E::boolean("fadeOutSky", true), W::SECOND)
        .add(E::boolean("overrideColor", true), W::SECOND);
    k.push_back({class_name, d});
  }
  for (const char* class_name :
       {"zCZoneVobFarPlane:zCVob", "zCZoneVobFarPlaneDefault:zCZoneVobFarPlane:zCVob"}) {
    RecordDescription d{class_name, {}};
    d.add(E::floating("vobFarPlaneZ", 9000)).add(E::floating("innerRangePerc", 0.5f));
    k.push_back({class_name, d});
  }

  RecordDescription item{"oCItem:zCVob", {}};
  // A plain world stores the instance alone; amount and flags are added only in saved games.
  item.add(E::string("itemInstance", "ITFO_APPLE"))
      .add(E::integer("amount", 5), W::SAVE)
      .add(E::integer("flags", 6), W::SAVE);
  k.push_back({"item", item});

  RecordDescription flare{"zCVobLensFlare:zCVob", {}};
  flare.add(E::string("lensflareFX", "SUN"));
  k.push_back({"lens flare", flare});

  RecordDescription damage{"oCTouchDamage:zCTouchDamage:zCVob", {}};
  damage.add(E::floating("damage", 25));
  const char* damage_keys[] = {"Barrier", "Blunt", "Edge", "Fire", "Fly", "Magic", "Point", "Fall"};
  // Key and value are paired by index: entry 3 writes "Fire" as true, entry 4 writes "Fly" as
  // false. The bound of 8 is the length of both arrays.
  for (std::size_t i = 0; i < 8; ++i) damage.add(E::boolean(damage_keys[i], sample_damage_types[i]));
  damage.add(E::floating("damageRepeatDelaySec", 0.5f))
      .add(E::floating("damageVolDownScale", 0.75f))
      .add(E::enumeration("damageCollType", 2));
  k.push_back({"touch damage", damage});

  RecordDescription quake{"zCEarthquake:zCVob", {}};
  quake.add(E::floating("radius", 300)).add(E::floating("timeSec", 2)).add(E::vec3("amplitudeCM", 1, 2, 3));
  k.push_back({"earthquake", quake});

  RecordDescription animate{"zCVobAnimate:zCVob", {}};
  animate.add(E::boolean("startOn", true)).add(E::boolean("isRunning", false), W::SAVE);
  k.push_back({"animate", animate});

  RecordDescription screen{"zCVobScreenFX:zCVob", {}};
  // Each block has a different size in each edition, 20 bytes against 48, and its own fill byte,
  // so a block read under the wrong edition shows. Plain worlds store none of the three, which
  // leaves the record without own entries there.
  for (const char* key : {"blend", "cinema", "fovMorph"}) {
    screen.add(E::raw(key, std::vector<std::byte>(20, std::byte{0x11})), W::SAVE_FIRST);
    screen.add(E::raw(key, std::vector<std::byte>(48, std::byte{0x22})), W::SAVE_SECOND);
  }
  screen.add(E::vec2("fovSaved", 90, 70), W::SAVE).add(E::vec2("fovSaved1st", 90, 70), W::SAVE);
  k.push_back({"screen effect", screen});

  RecordDescription pfx{"zCPFXControler:zCVob", {}};
  pfx.add(E::string("pfxName", "FIRE.PFX"))
      .add(E::boolean("killVobWhenDone", true))
      .add(E::boolean("pfxStartOn", false));
  k.push_back({"particle effect controller", pfx});

  RecordDescription filter{"zCMessageFilter:zCVob", {}};
  filter.add(E::string("triggerTarget", "DOOR"))
      .add(E::enumeration("onTrigger", 5))
      .add(E::enumeration("onUntrigger", 4));
  k.push_back({"message filter", filter});

  RecordDescription controller{"zCMoverControler:zCVob", {}};
  controller.add(E::string("triggerTarget", "LIFT"))
      .add(E::enumeration("moverMessage", 3))
      .add(E::integer("gotoFixedKey", 2));
  k.push_back({"mover controller", controller});

  RecordDescription master{"zCCodeMaster:zCVob", {}};
  // Both slave names are stored in every form and must agree in number with numSlaves. The count
  // of triggered slaves is saved only by the second edition.
  master.add(E::string("triggerTarget", "GATE"))
      .add(E::boolean("orderRelevant", true))
      .add(E::boolean("firstFalseIsFailure", false))
      .add(E::string("triggerTargetFailure", "ALARM"))
      .add(E::boolean("untriggerCancels", true))
      .add(E::byte("numSlaves", 2))
      .add(E::string("slaveVobName0", "LEVER_A"))
      .add(E::string("slaveVobName1", "LEVER_B"))
      .add(E::byte("numTriggeredSlaves", 1), W::SAVE_SECOND);
  // Only second edition saves hold the slave objects, so one form of each child suffices and
  // add_saved_child is not needed. Two are added, as many as numSlaves says, with indices 60 and
  // 61.
  for (std::uint32_t i = 0; i < 2; ++i)
    master.add(child_vob(true, true, 60 + i, "zCVob", "SLAVE"), W::SAVE_SECOND);
  k.push_back({"code master", master});

  // These classes add nothing of their own, so the record is the base record alone, and the
  // sentinel in record_document follows it directly.
  for (const char* class_name :
       {"zCVobStartpoint:zCVob", "zCVobSpot:zCVob", "zCVobLevelCompo:zCVob", "zCVobStair:zCVob"})
    k.push_back({class_name, RecordDescription{class_name, {}}});

  k.push_back({"movable", interactive("oCMOB:zCVob", false)});
  for (const char* class_name :
       {"oCMobInter:oCMOB:zCVob", "oCMobBed:oCMobInter:oCMOB:zCVob", "oCMobLadder:oCMobInter:oCMOB:zCVob",
        "oCMobSwitch:oCMobInter:oCMOB:zCVob", "oCMobWheel:oCMobInter:oCMOB:zCVob"})
    k.push_back({class_name, interactive(class_name)});

  auto door = interactive("oCMobDoor:oCMobInter:oCMOB:zCVob");
  add_lock(door);
  k.push_back({"door", door});

  auto fire = interactive("oCMobFire:oCMobInter:oCMOB:zCVob");
  fire.add(E::string("fireSlot", "BIP01 FIRE")).add(E::string("fireVobtreeName", "FIRETREE.ZEN"));
  k.push_back({"fire", fire});

  auto chest = interactive("oCMobContainer:oCMobInter:oCMOB:zCVob");
  add_lock(chest);
  // The contents string is present in every form. In a save it is followed by a count of 2, which
  // covers the two children added below: the gold and the null object.
  chest.add(E::string("contains", "ITMI_GOLD:2,ITFO_APPLE")).add(E::integer("NumOfEntries", 2), W::SAVE);
  add_saved_child(chest, [](bool second) {
    auto n = child_vob(second, true, 70, "oCItem:zCVob", "GOLD");
    // No conditions are needed on amount and flags, as this child is only ever stored in a saved
    // game.
    n.add(E::string("itemInstance", "ITMI_GOLD")).add(E::integer("amount", 2)).add(E::integer("flags", 0));
    return n;
  });
  // The null object takes up the second counted place, so dropping it would leave NumOfEntries one
  // too high. It looks the same in both editions, hence the unused argument.
  add_saved_child(chest, [](bool) { return archive_null(); });
  k.push_back({"container", chest});

  k.push_back({"trigger", trigger_kind("zCTrigger:zCVob")});
  k.push_back({"cutscene trigger", trigger_kind("oCCSTrigger:zCTrigger:zCVob")});

  auto list = trigger_kind("zCTriggerList:zCTrigger:zCVob");
  // numTargets has to match the numbered pairs that follow, each a target name and its delay. The
  // pairs are numbered from 0, so the saved actTarget of 1 points at "SECOND".
  list.add(E::enumeration("listProcess", 2))
      .add(E::byte("numTargets", 2))
      .add(E::string("triggerTarget0", "FIRST"))
      .add(E::floating("fireDelay0", 0.5f))
      .add(E::string("triggerTarget1", "SECOND"))
      .add(E::floating("fireDelay1", 1.5f))
      .add(E::byte("actTarget", 1), W::SAVE)
      .add(E::boolean("sendOnTrigger", true), W::SAVE);
  k.push_back({"trigger list", list});

  auto script = trigger_kind("oCTriggerScript:zCTrigger:zCVob");
  script.add(E::string("scriptFunc", "ON_ENTER"));
  k.push_back({"script trigger", script});

  auto level = trigger_kind("oCTriggerChangeLevel:zCTrigger:zCVob");
  level.add(E::string("levelName", "OTHERWORLD.ZEN")).add(E::string("startVobName", "ENTRANCE"));
  k.push_back({"level change", level});

  // Built from an empty description and not with trigger_kind, because this class stands directly
  // on zCVob and stores none of the common trigger entries. The same goes for the untouch trigger.
  RecordDescription start{"zCTriggerWorldStart:zCVob", {}};
  start.add(E::string("triggerTarget", "INTRO"))
      .add(E::boolean("fireOnlyFirstTime", true))
      .add(E::boolean("hasFired", true), W::SAVE_SECOND);
  k.push_back({"world start", start});

  RecordDescription untouch{"zCTriggerUntouch:zCVob", {}};
  untouch.add(E::string("triggerTarget", "AWAY"));
  k.push_back({"untouch", untouch});

  k.push_back({"mover with keys", mover(true)});
  k.push_back({"mover without keys", mover(false)});

  RecordDescription frame{"zCCamTrj_KeyFrame:zCVob", {}};
  // Serves only as a container for the entries. Its class, name and index are never used, since
  // record_object builds the real node and its base record.
  ArchiveObjectNode frame_entries;
  add_frame_entries(frame_entries, 2.5f);
  // Node items carry no condition, so each is copied with ALWAYS to fit a description.
  for (auto& it : frame_entries.items) frame.items.push_back({W::ALWAYS, it});
  k.push_back({"camera key frame", frame});
  k.push_back({"camera", camera()});
  return k;
}
}  // namespace skarda_kit
