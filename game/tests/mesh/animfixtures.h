#pragma once

#include "graphics/mesh/animation.h"

#include <skarda_kit/anim_man_builder.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace animfix {

// A MAN file of `frames` frames over `nodes` node slots (slot k animates node firstNode + k).
// The root slot stands at x = stepX * frame, every other slot at the origin; positions are exact.
inline std::vector<std::byte> man(const std::string& name, uint32_t frames, float fps = 10.f,
                                  uint32_t nodes = 2, int stepX = 1, uint32_t firstNode = 0,
                                  uint32_t layer = 1) {
  skarda_kit::ManHeader h;
  h.name            = name;
  h.layer           = layer;
  h.frame_count     = frames;
  h.node_count      = nodes;
  h.fps             = fps;
  h.position_min    = 0;
  h.position_scalar = 1;
  std::vector<uint32_t> index(nodes);
  for (uint32_t k = 0; k < nodes; ++k) index[k] = firstNode + k;
  std::vector<skarda_kit::PackedSample> samples;
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t k = 0; k < nodes; ++k)
      samples.push_back(skarda_kit::pack_exact(k == 0 ? stepX * int(f) : 0, 0, 0));
  return skarda_kit::man_file(h, index, samples);
}

inline skarda::MdsEventTag tag(skarda::MdsEventType type, int32_t frame, std::vector<int32_t> frames = {}) {
  skarda::MdsEventTag e;
  e.type   = type;
  e.frame  = frame;
  e.frames = std::move(frames);
  return e;
}

// A sequence over a fresh block of `frames` frames at `fps`, first frame 0 and last frame
// frames - 1, as the set leaves it.
inline Animation::Sequence sequence(uint32_t frames, float fps,
                                    Animation::AnimClass cls = Animation::Transition) {
  Animation::Sequence s;
  s.animCls          = cls;
  s.data             = std::make_shared<Animation::AnimData>();
  s.data->numFrames  = frames;
  s.data->fpsRate    = fps;
  s.data->firstFrame = 0;
  s.data->lastFrame  = frames == 0 ? 0 : frames - 1;
  return s;
}

}  // namespace animfix
