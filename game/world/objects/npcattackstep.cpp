// The fight step of a character under AI: each tick it carries out the next of the moves the
// fight planner queued against its current target.
#include "npc.h"

#include "game/fightalgo.h"
#include "game/gamescript.h"
#include "physics/dynamicworld.h"
#include "world/objects/item.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

namespace {

using FA = FightAlgo;
using A  = AnimationSolver;

// Whether the static world stands between the two points; a level without physics blocks nothing.
bool staticBlocked(const World& w, const Vantor::Vec3& from, const Vantor::Vec3& to) {
  const DynamicWorld* phys = w.physic();
  return phys != nullptr && phys->ray(from, to).hasCol;
}

}  // namespace

// The running move waits until the animation it started has played.
static void waitForAnimation(Npc& npc) {
  // Call this after the animation has started, since its length is read from the pose. faiWaitTime
  // holds back implAttack and loopNextTime the state loop: at tick 10000 an animation of 800 holds
  // both until 10800.
  npc.faiWaitTime          = npc.world().tickCount() + npc.visual.pose().animationTotalTime();
  npc.aiState.loopNextTime = npc.faiWaitTime;
}

// A ranged or magic attack sidesteps when something else than the target is in the line of fire.
static bool lineOfFireBlocked(Npc& npc, Npc& target, GameScript& script) {
  const Item* weapon = npc.activeWeapon();
  // A spell that shoots nothing needs no clear line, so the ray is skipped.
  if (npc.weaponState() == WeaponState::Mage && (weapon == nullptr || !weapon->isSpellShoot())) return false;
  const DynamicWorld* phys = npc.world().physic();
  if (phys == nullptr) return false;
  const auto hit = phys->rayNpc(npc.visual.mapWeaponBone(), target.centerPosition(), &npc);
  if (hit.npcHit != nullptr) return hit.npcHit != &target && !script.isFriendlyFire(npc, *hit.npcHit);
  return hit.hasCol;
}

// Sidesteps when the line is blocked, otherwise casts or shoots. If the sidestep animation is
// refused, the attack is tried all the same. The move leaves the queue only when something has
// started.
static bool rangedAttack(Npc& npc, Npc& target, GameScript& script, uint64_t dt) {
  if (lineOfFireBlocked(npc, target, script)) {
    const AnimationSolver::Anim side = script.rand(2) != 0 ? AnimationSolver::MoveR : AnimationSolver::MoveL;
    if (npc.setAnimAngGet(side) != nullptr) {
      npc.setAnimRotate(0);
      waitForAnimation(npc);
      npc.fghAlgo.consumeAction();
      return true;
    }
  }
  if (npc.weaponState() == WeaponState::Mage) {
    if (npc.beginCastSpell() == Npc::BC_No) return false;
    npc.fghAlgo.consumeAction();
    return true;
  }
  if (npc.shootBow(nullptr)) {
    npc.fghAlgo.consumeAction();
    return true;
  }
  // The shot was not ready: turn first, and aim once no turn is reported. The move stays queued,
  // so the next tick tries the shot again.
  if (!npc.implTurnToFai(target, dt)) npc.aimBow();
  return true;
}

static bool meleeAttack(Npc& npc, Npc& target, FA::Action move, BodyState bs, uint64_t dt) {
  // A blow through a wall is pointless, so the move is dropped and the planner can go on to
  // another.
  if (staticBlocked(npc.world(), npc.collosionCenter(), target.collosionCenter())) {
    npc.fghAlgo.consumeAction();
    return true;
  }
  A::Anim anim = A::Attack;
  // Fists have just the plain attack here; the side swings need a weapon in hand.
  if (npc.weaponState() != WeaponState::Fist) {
    if (move == FA::MV_ATTACKL) anim = A::AttackL;
    if (move == FA::MV_ATTACKR) anim = A::AttackR;
  }
  if (!npc.doAttack(anim, BS_HIT)) {
    // On land a refused attack is kept and tried again after turning. In water doAttack refuses
    // every time, so the move is dropped below instead of blocking the queue.
    if (!npc.isSwim() && !npc.isDive()) {
      npc.implTurnToFai(target, dt);
      return true;
    }
  } else {
    // Both clocks run one tick past the attack: at tick 5000 an attack of 600 gives 5601. bs is
    // the body state from before the attack, so a blow out of a run also holds the AI actions for
    // those 601.
    const uint64_t until     = npc.world().tickCount() + npc.visual.pose().atkTotalTime() + 1;
    npc.faiWaitTime          = until;
    npc.aiState.loopNextTime = until;
    if (bs == BS_RUN) npc.implAniWait(until - npc.world().tickCount());
  }
  npc.fghAlgo.consumeAction();
  return true;
}

