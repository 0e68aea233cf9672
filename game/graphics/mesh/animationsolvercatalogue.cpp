/*
 * Turns an intent, the weapon state, the walk bits and the current pose into a sequence name,
 * which solveFrm or solveDead then looks up. Rows for fists, melee and ranged weapons come first,
 * and what they leave open goes on to the general switch. There the walk bits, reduced to one
 * pace, choose among the variants, and some rows try a second name when the first look-up gives
 * null. A null result means that no row applied or that no look-up found a sequence.
 */
#include "graphics/mesh/animationsolver.h"

#include <cstdlib>

namespace {

// The Move and strafe switches name each pace and have no default, so a pace added here would end
// in their closing return of nullptr until it gets its own case.
enum class Pace : uint8_t { Dive, Swim, Sneak, Walk, Water, Run };

// Dive before swim before sneak before walk before water; no bit is running.
Pace paceOf(WalkBit w) {
  // The first matching bit wins and the rest are ignored: WM_Walk together with WM_Water gives
  // Walk, so the water rows need WM_Water without any of the bits tested before it.
  if (w & WM_Dive) return Pace::Dive;
  if (w & WM_Swim) return Pace::Swim;
  if (w & WM_Sneak) return Pace::Sneak;
  if (w & WM_Walk) return Pace::Walk;
  if (w & WM_Water) return Pace::Water;
  return Pace::Run;
}

bool isMelee(WeaponState st) {
  return st == WeaponState::W1H || st == WeaponState::W2H;
}

bool isRanged(WeaponState st) {
  return st == WeaponState::Bow || st == WeaponState::CBow;
}

// The transitions into the wounded state count as well as the state itself, so a death that
// interrupts the transition still takes the wounded rows.
bool isWounded(const Pose& pose) {
  return pose.isInAnim("S_WOUNDED") || pose.isInAnim("T_STAND_2_WOUNDED") || pose.isInAnim("S_WOUNDEDB") ||
         pose.isInAnim("T_STAND_2_WOUNDEDB");
}

}  // namespace

