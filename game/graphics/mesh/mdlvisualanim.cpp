/*
 * Turns requests for motion into sequences running on the model's pose. A typical start asks the
 * solver for a sequence, settles the body state that goes with it and hands both to the pose along
 * with the world's tick; the pose may still refuse, which the caller sees as null or false.
 * Stopping a named, walk or item-state animation falls back to idle if the pose is left empty,
 * while stopDlgAnim and interrupt start nothing. updateAnimation then advances effects, solver and
 * pose together from a single reading of the clock.
 */
#include "mdlvisual.h"

#include "graphics/mesh/skeleton.h"
#include "game/gamescript.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <cstdio>
#include <random>

namespace {

Vantor::Vec3 translation(const Vantor::Matrix4x4& m) { return {m.at(3, 0), m.at(3, 1), m.at(3, 2)}; }

}  // namespace

bool MdlVisual::hasAnim(std::string_view name) const { return solver.solveFrm(name) != nullptr; }

bool MdlVisual::hasAnim(AnimationSolver::Anim a, WeaponState st, WalkBit wlk) const {
  return solver.solveAnim(a, st, wlk, *skInst) != nullptr;
}

const Animation::Sequence* MdlVisual::startAnimAndGet(std::string_view name, uint64_t tickCount, bool force) {
  const auto* sq = solver.solveFrm(name);
  if (sq == nullptr) return nullptr;
  // Force is the caller's way to press a start that the pose might turn down under NoHint. With no
  // character at hand, the body state is BS_NONE.
  if (!skInst->startAnim(solver, sq, 0, BS_NONE, force ? Pose::Force : Pose::NoHint, tickCount)) return nullptr;
  return sq;
}

const Animation::Sequence* MdlVisual::startAnimAndGet(Npc& npc, std::string_view name, uint8_t comb, BodyState bs) {
  const auto* sq = solver.solveFrm(name);
  if (sq == nullptr) return nullptr;
  if (!skInst->startAnim(solver, sq, comb, bs, Pose::NoHint, npc.world().tickCount())) return nullptr;
  return sq;
}

namespace {

// The body state that follows from the animation alone; startAnimAndGet may still replace it with
// a diving, swimming or sneaking one.
BodyState bodyStateOf(AnimationSolver::Anim a, WeaponState st, WalkBit wlk) {
  using A = AnimationSolver;
  switch (a) {
    case A::Idle:
    case A::PointAt:
    case A::MagNoMana:
      return BS_STAND;
    case A::Move:
    case A::MoveL:
    case A::MoveR:
      return (wlk & WM_Walk) != 0 ? BS_WALK : BS_RUN;
    case A::MoveBack:
      // Stepping back counts as a parry only with fists or a melee weapon: MoveBack with W1H gives
      // BS_PARADE, with Bow it gives BS_RUN.
      return st == WeaponState::Fist || st == WeaponState::W1H || st == WeaponState::W2H ? BS_PARADE : BS_RUN;
    case A::Fall:
    case A::FallDeep:
    case A::FallDeepA:
    case A::FallDeepB:
      return BS_FALL;
    case A::Jump:
    case A::JumpUp:
      return BS_JUMP;
    case A::JumpUpLow:
    case A::JumpUpMid:
    case A::JumpHang:
      return BS_CLIMB;
    case A::Fallen:
    case A::FallenA:
    case A::FallenB:
      return BS_LIE;
    case A::DeadA:
    case A::DeadB:
      return BS_DEAD;
    case A::UnconsciousA:
    case A::UnconsciousB:
      return BS_UNCONSCIOUS;
    case A::Attack:
    case A::AttackL:
    case A::AttackR:
    case A::AttackFinish:
      return BS_HIT;
    case A::AttackBlock:
      return BS_PARADE;
    case A::StumbleA:
    case A::StumbleB:
      return BS_STUMBLE;
    case A::AimBow:
      return BS_AIMNEAR;
    case A::ItmGet:
      return BS_TAKEITEM;
    case A::ItmDrop:
      return BS_DROPITEM;
    default:
      return BS_NONE;
  }
}

}  // namespace

