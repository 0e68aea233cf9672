#include "interactive.h"

#include "graphics/mesh/animationsolver.h"

void Interactive::emitSoundEffect(std::string_view name, float range, bool freeSlot) {
  soundRequests.push_back({std::string(name), range, freeSlot});
}

const Animation::Sequence* Interactive::animNpc(const AnimationSolver& solver, Anim a) const {
  for (const auto& n : npcAnimNames)
    if (n.step == a) return solver.solveFrm(n.name);
  return nullptr;
}
