#pragma once

#include "graphics/mesh/pose.h"

#include <game_kit/meshes/posefixture.h>

#include <memory>
#include <string>
#include <vector>

class Npc;
class Skeleton;

namespace game_kit {

// A character model ("HUMANS", the nodes of characterNodes()) with a sequence for every name the
// animation solver gives the movement, the fight, the player's controls and the AI, bare-handed
// and with each weapon, so a test sees what a character plays on its pose instead of asking the
// character what it was told. States ("S_...") loop, 10 frames at 25 fps; transitions and
// landings ("T_...", "S_FALLEN", "S_IGET", ...) play once, 400 ms; attacks are swing()s.
// Runs, swims and dives move forward at `stride`, walks, sneaks and wading at half of it, the
// step back moves backwards at it.
class ActorModel {
 public:
  // cm per millisecond along the model's forward axis.
  static constexpr float stride = 0.3f;

  // The sequences given replace the generated one of the same name, or are added; the names left
  // out are not in the model, so a request for them starts nothing. A sequence's stepX is root
  // motion too (sideways): the generated ones have none, a change wants .stepX = 0.
  explicit ActorModel(const std::vector<AnimSpec>& changes = {},
                      const std::vector<std::string>& leftOut = {});

  const Skeleton* skeleton() const { return model->skeleton(); }
  const PoseModel& poseModel() const { return *model; }
  // The names generated before the changes, for a test that needs a model of its own.
  static std::vector<AnimSpec> sequences();

  // Puts the model on the character.
  void dress(Npc& n) const;

 private:
  std::unique_ptr<PoseModel> model;
};

// What a character plays using an object of that scheme with the states 0 .. states, for an
// ActorModel's changes (plain, and at an attach point of that tag when one is given): from
// standing into each state, each step up and down, and back to standing from the states listed,
// played once, 400 ms; each state loops. An object lets its user leave only where the model can
// stand up.
std::vector<AnimSpec> mobsiAnims(const std::string& scheme, int32_t states, const std::string& tag = "",
                                 const std::vector<int32_t>& leaveFrom = {0});

// The sequence playing on that layer of the character's pose; empty when none.
std::string playing(const Npc& n, uint32_t layer = 1);
// Whether any layer of the character's pose plays that sequence.
bool plays(const Npc& n, const std::string& name);

// Holds the character's pose in that body state alone, through a looping sequence no animation
// request names ("S_HOLD", which the model must have); BS_NONE leaves the pose playing nothing.
void holdBodyState(Npc& n, BodyState bs);

}  // namespace game_kit