const Animation::Sequence* AnimationSolver::implSolveAnim(Anim a, WeaponState st, WalkBit wlkMode,
                                                          const Pose& pose) const {
  const Pace pace      = paceOf(wlkMode);
  const BodyState body = pose.bodyState();
  auto plain           = [this](std::string_view n) { return solveFrm(n); };
  auto weapon          = [this, st](std::string_view p) { return solveFrm(p, st); };
  // The second look-up is passed as a callable and runs only if the first gave null.
  auto either          = [](const Animation::Sequence* x, auto&& y) { return x != nullptr ? x : y(); };

  // Weapon-specific rows first.
  if (st == WeaponState::Fist) {
    // Both names are fixed, so the fist attack does not go through the weapon pattern.
    if (a == Attack) return plain(pose.isInAnim("S_FISTRUNL") ? "T_FISTATTACKMOVE" : "S_FISTATTACK");
    if (a == AttackBlock) return plain(gameEdition() == 2 ? "T_FISTPARADE_0" : "T_FISTPARADE_O");
  }
  if (isMelee(st)) {
    switch (a) {
      case Attack:
        return weapon(pose.hasState(BS_RUN) ? "T_%sATTACKMOVE" : "S_%sATTACK");
      case AttackL:
        return weapon("T_%sATTACKL");
      case AttackR:
        return weapon("T_%sATTACKR");
      case AttackBlock: {
        if (gameEdition() != 2) return weapon("T_%sPARADE_O");
        // The remainder is 0, 1 or 2, so equal arguments can give different sequences from call to
        // call. A skeleton without the drawn variant, say T_%sPARADE_0_A3, falls back to the first
        // one.
        static constexpr std::string_view parade[] = {"T_%sPARADE_0", "T_%sPARADE_0_A2", "T_%sPARADE_0_A3"};
        const auto* s                              = weapon(parade[std::rand() % 3]);
        return s != nullptr ? s : weapon("T_%sPARADE_0");
      }
      case AttackFinish:
        return weapon("T_%sSFINISH");
      default:
        break;
    }
  }
  if (isRanged(st)) {
    const bool aiming = body == BS_AIMNEAR || body == BS_AIMFAR;
    if (a == AimBow) {
      // Tested before the aim, so a body in BS_HIT gets the reload. A body that is neither hit,
      // aiming nor standing gets null.
      if (body == BS_HIT) return weapon("T_%sRELOAD");
      if (aiming || pose.isStanding()) return weapon("S_%sAIM");
      return nullptr;
    }
    // A shot needs a body that already aims; otherwise the request ends here with null.
    if (a == Attack) return aiming ? weapon("S_%sSHOOT") : nullptr;
  }

  switch (a) {
    case Idle: {
      const Animation::Sequence* s = nullptr;
      switch (pace) {
        case Pace::Dive:
          s = plain("S_DIVE");
          break;
        case Pace::Swim:
          s = plain("S_SWIM");
          break;
        case Pace::Sneak:
          s = weapon("S_%sSNEAK");
          break;
        case Pace::Walk:
          s = weapon("S_%sWALK");
          break;
        // Water and Run both idle in the run stance.
        default:
          s = weapon("S_%sRUN");
          break;
      }
      // Applies to all paces, so a missing S_DIVE or S_SWIM also ends in the walk stance.
      return either(s, [&] { return weapon("S_%sWALK"); });
    }
    case Move:
      switch (pace) {
        case Pace::Dive:
          // Two steps: a body not yet in BS_DIVE gets S_DIVE, and once it is in BS_DIVE the same
          // request gives S_DIVEF.
          return body != BS_DIVE ? plain("S_DIVE") : weapon("S_DIVEF");
        case Pace::Swim:
          return either(weapon("S_SWIMF"), [&] { return weapon("S_%sRUNL"); });
        case Pace::Sneak:
          return either(weapon("S_%sSNEAKL"), [&] { return weapon("S_%sRUNL"); });
        case Pace::Walk:
          return either(weapon("S_%sWALKL"), [&] { return weapon("S_%sRUNL"); });
        case Pace::Water:
          return either(weapon("S_%sWALKWL"), [&] { return weapon("S_%sRUNL"); });
        case Pace::Run:
          return weapon("S_%sRUNL");
      }
      return nullptr;
    case MoveBack:
      switch (pace) {
        case Pace::Dive:
          return either(plain("S_DIVE"), [&] { return weapon("T_%sJUMPB"); });
        case Pace::Swim:
          return either(plain("S_SWIMB"), [&] { return weapon("T_%sJUMPB"); });
        case Pace::Sneak:
          return either(weapon("S_%sSNEAKBL"), [&] { return weapon("T_%sJUMPB"); });
        // Walk, Water and Run share the backward jump; with fists the parade jump is tried before
        // it.
        default:
          if (st == WeaponState::Fist)
            return either(weapon("T_%sPARADEJUMPB"), [&] { return weapon("T_%sJUMPB"); });
          return weapon("T_%sJUMPB");
      }
    case MoveL:
    case MoveR: {
      const bool l = a == MoveL;
      switch (pace) {
        case Pace::Dive:
          return plain("S_DIVE");
        case Pace::Swim:
          return plain("S_SWIM");
        case Pace::Sneak:
          return weapon(l ? "T_%sSNEAKSTRAFEL" : "T_%sSNEAKSTRAFER");
        case Pace::Walk:
        case Pace::Water:
          // Walking and wading share the WALKW strafes, unlike the turns below, which have a name
          // for each.
          return weapon(l ? "T_%sWALKWSTRAFEL" : "T_%sWALKWSTRAFER");
        case Pace::Run:
          return weapon(l ? "T_%sRUNSTRAFEL" : "T_%sRUNSTRAFER");
      }
      return nullptr;
    }
    case RotL:
    case RotR:
    case WhirlL:
    case WhirlR: {
      const bool l     = a == RotL || a == WhirlL;
      const bool whirl = a == WhirlL || a == WhirlR;
      // Dive and swim are settled before the whirl is looked at, so WhirlL under water is the same
      // turn as RotL.
      switch (pace) {
        case Pace::Dive:
          return plain(l ? "T_DIVETURNL" : "T_DIVETURNR");
        case Pace::Swim:
          return plain(l ? "T_SWIMTURNL" : "T_SWIMTURNR");
        default:
          break;
      }
      // The fallback is the run turn whatever the pace, so a sneaking whirl without T_SURPRISE_CCW
      // does not use the sneak turn.
      if (whirl)
        return either(plain(l ? "T_SURPRISE_CCW" : "T_SURPRISE_CW"),
                      [&] { return weapon(l ? "T_%sRUNTURNL" : "T_%sRUNTURNR"); });
      switch (pace) {
        case Pace::Sneak:
          return plain(l ? "T_SNEAKTURNL" : "T_SNEAKTURNR");
        case Pace::Walk:
          return weapon(l ? "T_%sWALKTURNL" : "T_%sWALKTURNR");
        case Pace::Water:
          return weapon(l ? "T_%sWALKWTURNL" : "T_%sWALKWTURNR");
        default:
          return weapon(l ? "T_%sRUNTURNL" : "T_%sRUNTURNR");
      }
    }
    case Fall:
      return plain("S_FALLDN");
    case FallDeep:
      // A body already in BS_FALL or BS_JUMP goes on to S_FALL; from any other state it is
      // S_FALLB.
      return plain(body != BS_FALL && body != BS_JUMP ? "S_FALLB" : "S_FALL");
    case FallDeepA:
      return plain("S_FALL");
    case FallDeepB:
      return plain("S_FALLB");
    case Jump:
      return plain("S_JUMP");
    case JumpUpLow:
      return plain("S_JUMPUPLOW");
    case JumpUpMid:
      return plain("S_JUMPUPMID");
    case JumpUp:
      return plain("S_JUMPUP");
    case JumpHang:
      if (body == BS_JUMP) return either(plain("T_JUMPUP_2_HANG"), [&] { return plain("T_HANG_2_STAND"); });
      return plain("T_HANG_2_STAND");
    case Fallen:
      // The landing keeps the side of the fall: S_FALLB leads to S_FALLENB. Testing the fallen
      // names too keeps a repeated request on the same side.
      if (pose.isInAnim("S_FALL") || pose.isInAnim("S_FALLEN")) return plain("S_FALLEN");
      if (pose.isInAnim("S_FALLB") || pose.isInAnim("S_FALLENB")) return plain("S_FALLENB");
      return plain("S_FALLEN");
    case FallenA:
      return plain("S_FALLEN");
    case FallenB:
      return plain("S_FALLENB");
    case SlideA:
      return plain("S_SLIDE");
    case SlideB:
      return plain("S_SLIDEB");
    case DeadA:
    case DeadB: {
      // Comes before the wounded test, so both sides and a wounded body in deep water end in
      // S_DROWNED.
      if (pace == Pace::Swim || pace == Pace::Dive) return plain("S_DROWNED");
      const bool b = a == DeadB;
      // The requested side's name goes first and the other side's second: DeadB on a wounded body
      // passes T_WOUNDEDB_2_DEADB, then T_WOUNDED_2_DEAD.
      if (isWounded(pose))
        return b ? solveDead("T_WOUNDEDB_2_DEADB", "T_WOUNDED_2_DEAD")
                 : solveDead("T_WOUNDED_2_DEAD", "T_WOUNDEDB_2_DEADB");
      // A pose that plays something gets the T_ names; one without an animation gets the S_ names.
      if (pose.hasAnim()) return b ? solveDead("T_DEADB", "T_DEAD") : solveDead("T_DEAD", "T_DEADB");
      return b ? solveDead("S_DEADB", "S_DEAD") : solveDead("S_DEAD", "S_DEADB");
    }
    case UnconsciousA:
      return plain("T_STAND_2_WOUNDED");
    case UnconsciousB:
      return plain("T_STAND_2_WOUNDEDB");
    case StumbleA:
      return plain("T_STUMBLE");
    case StumbleB:
      return plain("T_STUMBLEB");
    case PointAt:
      return plain("T_POINT");
    case ItmGet:
      return plain("S_IGET");
    case ItmDrop:
      return plain("S_IDROP");
    case MagNoMana:
      return plain("T_CASTFAIL");
    // Also reached by weapon intents that no earlier row took, such as Attack with no weapon drawn
    // or AttackL with fists.
    default:
      return nullptr;
  }
}