const Animation::Sequence* MdlVisual::startAnimAndGet(Npc& npc, AnimationSolver::Anim a, uint8_t comb,
                                                      WeaponState st, WalkBit wlk) {
  using A                     = AnimationSolver;
  const Animation::Sequence* sq = nullptr;
  BodyState bs                  = BS_NONE;
  Pose::StartHint hint          = Pose::NoHint;

  // These four depend on the object in use, so the solver is asked with that object instead of
  // fight and walk mode.
  if (a == A::InteractIn || a == A::InteractOut || a == A::InteractToStand || a == A::InteractFromStand) {
    Interactive* inter = npc.currentInteract;
    sq                 = solver.solveAnim(inter, a, *skInst);
    if (sq == nullptr) return nullptr;
    bs = inter->isLadder() ? BS_CLIMB : BS_MOBINTERACT;
  } else {
    // Null is the normal result here, so a caller cannot read it as a failure.
    if (a == A::NoAnim) {
      skInst->stopAllAnim();
      return nullptr;
    }
    sq = solver.solveAnim(a, st, wlk, *skInst);
    if (sq == nullptr) return nullptr;
    bs = bodyStateOf(a, st, wlk);
    // This runs only once a sequence has been found: a skeleton without the death or fall
    // animation keeps what it is playing instead of being left with nothing.
    switch (a) {
      case A::DeadA:
      case A::DeadB:
      case A::UnconsciousA:
      case A::UnconsciousB:
      case A::FallDeepA:
      case A::FallDeepB:
        skInst->stopAllAnim();
        hint = Pose::Force;
        break;
      case A::JumpHang:
        hint = Pose::Force;
        break;
      default:
        break;
    }
    // Water and sneaking override the state chosen above, diving first, then swimming, then
    // sneaking. Move with both WM_Walk and WM_Sneak set starts as BS_WALK and ends as BS_SNEAK,
    // but with a bow or crossbow drawn it stays BS_WALK.
    if ((wlk & WM_Dive) != 0)
      bs = BS_DIVE;
    else if ((wlk & WM_Swim) != 0)
      bs = BS_SWIM;
    else if ((wlk & WM_Sneak) != 0 && st != WeaponState::Bow && st != WeaponState::CBow)
      bs = BS_SNEAK;
  }
  if (!skInst->startAnim(solver, sq, comb, bs, hint, npc.world().tickCount())) return nullptr;
  return sq;
}

const Animation::Sequence* MdlVisual::continueCombo(Npc& npc, AnimationSolver::Anim a, BodyState bs,
                                                    WeaponState st, WalkBit wlk) {
  // Only fists and melee weapons chain blows. If the pose does not continue the combo, the same
  // animation is started afresh with comb 0, and there its body state comes from bodyStateOf and
  // not from bs.
  if (st == WeaponState::Fist || st == WeaponState::W1H || st == WeaponState::W2H) {
    const auto* sq = solver.solveAnim(a, st, wlk, *skInst);
    if (const auto* r = skInst->continueCombo(solver, sq, bs, npc.world().tickCount())) return r;
  }
  return startAnimAndGet(npc, a, 0, st, wlk);
}

bool MdlVisual::startAnim(Npc& npc, WeaponState st) {
  // Already being in the wanted mode counts as success, with no transition played.
  if (st == fgtMode) return true;
  // The low five bits hold the state proper; the mask drops the flag bits above them, which would
  // make the comparison with BS_RUN fail.
  const bool run = (skInst->bodyState() & 0x1F) == BS_RUN;
  const auto* sq = solver.solveAnim(st, fgtMode, run);
  if (sq == nullptr) return false;
  // A running character stays in BS_RUN through the transition, any other is put in BS_STAND.
  return skInst->startAnim(solver, sq, 0, run ? BS_RUN : BS_STAND, Pose::NoHint, npc.world().tickCount());
}

const Animation::Sequence* MdlVisual::startAnimItem(Npc& npc, std::string_view scheme, int state) {
  return skInst->setAnimItem(solver, npc, scheme, state);
}

const Animation::Sequence* MdlVisual::startAnimSpell(Npc& npc, std::string_view scheme, bool invest) {
  const bool run = (skInst->bodyState() & 0x1F) == BS_RUN;
  const auto* sq = solver.solveAnim(scheme, run, invest);
  if (!skInst->startAnim(solver, sq, 0, BS_CASTING, Pose::NoHint, npc.world().tickCount())) return nullptr;
  return sq;
}