static bool attackMove(Npc& npc, Npc& target, FA::Action move, BodyState bs, uint64_t dt) {
  // The script is not tested here: implAttack has returned already if there is none. approachMove
  // relies on the same check.
  GameScript& script = *npc.world().script();
  if (!FA::isInFocusAngle(npc, target, 5)) {
    npc.implTurnToFai(target, dt);
    npc.mvAlgo.tick(dt, MoveAlgo::FaiMove);
    return true;
  }
  // Side swings out of weapon range are dropped unless the character is running; the plain attack
  // goes ahead at any range.
  if ((move == FA::MV_ATTACKL || move == FA::MV_ATTACKR) && npc.bodyStateMasked() != BS_RUN &&
      !FA::isInWRange(npc, target, script)) {
    npc.fghAlgo.consumeAction();
    return true;
  }
  switch (npc.weaponState()) {
    case WeaponState::Bow:
    case WeaponState::CBow:
    case WeaponState::Mage:
      return rangedAttack(npc, target, script, dt);
    case WeaponState::Fist:
    case WeaponState::W1H:
    case WeaponState::W2H:
      return meleeAttack(npc, target, move, bs, dt);
    case WeaponState::NoWeapon:
      break;
  }
  npc.fghAlgo.consumeAction();
  return true;
}

static bool jumpBackMove(Npc& npc, Npc& target, bool close) {
  if (npc.isSwim()) {
    npc.fghAlgo.consumeAction();
    return true;
  }
  if (npc.bodyStateMasked() == BS_PARADE) {
    npc.fghAlgo.consumeAction();
    return true;
  }
  // When neither facing nor close, stepping back is dropped, and the state loop is made due at
  // once instead of waiting out its old time.
  if (!FA::isInFocusAngle(npc, target) && !close) {
    npc.fghAlgo.consumeAction();
    npc.aiState.loopNextTime = npc.world().tickCount();
    return true;
  }
  if (npc.setAnimAngGet(A::MoveBack) == nullptr) return true;
  waitForAnimation(npc);
  npc.fghAlgo.consumeAction();
  return true;
}

// The detour around a wall between the two: the way point nearest to the target that the target
// sees within its senses. True when the character now walks that way.
static bool detourToTarget(Npc& npc, Npc& target, bool& sameEnd) {
  sameEnd          = false;
  const World& w   = npc.world();
  const float tr   = target.sensesRangeOf();
  const auto seen  = target.centerPosition();
  const auto* wp   = w.findWayPoint(target.position(), [&](const WayPoint& p) {
    return (p.position() - seen).quadLength() < tr * tr && target.canRayHitPoint(p.position(), true);
  });
  if (wp == nullptr) return false;
  // The path already leads to this point. It is kept, because building it anew every tick would
  // start the detour over.
  if (npc.wayPath.last() == wp) {
    sameEnd = true;
    return false;
  }
  npc.wayPath = w.wayTo(npc, *wp);
  // The first point is left in the path, since setGoToLadder compares go2 with the path's front.
  if (const WayPoint* first = npc.wayPath.first()) npc.go2.set(first, Npc::GT_Way);
  return true;
}

static bool approachMove(Npc& npc, Npc& target, uint64_t dt) {
  GameScript& script = *npc.world().script();
  if (target.isDown()) {
    if (npc.setAnimAngGet(A::Idle) != nullptr) npc.fghAlgo.consumeAction();
    return true;
  }
  // Both ranges and the body state are noted before moving, so the end of the method can tell
  // whether this tick changed anything.
  const bool gRange  = FA::isInGRange(npc, target, script);
  const bool wRange  = FA::isInWRange(npc, target, script);
  const BodyState bs = npc.bodyStateMasked();
  const float sense  = npc.sensesRangeOf();
  // A detour is looked for only outside the wider range, within the senses and with a wall
  // between. It then answers false, leaving the way-point goal in go2 in place.
  if (!gRange && npc.qDistTo(target) < sense * sense &&
      staticBlocked(npc.world(), npc.collosionCenter(), target.collosionCenter())) {
    bool sameEnd = false;
    if (detourToTarget(npc, target, sameEnd) || sameEnd) return false;
  }

  if (wRange) {
    npc.stopWalkAnimation();
    npc.implTurnToFai(target, dt);
  } else {
    if (npc.mvAlgo.checkLastBounce() && npc.implTurnToFai(target, dt)) return true;
    npc.setAnimAngGet(A::Move);
    // The enemy is the goal for this one movement tick. Clearing it afterwards keeps implGoTo from
    // carrying on the chase, and clearing the path drops an earlier detour.
    npc.go2.set(&target, Npc::GT_Enemy);
    npc.mvAlgo.tick(dt, MoveAlgo::FaiMove);
    npc.go2.clear();
    npc.wayPath.clear();
  }

  const bool gNow = FA::isInGRange(npc, target, script);
  const bool wNow = FA::isInWRange(npc, target, script);
  // The approach ends when the target is in focus and something was gained: weapon range is
  // reached, the wider range was entered or left, or the body state changed. Otherwise the move
  // stays queued.
  if (FA::isInFocusAngle(npc, target, 5) && (gNow != gRange || wNow || npc.bodyStateMasked() != bs)) {
    npc.setAnimRotate(0);
    npc.fghAlgo.consumeAction();
    npc.aiState.loopNextTime = npc.world().tickCount();
  }
  npc.implAiTick(dt);
  return true;
}

