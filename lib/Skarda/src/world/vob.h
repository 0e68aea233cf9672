#pragma once
#include <skarda/bounding_box.h>
#include <skarda/object.h>
#include <skarda/vecmath.h>
#include <skarda/world/rigid_body.h>
#include <skarda/world/visual.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace skarda {
class Ai;
class EventManager;

/// The kind of a world object: the world-object values of `ObjectType`, and `UNKNOWN` before the
/// archive reader has set it.
enum class VirtualObjectType : int {
  UNKNOWN                  = -1,
  zCVob                    = 0,
  zCVobLevelCompo          = 1,
  oCItem                   = 2,
  oCNpc                    = 3,
  zCMoverController        = 4,
  zCVobScreenFX            = 5,
  zCVobStair               = 6,
  zCPFXController          = 7,
  zCVobAnimate             = 8,
  zCVobLensFlare           = 9,
  zCVobLight               = 10,
  zCVobSpot                = 11,
  zCVobStartpoint          = 12,
  zCMessageFilter          = 13,
  zCCodeMaster             = 14,
  zCTriggerWorldStart      = 15,
  zCCSCamera               = 16,
  zCCamTrj_KeyFrame        = 17,
  oCTouchDamage            = 18,
  zCTriggerUntouch         = 19,
  zCEarthquake             = 20,
  oCMOB                    = 21,
  oCMobInter               = 22,
  oCMobBed                 = 23,
  oCMobFire                = 24,
  oCMobLadder              = 25,
  oCMobSwitch              = 26,
  oCMobWheel               = 27,
  oCMobContainer           = 28,
  oCMobDoor                = 29,
  zCTrigger                = 30,
  zCTriggerList            = 31,
  oCTriggerScript          = 32,
  oCTriggerChangeLevel     = 33,
  oCCSTrigger              = 34,
  zCMover                  = 35,
  zCVobSound               = 36,
  zCVobSoundDaytime        = 37,
  oCZoneMusic              = 38,
  oCZoneMusicDefault       = 39,
  zCZoneZFog               = 40,
  zCZoneZFogDefault        = 41,
  zCZoneVobFarPlane        = 42,
  zCZoneVobFarPlaneDefault = 43,

  unknown = UNKNOWN,
};

enum class SpriteAlignment : std::uint8_t {
  NONE = 0,
  YAW  = 1,
  FULL = 2,

  none = NONE,
  yaw  = YAW,
  full = FULL,
};

enum class ShadowType : std::uint8_t {
  NONE = 0,
  BLOB = 1,

  none = NONE,
  blob = BLOB,
};

enum class AnimationType : std::uint8_t {
  NONE     = 0,
  WIND     = 1,
  WIND_ALT = 2,

  none  = NONE,
  wind  = WIND,
  wind2 = WIND_ALT,
};

/// The base record of every object placed in a world. Subclasses read it first.
class VirtualObject : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVob;

  /// Set by the archive reader to the row of the object's class.
  VirtualObjectType type = VirtualObjectType::UNKNOWN;
  /// The object's index in its archive, set by the archive reader.
  std::uint32_t id = 0;
  AxisAlignedBoundingBox bbox;
  Vec3 position;
  Mat3 rotation                             = Mat3::identity();
  bool show_visual                          = false;
  SpriteAlignment sprite_camera_facing_mode = SpriteAlignment::NONE;
  bool cd_static                            = true;
  bool cd_dynamic                           = true;
  bool vob_static                           = false;
  /// Both bits of the packed form are kept, so values above `BLOB` occur.
  ShadowType dynamic_shadows = ShadowType::NONE;
  bool physics_enabled       = true;
  AnimationType anim_mode    = AnimationType::NONE;
  std::int32_t bias          = 0;
  bool ambient               = false;
  float anim_strength        = 0;
  float far_clip_scale       = 2;
  std::string preset_name;
  std::string vob_name;
  std::string visual_name;
  VisualType associated_visual_type = VisualType::DECAL;
  std::optional<VisualDecal> visual_decal;
  std::shared_ptr<Visual> visual;
  /// Only an `AiHuman` or an `AiMove` is kept; an object of any other class leaves this empty.
  std::shared_ptr<Ai> ai;
  std::shared_ptr<EventManager> event_manager;

  std::uint8_t sleep_mode = 0;
  float next_on_timer     = 0;
  std::optional<RigidBody> rigid_body;

  /// Released without recursion, however deep the tree: see the destructor.
  std::vector<std::shared_ptr<VirtualObject>> children;

  VirtualObject();
  ~VirtualObject() override;
  // Records kept by value (the dialogue cameras) are moved whole, children and sub-objects included.
  VirtualObject(const VirtualObject&)                = default;
  VirtualObject(VirtualObject&&) noexcept            = default;
  VirtualObject& operator=(const VirtualObject&)     = default;
  VirtualObject& operator=(VirtualObject&&) noexcept = default;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  [[nodiscard]] std::uint16_t get_version_identifier(GameVersion version) const override {
    return version == GameVersion::MORRAK_1 ? 0x3001 : 0xCC00;
  }
  void load(ReadArchive& r, GameVersion version) override;

  static void parse(VirtualObject& obj, ReadArchive& r, GameVersion version) { obj.load(r, version); }

 private:
  void load_packed(ReadArchive& r, GameVersion version);
  void load_keyed(ReadArchive& r, GameVersion version);
  void load_visual(ReadArchive& r, GameVersion version);
  void load_ai(ReadArchive& r, GameVersion version);
};
}  // namespace skarda
