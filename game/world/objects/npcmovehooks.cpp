// The character's side of a climb: the movement starts it from where the capsule stands.
#include "world/objects/npc.h"

#include "world/objects/interactive.h"
#include "world/world.h"

#include <algorithm>

bool Npc::startClimb(MoveAlgo::JumpStatus jump) {
  if (!physic.isEmpty() && physic.position() != position()) takeMovePosition(physic.position());
  setAnimRotate(0);
  return mvAlgo.startClimb(jump);
}