// True means the fight has used this tick, false that it has nothing to do or could not act. A
// move stays current until consumeAction is called, so branches that return without it try the
// same move again.
bool Npc::implAttack(uint64_t dt) {
  GameScript* script = owner.script();
  if (currentTarget == nullptr || isPlayer() || isTalk() || script == nullptr) return false;
  Npc& target = *currentTarget;
  if (target.isDown()) {
    fghAlgo.onClearTarget();
    return false;
  }
  // Queued AI actions go first; the fight waits until they are done.
  if (!isAiQueueEmpty()) return false;

  const WeaponState ws = weaponState();
  const BodyState bs   = bodyStateMasked();
  if (bs == BS_HIT) {
    // During a melee swing the character just keeps turning to the target, and no new move is
    // taken.
    if (ws == WeaponState::Fist || ws == WeaponState::W1H || ws == WeaponState::W2H) {
      implTurnToFai(target, dt);
      mvAlgo.tick(dt, MoveAlgo::FaiMove);
      return true;
    }
    if (!fghAlgo.hasInstructions()) return false;
  } else {
    if (!fghAlgo.hasInstructions()) return false;
    if (bs == BS_FALL || bs == BS_STUMBLE) {
      mvAlgo.tick(dt, MoveAlgo::FaiMove);
      return true;
    }
    if (bs == BS_LIE) {
      setAnim(A::Idle);
      mvAlgo.tick(dt, MoveAlgo::FaiMove);
      return true;
    }
  }

  if (mvAlgo.isInAir()) {
    mvAlgo.tick(dt, MoveAlgo::FaiMove);
    return true;
  }
  const uint64_t now = owner.tickCount();
  // The comparison includes the end itself: with a wait until 10800 the next move starts at 10801.
  // Turning and movement go on meanwhile.
  if (faiWaitTime >= now || waitTime >= now) {
    implTurnToFai(target, dt);
    mvAlgo.tick(dt, MoveAlgo::FaiMove);
    return true;
  }

  const FA::Action move = fghAlgo.nextFromQueue(*this, target, *script);
  const bool close      = FA::isInCloseupRange(*this, target, *script) && FA::isInFocusAngle(*this, target);
  // The weapon is drawn first and the move is not consumed, so it is still there once the
  // character is armed.
  if (ws == WeaponState::NoWeapon && isAiQueueEmpty() && canSwitchWeapon()) {
    drawWeaponMelee();
    return true;
  }

  switch (move) {
    case FA::MV_ATTACK:
    case FA::MV_ATTACKL:
    case FA::MV_ATTACKR:
      return attackMove(*this, target, move, bs, dt);
    case FA::MV_STRAFEL:
    case FA::MV_STRAFER: {
      const A::Anim side = move == FA::MV_STRAFEL ? A::MoveL : A::MoveR;
      if (setAnimAngGet(side) != nullptr) {
        setAnimRotate(0);
        waitForAnimation(*this);
      } else if (hasAnim(side)) {
        return true;
      } else {
        setAnimRotate(0);
      }
      fghAlgo.consumeAction();
      return true;
    }
    case FA::MV_BLOCK:
      // A block that can't face the target, or with a bow or magic in hand, is dropped; a melee
      // block stays queued until its animation starts.
      if (!FA::isInFocusAngle(*this, target)) {
        fghAlgo.consumeAction();
        return true;
      }
      if (ws == WeaponState::Fist) {
        setAnimRotate(0);
        if (setAnimAngGet(A::AttackBlock) != nullptr) fghAlgo.consumeAction();
      } else if (ws == WeaponState::W1H || ws == WeaponState::W2H) {
        if (blockSword()) fghAlgo.consumeAction();
      } else {
        fghAlgo.consumeAction();
      }
      return true;
    case FA::MV_TURN2HIT:
      if (&target != this && implTurnTo(target, dt)) return true;
      fghAlgo.consumeAction();
      return true;
    case FA::MV_STRAFE_E:
      if (setAnimAngGet(A::Idle) == nullptr) return false;
      fghAlgo.consumeAction();
      return true;
    case FA::MV_WAIT:
    case FA::MV_TURN:
      // Too close to stand and wait, the character backs off instead. Otherwise MV_TURN is handled
      // as an approach and MV_WAIT pauses for 200.
      if (close) return jumpBackMove(*this, target, close);
      if (move == FA::MV_TURN) return approachMove(*this, target, dt);
      implFaiWait(200);
      fghAlgo.consumeAction();
      stopWalkAnimation();
      return true;
    case FA::MV_JUMPBACK:
      return jumpBackMove(*this, target, close);
    case FA::MV_MOVE:
      return approachMove(*this, target, dt);
    case FA::MV_WAITLONG:
      implFaiWait(300);
      fghAlgo.consumeAction();
      stopWalkAnimation();
      return true;
    case FA::MV_NULL:
      fghAlgo.consumeAction();
      stopWalkAnimation();
      return true;
    case FA::MV_MOVEG:
    case FA::MV_TURNG:
      return true;
  }
  return true;
}
