#pragma once

#include "graphics/mesh/animation.h"
#include "graphics/mesh/animationsoundsink.h"

#include <Vantor/math/basicpoint.h>
#include <skarda/model_script.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace skarda {
class Vfs;
}

class Npc;
class Interactive;
class MdlVisual;
class World;

// One playable animation: name, layer, flags, blend times, successor, combination table and the
// shared data block. Every query takes the layer's start time and the current tick in
// milliseconds; nothing changes after the set is built.
struct Animation::Sequence {
  Sequence() = default;
  // An "ani" entry and the file name of its MAN file, looked up in the mounted game archives.
  Sequence(const skarda::MdsAnimation& hdr, std::string_view fileName);
  // The same, looked up in files.
  Sequence(const skarda::MdsAnimation& hdr, std::string_view fileName, const skarda::Vfs& files);

  std::string name;
  std::string askName;
  const char* shortName        = nullptr;
  uint32_t layer               = 0;
  skarda::AnimationFlags flags = skarda::AnimationFlags::NONE;
  uint64_t blendIn             = 0;
  uint64_t blendOut            = 0;
  AnimClass animCls            = Transition;
  bool reverse                 = false;
  std::string next;
  const Sequence* nextPtr = nullptr;
  const Animation* owner  = nullptr;
  std::vector<const Sequence*> comb;
  std::shared_ptr<AnimData> data;

  bool isMove() const { return flags & skarda::AnimationFlags::MOVE; }
  bool isRotate() const { return flags & skarda::AnimationFlags::ROTATE; }
  bool isFly() const { return flags & skarda::AnimationFlags::FLY; }
  bool isIdle() const { return flags & skarda::AnimationFlags::IDLE; }

  float totalTime() const;
  float atkTotalTime(uint16_t comboLen) const;
  bool isFinished(uint64_t now, uint64_t sTime, uint16_t comboLen) const;
  bool canInterrupt(uint64_t now, uint64_t sTime, uint16_t comboLen) const;
  bool isDefParWindow(uint64_t t) const;
  bool isDefWindow(uint64_t t) const;
  bool isAttackAnim() const;
  bool isPrehit(uint64_t sTime, uint64_t now) const;
  // Into a buffer of 64 characters: at most 63 and a terminating NUL.
  void schemeName(char* out) const;

  // The frame interval crossed between barrier and now; false when none was.
  bool extractFrames(uint64_t& frameA, uint64_t& frameB, bool& invert, uint64_t barrier, uint64_t sTime,
                     uint64_t now) const;
  void processEvents(uint64_t barrier, uint64_t sTime, uint64_t now, EvCount& ev) const;
  static void processEvent(const skarda::MdsEventTag& e, EvCount& ev, uint64_t time);
  // Plays the step's sounds on the character and/or the usable object, whichever is given.
  void processSfx(uint64_t barrier, uint64_t sTime, uint64_t now, Npc* npc, Interactive* mob) const;
  void processSfx(uint64_t barrier, uint64_t sTime, uint64_t now, AnimationSoundSink& sink) const;

  // Starts and stops the step's particle effects in the visual's effect slots: a loop's wrapped
  // step runs the end of the loop before its beginning.
  void processPfx(uint64_t barrier, uint64_t sTime, uint64_t now, MdlVisual& visual, World& world) const;
  static void processPfx(const MdsParticleEffect& p, MdlVisual& visual, World& world);

  Vantor::Vec3 translateXZ(uint64_t at) const;
  Vantor::Vec3 speed(uint64_t at, uint64_t dt) const;
};