// A character that should not gesture also yields true, so false means that a gesture was due and
// the pose did not start it.
bool MdlVisual::startAnimDialog(Npc& npc) {
  // The character's own state: a dead or unconscious one, or one at a usable object, gestures not.
  if ((npc.bodyState() & BS_FLAG_FREEHANDS) == 0 || fgtMode != WeaponState::NoWeapon) return true;
  if (npc.bodyStateMasked() != BS_STAND) return true;
  const int count = gameEdition() == 2 ? 11 : 21;
  // One generator per thread, seeded on first use, so calls from different threads share no state.
  static thread_local std::minstd_rand rnd(std::random_device{}());
  // The remainder runs from 0 to count - 1 and the names count from 1: with 11 gestures a
  // remainder of 4 gives n = 5 and "T_DIALOGGESTURE_05".
  const int n = int(rnd() % uint32_t(count)) + 1;
  char name[32];
  std::snprintf(name, sizeof(name), "T_DIALOGGESTURE_%02d", n);
  const auto* sq = solver.solveFrm(name);
  return skInst->startAnim(solver, sq, 0, BS_STAND, Pose::NoHint, npc.world().tickCount());
}

void MdlVisual::setAnimRotate(Npc& npc, int dir) {
  skInst->setAnimRotate(solver, npc, fgtMode, AnimationSolver::Std, dir);
}

void MdlVisual::setAnimWhirl(Npc& npc, int dir) {
  skInst->setAnimRotate(solver, npc, fgtMode, AnimationSolver::Whirl, dir);
}

// Called after a stop so that the model does not stay without any animation; idle is picked for
// the current fight and walk mode.
void MdlVisual::startIdleWhenEmpty(Npc& npc) {
  if (!skInst->hasAnim()) startAnimAndGet(npc, AnimationSolver::Idle, 0, fgtMode, npc.wlkMode);
}

void MdlVisual::stopAnim(Npc& npc, std::string_view name) {
  skInst->stopAnim(name);
  // Stopping everything takes the model's running effects with it.
  if (name.empty()) effects.clear();
  startIdleWhenEmpty(npc);
}

bool MdlVisual::stopItemStateAnim(Npc& npc) {
  // When the pose reports nothing stopped, idle is not considered either.
  if (!skInst->stopItemStateAnim(solver, npc.world().tickCount())) return false;
  startIdleWhenEmpty(npc);
  return true;
}

void MdlVisual::stopWalkAnim(Npc& npc) {
  skInst->stopWalkAnim();
  startIdleWhenEmpty(npc);
}

void MdlVisual::stopDlgAnim(Npc& npc) {
  // Which gesture was picked is not remembered, so each possible one is stopped. The count has to
  // match the one in startAnimDialog, or the higher numbers would go on playing.
  const int count = gameEdition() == 2 ? 11 : 21;
  for (int i = 1; i <= count; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "T_DIALOGGESTURE_%02d", i);
    skInst->stopAnim(name);
  }
  // Far characters never started speaking on their faces.
  if (npc.aiPolicy <= NpcProcessPolicy::AiNormal) head.view.startMMAnim("VISEME", 1.f, 0);
}

void MdlVisual::interrupt() {
  skInst->interrupt();
  // The carried items go with the interrupted action, and the fresh stateItm has noBone again.
  // Running effect slots are left alone.
  item.clear();
  stateItm = MeshAttach{};
  syncAttaches();
}

bool MdlVisual::updateAnimation(Npc* npc, Interactive* mobsi, World& world, uint64_t dt, bool force) {
  // Read once, so that sounds, particle effects, slot expiry and the pose all work with the same
  // moment.
  const uint64_t now = world.tickCount();
  const auto p       = translation(pos);
  if (npc != nullptr && world.isInSfxRange(p)) skInst->processSfx(*npc, now);
  if (mobsi != nullptr && world.isInSfxRange(p)) skInst->processSfx(*mobsi, now);
  if (world.isInPfxRange(p)) skInst->processPfx(*this, world, now);

  // An expired slot is replaced by the last one, which is then looked at in its place.
  for (size_t i = 0; i < effects.size();) {
    // The end tick itself still belongs to the effect: with timeUntil 500 it ticks at 500 and is
    // removed at 501.
    if (effects[i].timeUntil < now) {
      removeSlot(i);
      continue;
    }
    effects[i].view.tick(dt);
    ++i;
  }

  solver.update(now);
  skInst->setObjectMatrix(pos, false);
  const bool changed = skInst->update(now, force);
  // Only the body mesh gets the new pose here; weapons, head and items stay where they were until
  // syncAttaches runs.
  if (changed) view.setPose(pos, *skInst);
  return changed;
}

// The caller owns barrier and ev and must keep barrier between calls, since this class stores no
// event progress.
bool MdlVisual::processEvents(World& world, uint64_t& barrier, Animation::EvCount& ev) const {
  return skInst->processEvents(barrier, world.tickCount(), ev);
}

void MdlVisual::processLayers(World& world) { skInst->processLayers(solver, world.tickCount()); }
