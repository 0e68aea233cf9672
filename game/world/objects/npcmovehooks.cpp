// Least forms of the record, body, AI, perception and weapon members that locomotion calls,
// until their owners land: each does what its owner's rule says for the case movement needs.
#include "world/objects/npc.h"

#include "world/objects/interactive.h"
#include "world/world.h"

#include <algorithm>

void Npc::implFaiWait(uint64_t dt) {
  faiWaitTime = owner.tickCount() + dt;
}

bool Npc::perceptionProcess(Npc& /*other*/, Npc* /*victim*/, float /*quadDist*/, PercType perc) {
  offeredPerceptions.push_back(perc);
  return true;
}

void Npc::dropTorch(bool /*burnout*/) {
  // Without a skeleton no torch item can be placed; the torch still goes out.
  torchInHand = false;
}

bool Npc::startClimb(MoveAlgo::JumpStatus jump) {
  if (!physic.isEmpty() && physic.position() != position()) takeMovePosition(physic.position());
  setAnimRotate(0);
  return mvAlgo.startClimb(jump);
}

void Npc::setDirection(float degrees) {
  angle = degrees;
  physic.setRotation(degrees);
}

void Npc::setDirectionY(float degrees) {
  // Pitch applies only under water or on a ladder.
  const bool onLadder = currentInteract != nullptr && currentInteract->isLadder();
  if (!mvAlgo.isDive() && !onLadder) return;
  angleY = std::clamp(degrees, -90.f, 90.f);
}

const Animation::Sequence* Npc::setAnimAngGet(AnimationSolver::Anim a) {
  animRequests.push_back(a);
  return startSequence ? startSequence(a) : nullptr;
}
