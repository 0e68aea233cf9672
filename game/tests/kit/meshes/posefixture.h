#pragma once

#include "graphics/mesh/animation.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/skeleton.h"

#include <game_kit/memoryvfs.h>
#include <skarda/model_hierarchy.h>
#include <skarda/model_script.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace game_kit {

// One sequence of a test model. Every node slot k of its MAN file stands at
// (stepX * frame, k + yBase + stepY * frame, stepZ * frame) from its parent in the model's axes,
// so a sampled position tells the frame it came from, and a step along y or z is the root motion
// the movement reads.
struct AnimSpec {
  std::string name = {};
  std::string next = {};
  uint32_t layer               = 1;
  uint32_t frames              = 10;
  float fps                    = 25;
  skarda::AnimationFlags flags = skarda::AnimationFlags::NONE;
  float blendIn                = 0;
  float blendOut               = 0;
  bool reverse                 = false;
  int stepX                    = 1;
  int yBase                    = 0;
  int stepY                    = 0;
  int stepZ                    = 0;
  // Nodes the block animates, from node 0; 0 means every node of the model.
  uint32_t nodes = 0;
  // Node index of each slot; empty: slot k animates node k.
  std::vector<uint32_t> nodeIndex = {};
  std::vector<skarda::MdsEventTag> events = {};
  std::vector<skarda::MdsSoundEffect> sfx = {};
  // Particle starts and stops, in any order: the set sorts them by frame.
  std::vector<skarda::MdsParticleEffect> pfx = {};
  std::vector<skarda::MdsParticleEffectStop> pfxStop = {};
};

// A skeleton whose node i has parent parents[i] (-1 for none), each one unit above its parent;
// the node named head is "BIP01 HEAD".
skarda::ModelHierarchy hierarchy(const std::vector<int16_t>& parents, int16_t head = -1);
// An ordered chain of n nodes with node 1 as the head.
skarda::ModelHierarchy chain(size_t n);

// The model script of the sequences, each from frame 0 to its last.
skarda::ModelScript modelScript(const std::vector<AnimSpec>& anims);
// The MAN file of each sequence of the model `name`, by the name the animation set looks it up:
// "NAME-SEQUENCE.MAN".
std::vector<std::pair<std::string, std::vector<std::byte>>> manFiles(const std::vector<AnimSpec>& anims,
                                                                     const skarda::ModelHierarchy& h,
                                                                     const std::string& name);

// A model script of the given sequences with its MAN files served from memory, its animation
// set and a skeleton over it.
class PoseModel {
 public:
  PoseModel(const std::vector<AnimSpec>& anims, const skarda::ModelHierarchy& h, std::string name = "HUM");
  // With MAN files of the caller's own, mounted after the generated ones: a file of the same name
  // replaces the generated one (a test's hostile or hand-made block).
  PoseModel(const std::vector<AnimSpec>& anims, const skarda::ModelHierarchy& h, std::string name,
            const std::vector<std::pair<std::string, std::vector<std::byte>>>& mans);

  const Skeleton* skeleton() const { return sk.get(); }
  const Animation& animation() const { return *set; }
  // Null when the set has no such sequence.
  const Animation::Sequence* seq(const std::string& name) const { return set->sequence(name); }

  // The MAN file of a sequence over that many node slots. Each slot's sample carries the turn its
  // node has in `h` and stands where the AnimSpec puts it in the model's axes (boneturn.h): a
  // sequence moves the bones of a turned model as it moves those of a plain one. Nodes `h` lacks
  // are plain.
  static std::vector<std::byte> man(const AnimSpec& a, uint32_t nodes, const skarda::ModelHierarchy& h = {});

 private:
  MemoryVfs files;
  std::unique_ptr<Animation> set;
  std::unique_ptr<Skeleton> sk;
};

// A tag event at one frame (as the hit-end and combo-window lists take them).
skarda::MdsEventTag eventAt(skarda::MdsEventType type, std::vector<int32_t> frames);

// A pose and its solver on one model's skeleton, started by sequence name.
struct PoseOnModel {
  const PoseModel& model;
  AnimationSolver solver;
  Pose pose;
  explicit PoseOnModel(const PoseModel& m) : model(m) {
    solver.setSkeleton(m.skeleton());
    pose.setSkeleton(m.skeleton());
  }
  bool start(const std::string& name, BodyState bs, uint64_t tick, Pose::StartHint hint = Pose::NoHint) {
    return pose.startAnim(solver, model.seq(name), 0, bs, hint, tick);
  }
  // The sequences of the layers, in layer order.
  std::vector<std::string> playing() const {
    std::vector<std::string> r;
    for (const auto& l : pose.layers()) r.push_back(l.seq->name);
    return r;
  }
};

}  // namespace game_kit
