#pragma once
#include <skarda/object.h>

#include <cstdint>

namespace skarda {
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

/// The base record of every object placed in a world.
class VirtualObject : public Object {
 public:
  static constexpr ObjectType TYPE = ObjectType::zCVob;

  /// Set by the archive reader to the row of the object's class.
  VirtualObjectType type = VirtualObjectType::UNKNOWN;
  /// The object's index in its archive, set by the archive reader.
  std::uint32_t id = 0;

  [[nodiscard]] ObjectType get_object_type() const override { return TYPE; }
  void load(ReadArchive& r, GameVersion version) override;
};
}  // namespace skarda
