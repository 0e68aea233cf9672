#pragma once

#include "graphics/mesh/animation.h"

#include <Vantor/math/basicpoint.h>
#include <skarda/model_animation.h>
#include <skarda/model_script.h>

#include <cstdint>
#include <vector>

// The data block of one animation: its decoded samples, root-motion track, the script's event
// lists and the combat windows in milliseconds. Shared by the animation and the aliases and
// combinations built on it; read-only once the set is built.
struct Animation::AnimData {
  Vantor::Vec3 translate;
  Vantor::Vec3 moveTr;
  std::vector<skarda::AnimationSample> samples;
  // Kept as the file gives them: only the slot-0 test reads them here, and the pose bounds them
  // against its bone count before indexing anything.
  std::vector<uint32_t> nodeIndex;
  std::vector<Vantor::Vec3> tr;
  bool hasMoveTr = false;

  // The script's signed frame numbers, stored bit for bit.
  uint32_t firstFrame = 0;
  uint32_t lastFrame  = 0;
  float fpsRate       = 60.f;
  uint32_t numFrames  = 0;

  std::vector<skarda::MdsSoundEffectGround> gfx;
  std::vector<skarda::MdsSoundEffect> sfx;
  std::vector<Animation::MdsParticleEffect> pfx;
  std::vector<skarda::MdsEventTag> events;
  std::vector<skarda::MdsMorphAnimation> mmStartAni;

  std::vector<uint64_t> defHitEnd;
  std::vector<uint64_t> defParFrame;
  std::vector<uint64_t> defWindow;

  void setupMoveTr();
  void setupEvents(float fpsRate);
};

// A script frame number as a frame index of the sample set. Signed comparisons; first + numFrames
// in 64 bits so that neither wraps.
inline uint64_t frameClamp(int32_t frame, uint32_t first, uint32_t numFrames, uint32_t last) {
  const int64_t f = frame;
  if (f < int64_t(int32_t(first))) return 0;
  if (f >= int64_t(int32_t(first)) + int64_t(numFrames)) return uint64_t(numFrames) - 1;
  if (f > int64_t(int32_t(last))) return uint64_t(int64_t(int32_t(last)) - int64_t(int32_t(first)));
  return uint64_t(f - int64_t(int32_t(first)));
}
