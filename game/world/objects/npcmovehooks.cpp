// Least forms of the record, body, AI, perception and weapon members that locomotion calls,
// until their owners land: each does what its owner's rule says for the case movement needs.
#include "world/objects/npc.h"

#include "world/objects/interactive.h"
#include "world/world.h"

#include <algorithm>

bool Npc::startClimb(MoveAlgo::JumpStatus jump) {
  if (!physic.isEmpty() && physic.position() != position()) takeMovePosition(physic.position());
  setAnimRotate(0);
  return mvAlgo.startClimb(jump);
}

