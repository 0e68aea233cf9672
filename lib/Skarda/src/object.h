#pragma once
#include <skarda/game_version.h>

#include <cstdint>

namespace skarda {
class ReadArchive;
class WriteArchive;

/// One value per archive class, named after the class as the game's files store it. Values 0 to
/// 43 are the world objects; `ignored` and `unknown` name no class.
enum class ObjectType : int {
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
  ignored                  = 44,
  unknown                  = 45,
  oCNpcTalent              = 46,
  zCEventManager           = 47,
  zCDecal                  = 48,
  zCMesh                   = 49,
  zCProgMeshProto          = 50,
  zCParticleFX             = 51,
  zCAICamera               = 52,
  zCModel                  = 53,
  zCMorphMesh              = 54,
  oCAIHuman                = 55,
  oCAIVobMove              = 56,
  oCCSPlayer               = 57,
  zCSkyControler_Outdoor   = 58,
  oCWorld                  = 59,
  zCWayNet                 = 60,
  zCWaypoint               = 61,
  zCMaterial               = 62,
  oCSavegameInfo           = 63,
  oCCSManager              = 64,
  zCCSPoolItem             = 65,
  zCCSBlock                = 66,
  zCCutscene               = 67,
  zCCSCutsceneContext      = 68,
  oCMsgConversation        = 69,
  zCCSAtomicBlock          = 70,
  zCCSLib                  = 71,
  zCCSProps                = 72,
};

/// Base of everything an archive holds. Objects are created by the archive reader and shared
/// through `std::shared_ptr`.
class Object {
 public:
  Object()          = default;
  virtual ~Object() = default;

  [[nodiscard]] virtual ObjectType get_object_type() const;
  [[nodiscard]] virtual std::uint16_t get_version_identifier(GameVersion version) const;
  /// Reads the object's fields, positioned just after its begin. Subclasses call their base's
  /// `load` first.
  virtual void load(ReadArchive& r, GameVersion version);
  /// Archives are read, never written: every object refuses with an Error naming its kind, rather
  /// than accepting the call and writing nothing.
  virtual void save(WriteArchive& w, GameVersion version) const;
};
}  // namespace skarda
