// The character's moves through the physics world and its choice of jump.
#include "world/objects/npc.h"

#include "game/gamescript.h"
#include "physics/dynamicworld.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>

#include <algorithm>
#include <cmath>

namespace {

using Vec3 = Vantor::Vec3;

}  // namespace

bool Npc::tryMove(const Vec3& dp) {
  DynamicWorld::CollisionTest out;
  return tryMove(dp, out);
}

bool Npc::tryMove(const Vec3& dp, DynamicWorld::CollisionTest& out) {
  return tryTranslate(position() + dp, out);
}

bool Npc::tryTranslate(const Vec3& to) {
  DynamicWorld::CollisionTest out;
  return tryTranslate(to, out);
}

bool Npc::tryTranslate(const Vec3& to, DynamicWorld::CollisionTest& out) {
  // A level without a physics world has nothing to collide with.
  if (physic.isEmpty() && owner.physic() == nullptr) {
    takeMovePosition(to);
    return true;
  }
  switch (physic.tryMove(to, out)) {
    case DynamicWorld::MC_Fail:
      return false;
    case DynamicWorld::MC_OK:
    case DynamicWorld::MC_Skip:
      takeMovePosition(to);
      return true;
    // A partial move also returns true, with the character at out.partial and not at the requested
    // point, so callers must not take success for arrival.
    case DynamicWorld::MC_Partial:
      takeMovePosition(out.partial);
      return true;
  }
  return false;
}

bool Npc::testMove(const Vec3& pos) {
  // Without a capsule a spot counts as free only if the world has no physics either.
  if (physic.isEmpty()) return owner.physic() == nullptr;
  DynamicWorld::CollisionTest out;
  return physic.testMove(pos, out);
}

void Npc::startDive() {
  mvAlgo.startDive();
}

MoveAlgo::JumpStatus Npc::tryJump() {
  using A = AnimationSolver::Anim;
  if (mvAlgo.isSlide() || mvAlgo.isSwim() || mvAlgo.isDive()) return {A::Idle, 0, false};

  static const skarda::IGuildValues none;
  const GameScript* script      = owner.script();
  const skarda::IGuildValues& g = script != nullptr ? script->guildVal() : none;
  // The unsigned cast turns a negative guild into a huge number, so it lands on the last table
  // entry like one that is too large.
  const size_t gi               = std::min<size_t>(uint32_t(guild()), skarda::IGuildValues::count - 1);
  const float jumpUp            = float(g.jumpup_height[gi]);
  const float jumpLow           = float(g.jumplow_height[gi]);
  const float jumpMid           = float(g.jumpmid_height[gi]);

  const float h     = rotationRad();
  const Vec3 d      = Vec3{std::cos(h), 0, std::sin(h)} * MoveAlgo::climbMove;
  const Vec3 p      = physic.isEmpty() ? position() : physic.position();
  const float y     = position().y;
  const bool rising = mvAlgo.isJumpUp();

  // A free step ahead needs no climb. While already rising this shortcut is skipped, so the ledge
  // is still looked for.
  if (!rising && testMove(p + d)) return {A::Jump, 0, true};

  const DynamicWorld* phys = owner.physic();
  if (phys == nullptr) return {A::Jump, 0, true};
  // The ray starts above the spot one step ahead, at the highest reach considered. With the feet
  // at 100 and ground found at 220, dy is 120.
  const auto ray = phys->landRay(p + d + Vec3{0, jumpLow + jumpUp, 0});
  const float m  = ray.v.y;
  const float dy = m - y;
  if (!(dy > 0)) return {A::JumpUp, y + jumpUp, true};

  const Vec3 top{p.x, m, p.z};
  const Vec3 ahead = top + d;
  DynamicWorld::CollisionTest out;
  // Both legs of the climb are tested with the capsule: the step onto the ledge, then the way up
  // above the character.
  if (!physic.testMove(ahead, top, out)) return {A::JumpUp, y + jumpUp, true};
  if (!physic.testMove(top, p, out)) return {A::JumpUp, 0, true};
  if (dy >= jumpUp || dy >= jumpMid) return {A::JumpUp, y + jumpUp, false};
  if (mvAlgo.testSlide(ahead, out)) return {A::Jump, 0, true};
  if (rising) {
    // The hang is offered once the ledge is within root height plus jumpLow of the feet; until
    // then Idle lets the rise go on.
    if (dy <= visual.pose().rootHeight() + jumpLow) return {A::JumpHang, m, false};
    return {A::Idle, 0, true};
  }
  if (dy <= jumpLow) return {A::JumpUpLow, m, false};
  // Here dy lies above jumpLow and below both jumpMid and jumpUp, because the earlier returns took
  // the rest.
  return {A::JumpUpMid, m, false};
}
