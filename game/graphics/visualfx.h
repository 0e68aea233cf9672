#pragma once

#include "graphics/material.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class DaedalusVm;
class IEffectBase;
class IParticleEffectEmitKey;
}  // namespace skarda

class ParticleFx;
class PfxEmitter;
class World;

// The phase of a spell effect; Count applies no key.
enum class SpellFxKey : uint8_t {
  Open    = 0,
  Init    = 1,
  Cast    = 2,
  Invest  = 3,
  Collide = 4,
  Count   = 5,
};

// A visual effect as the effect script defines it (spells, magic weapons, impacts): what it shows,
// how it travels, what it sets off and how its keys change it through a spell's phases. Built once
// and then only read; every pointer it holds points into the program-long definition caches.
class VisualFx {
 public:
  enum Collision : uint8_t {
    NoCollision = 0,
    Collide     = 1,
    Create      = 2,
    CreateOnce  = 4,
    NoResp      = 8,
    CreateQuad  = 16,
  };
  enum class CollisionAlign : uint8_t {
    Normal     = 0,
    Trajectory = 1,
  };
  enum Trajectory : uint8_t {
    TrajectoryNone = 0,
    Target         = 1,
    Line           = 2,
    Spline         = 4,
    Random         = 8,
    Fixed          = 16,
    Follow         = 32,
  };
  enum LoopMode : uint8_t {
    LoopModeNone = 0,
    PinPong      = 1,
    PinPongOnce  = 2,
    Halt         = 3,
  };
  enum EaseFunc : uint8_t {
    Linear = 0,
  };
  using OptVec3       = std::optional<Vantor::Vec3>;
  using OptTrajectory = std::optional<Trajectory>;

  // What applying a key changes: the pfx_ members make a variant of the particle effect, the
  // others change the running effect itself. A copy: it keeps nothing of the script record.
  class Key {
   public:
    Key() = default;
    explicit Key(const skarda::IParticleEffectEmitKey& k);
    Key(Key&&) noexcept            = default;
    Key& operator=(Key&&) noexcept = default;
    Key(const Key&)                = default;
    Key& operator=(const Key&)     = default;

    const ParticleFx* visName = nullptr;
    float visSizeScale        = 0;
    float scaleDuration       = 0;

    float pfx_ppsValue       = 0;
    bool pfx_ppsIsSmoothChg  = false;
    bool pfx_ppsIsLoopingChg = false;
    float pfx_scTime         = 0;
    OptVec3 pfx_flyGravity;
    OptVec3 pfx_shpDim;
    bool pfx_shpIsVolumeChg       = false;
    float pfx_shpScaleFPS         = 0;
    float pfx_shpDistribWalkSpeed = 0;
    OptVec3 pfx_shpOffsetVec;
    std::string pfx_shpDistribType_S;
    std::string pfx_dirMode_S;
    std::string pfx_dirFOR_S;
    std::string pfx_dirModeTargetFOR_S;
    std::string pfx_dirModeTargetPos_S;
    float pfx_velAvg        = 0;
    float pfx_lspPartAvg    = 0;
    float pfx_visAlphaStart = 0;

    std::string lightPresetName;
    float lightRange = 0;
    std::string sfxID;
    int32_t sfxIsAmbient          = 0;
    const VisualFx* emCreateFXID  = nullptr;
    float emFlyGravity            = 0;
    OptVec3 emSelfRotVel;
    OptTrajectory emTrjMode;
    float emTrjEaseVel    = 0;
    bool emCheckCollision = false;
    uint64_t emFXLifeSpan = 0;
  };

  VisualFx() = default;
  // Runs the script for the keys "<name>_KEY_OPEN" ... and "<name>_KEY_INVEST_1", 2, ...
  VisualFx(const skarda::IEffectBase& src, skarda::DaedalusVm& vm, std::string_view name);

  uint64_t effectPrefferedTime() const { return emFXLifeSpan; }
  // A new emitter of the particle effect named visName_S in that world.
  PfxEmitter visual(World& owner) const;
  // The key of a phase: null for Count; the invest record of `level` for Invest above 0.
  const Key* key(SpellFxKey k, int32_t level = 0) const;

  const char* dbgName = "";
  std::string visName_S;
  Vantor::Vec2 visSize;
  float visAlpha                      = 0;
  Material::AlphaFunc visAlphaBlendFunc = Material::Solid;
  float visTexAniFPS                  = 0;
  bool visTexAniIsLooping             = false;

  Trajectory emTrjMode = TrajectoryNone;
  std::string emTrjOriginNode;
  std::string emTrjTargetNode;
  float emTrjTargetRange         = 0;
  float emTrjTargetAzi           = 0;
  float emTrjTargetElev          = 0;
  int32_t emTrjNumKeys           = 0;
  int32_t emTrjNumKeysVar        = 0;
  float emTrjAngleElevVar        = 0;
  float emTrjAngleHeadVar        = 0;
  float emTrjKeyDistVar          = 0;
  LoopMode emTrjLoopMode         = LoopModeNone;
  EaseFunc emTrjEaseFunc         = Linear;
  float emTrjEaseVel             = 0;
  float emTrjDynUpdateDelay      = 0;
  bool emTrjDynUpdateTargetOnly  = false;

  const VisualFx* emFXCreate = nullptr;
  std::string emFXInvestOrigin;
  std::string emFXInvestTarget;
  uint64_t emFXTriggerDelay = 0;
  bool emFXCreatedOwnTrj    = false;
  Collision emActionCollDyn  = NoCollision;
  Collision emActionCollStat = NoCollision;
  const VisualFx* emFXCollStat    = nullptr;
  const VisualFx* emFXCollDyn     = nullptr;
  const VisualFx* emFXCollDynPerc = nullptr;
  CollisionAlign emFXCollStatAlign = CollisionAlign::Normal;
  CollisionAlign emFXCollDynAlign  = CollisionAlign::Normal;
  uint64_t emFXLifeSpan            = 0;
  bool emCheckCollision            = false;
  bool emAdjustShpToOrigin         = false;
  uint64_t emInvestNextKeyDuration = 0;
  float emFlyGravity               = 0;
  Vantor::Vec3 emSelfRotVel;
  std::string userString[5];
  std::string lightPresetName;
  std::string sfxID;
  bool sfxIsAmbient     = false;
  bool sendAssessMagic  = false;
  float secsPerDamage   = 0;

  Key keys[5];
  bool hasKey[5] = {};
  std::vector<Key> investKeys;

  // Word parsers of the effect script's texts; unknown words of the bit sets are logged.
  static Trajectory loadTrajectory(std::string_view src);
  static Collision strToColision(std::string_view src);
  static LoopMode loadLoopmode(std::string_view src);
  static EaseFunc loadEaseFunc(std::string_view src);
  static CollisionAlign loadCollisionAlign(std::string_view src);
  // A script time in seconds as ms: 0 below 0, else truncated.
  static uint64_t fromSeconds(float s);
};
