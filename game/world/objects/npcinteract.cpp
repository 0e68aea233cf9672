/*
 * Attaches the character to a usable object or detaches it, one object at a time, and keeps a
 * put-away torch in step with that.
 */
#include "npc.h"

#include "world/objects/interactive.h"

// Entering and leaving usable objects.

void Npc::attachToPoint(const WayPoint* p) {
  currentFp     = p;
  currentFpLock = FpLock(p);
}

bool Npc::setInteraction(Interactive* id, bool quick) {
  if (currentInteract == id) return true;
  if (currentInteract != nullptr) {
    // Leaving comes first; the new object is attached by a later call.
    return currentInteract->detach(*this, quick);
  }
  if (id == nullptr) return true;
  if (!id->attach(*this)) return false;
  currentInteract = id;
  currentFp       = nullptr;
  // The point and its lock are cleared together, so neither outlives the other.
  currentFpLock   = FpLock();
  if (!quick) {
    visual.stopAnim(*this, "");
    setAnimRotate(0);
  }
  return true;
}

void Npc::quitInteraction() {
  if (currentInteract == nullptr) return;
  if (invTorch) {
    visual.setTorch(true, owner);
    invTorch = false;
  }
  setDirectionY(0);
  currentInteract = nullptr;
}

void Npc::processDefInvTorch() {
  // A torch in use is hidden and the flag set; a set flag shows it again and clears itself.
  if (!invTorch && !isUsingTorch()) return;
  visual.setTorch(invTorch, owner);
  invTorch = !invTorch;
}
