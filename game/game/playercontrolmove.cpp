// The frame tick: the free camera, and the player's weapon requests, attacks, casting, turning,
// locomotion, jumps and run lean.
#include "playercontrol.h"

#include "camera.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "ui/dialogmenu.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/guild_values.h>

#include <algorithm>
#include <cmath>

namespace {

using Anim = AnimationSolver::Anim;

bool isRanged(WeaponState ws) { return ws == WeaponState::Bow || ws == WeaponState::CBow; }

bool isRunning(const Npc& pl) { return pl.hasState(BS_RUN) || pl.bodyStateMasked() == BS_RUN; }

bool isStanding(const Npc& pl) { return pl.isStanding() || pl.bodyStateMasked() == BS_STAND; }

// Falling, sliding and jumping count alike: in these states implMove follows the heading but
// starts no new action.
bool isInAirState(const Npc& pl) {
  const MoveAlgo& mv = pl.mvAlgo;
  return mv.isFalling() || mv.isSlide() || mv.isInAir() || mv.isJumpUp() || mv.isJump();
}

// The difference of two headings in -180..180.
float angleDiff(float a, float b) {
  // The remainder lies between -360 and 360, so a single correction is enough. Headings 350 and 10
  // give 340, which becomes -20.
  float d = std::fmod(a - b, 360.f);
  if (d > 180.f) d -= 360.f;
  if (d < -180.f) d += 360.f;
  return d;
}

}  // namespace

// Runs one frame of control. A cutscene lock clears the input before anything reads it, and a free
// camera takes the whole frame, so the player does not walk along with it. False is returned only
// when there is no world.
bool PlayerControl::tickMove(uint64_t dt) {
  World* w = world();
  if (w == nullptr) return false;
  if (w->isCutsceneLock()) clearInput();
  if (tickCameraMove(dt)) return true;

  if (Morrak::isDevModeEnabled()) {
    if (ctrl[KeyCodec::K_F8]) devF8(dt);
    if (ctrl[KeyCodec::K_K]) devK(dt);
  }
  // tickFocus reads this to decide whether the current focus is handed to its next search.
  cacheFocus = ctrl[KeyCodec::ActionGeneric];
  if (Camera* c = camera()) c->setLookBack(ctrl[KeyCodec::LookBack]);
  if (Npc* pl = w->player()) {
    implMove(dt);
    moveRunAngle(*pl, dt);
  }
  rotMouseY = 0;
  return true;
}

// Takes the frame when the camera is free or there is no player, even if no camera exists.
// Sideways mouse travel is dropped so that it does not turn the player later.
bool PlayerControl::tickCameraMove(uint64_t dt) {
  Camera* c = camera();
  if (player() != nullptr && (c == nullptr || !c->isFree())) return false;
  rotMouse = 0;
  if (c == nullptr) return true;

  const bool jump  = ctrl[KeyCodec::Jump];
  const bool turnR = movement.turnRightLeft.main[0] || movement.turnRightLeft.main[1];
  const bool turnL = movement.turnRightLeft.reverse[0] || movement.turnRightLeft.reverse[1];
  // Holding jump changes the turn keys into sideways movement. Left is tested first and wins if
  // both sides are held.
  const bool left  = (movement.strafeRightLeft.reverse[0] || movement.strafeRightLeft.reverse[1]) || (turnL && jump);
  const bool right = (movement.strafeRightLeft.main[0] || movement.strafeRightLeft.main[1]) || (turnR && jump);
  if (left)
    c->moveLeft(dt);
  else if (right)
    c->moveRight(dt);
  else if (turnR)
    c->rotateRight(dt);
  else if (turnL)
    c->rotateLeft(dt);

  if (forwardHeld() && !backHeld())
    c->moveForward(dt);
  else if (backHeld() && !forwardHeld())
    c->moveBack(dt);
  return true;
}

// Brings the shown lean towards runAngleDest by at most 35 a second, which is 0.56 for a 16
// millisecond frame. Once the lean is zero and the goal is within 0.01 of it, nothing more is set.
void PlayerControl::moveRunAngle(Npc& pl, uint64_t dt) {
  if (pl.runAng == 0.f && std::abs(runAngleDest) <= 0.01f) return;
  const float step = 35.f * float(dt) / 1000.f;
  const float d    = std::clamp(runAngleDest - pl.runAng, -step, step);
  pl.setRunAngle(pl.runAng + d);
}

// A chain of early exits: each condition that owns the player ends the frame before keys can move
// them. The player is dereferenced unchecked, so the caller must have made sure there is one, as
// tickMove does.
void PlayerControl::implMove(uint64_t dt) {
  Npc& pl              = *player();
  const WeaponState ws = pl.weaponState();
  const BodyState bs   = pl.bodyStateMasked();

  if (pl.isDown() || bs == BS_UNCONSCIOUS || bs == BS_DEAD) return;
  if (!pl.isAiQueueEmpty()) {
    // With a zero goal the lean eases out, since moveRunAngle still runs after this return.
    runAngleDest = 0;
    return;
  }
  if (pl.currentInteract != nullptr) {
    runAngleDest = 0;
    implMoveMobsi(pl);
    return;
  }
  // Weapon requests come before the script state and dialogue test, so a weapon can still be put
  // away while those block movement.
  if (implMoveWeapons(pl)) return;
  // The empty function stands for no state: only a player outside every script state moves.
  if (pl.aiState.funcIni.isValid() || (dlg != nullptr && dlg->isActive())) {
    runAngleDest = 0;
    return;
  }

  float rot        = pl.rotation();
  float rotY       = pl.rotationY();
  // The turn rate is 180 degrees a second with a weapon out and 90 without: 2.88 or 1.44 degrees
  // in a 16 millisecond frame.
  const float step = float(dt) / 1000.f * (ws != WeaponState::NoWeapon ? 180.f : 90.f);
  int rotation     = 0;
  // The held action key locks the heading against keys and mouse. The mouse travel is thrown away
  // in that case, or it would pile up and swing the player round on release.
  if (pl.isRotationAllowed() && !ctrl[KeyCodec::ActionGeneric]) {
    const bool turnR = movement.turnRightLeft.main[0] || movement.turnRightLeft.main[1];
    const bool turnL = movement.turnRightLeft.reverse[0] || movement.turnRightLeft.reverse[1];
    if (turnR && !turnL) {
      rot -= step;
      // The animation sign runs opposite to the angle: a right turn lowers rot but gives 1.
      rotation = 1;
    } else if (turnL && !turnR) {
      rot += step;
      rotation = -1;
    } else {
      // The mouse turns the player only when neither turn key is held, or both are.
      rot += rotMouse;
      if (rotMouse > 0) rotation = -1;
      if (rotMouse < 0) rotation = 1;
    }
    rotMouse = 0;
    rotY += rotMouseY;
  } else {
    rotMouse  = 0;
    rotMouseY = 0;
  }
  pl.setDirectionY(rotY);

  if (isInAirState(pl)) {
    pl.setDirection(rot);
    return;
  }

  // A spell being invested keeps the frame until ActForward is dropped or, outside the second
  // edition, mana runs out. Then it is ended once, and movement resumes on the next frame.
  if (casting) {
    const bool mana = isSecondEdition() || pl.attribute(ATR_MANA) > 0;
    if (!(actrl[ActForward] && mana)) {
      casting = false;
      pl.endCastSpell(true);
    }
    return;
  }

  if (ctrl[KeyCodec::K_ENTER]) {
    pl.transformBack();
    ctrl[KeyCodec::K_ENTER] = false;
  }

  // rot goes in by reference: combat may turn the player to the target, and locomotion must
  // continue from that heading.
  if (implMoveCombat(pl, rot, dt)) return;
  implMoveLocomotion(pl, rot, rotation, dt);
}

// Carries out the requests weaponKey stored. A request stays set while its draw or close reports
// failure, so it is tried again next frame. True ends the frame; putting away is handled before
// any drawing.
bool PlayerControl::implMoveWeapons(Npc& pl) {
  if (!pl.canSwitchWeapon()) return false;
  if (wctrl[WeaponClose]) {
    const bool done    = pl.closeWeapon(false);
    // For a monster the request is dropped even if closing failed, so it is not repeated.
    wctrl[WeaponClose] = !done && !pl.isMonster();
    return true;
  }
  if (wctrl[WeaponMele]) {
    const bool done   = pl.drawWeaponMelee();
    wctrlLast         = WeaponMele;
    wctrl[WeaponMele] = !done;
    if (done) return true;
  }
  if (wctrl[WeaponBow]) {
    if (pl.currentRangedWeapon() == nullptr) {
      // The weapon may be gone since the key was pressed; the request has to go too, or it would
      // come up on each frame.
      wctrl[WeaponBow] = false;
      return true;
    }
    const bool done  = pl.drawWeaponBow();
    wctrlLast        = WeaponBow;
    wctrl[WeaponBow] = !done;
    if (done) return true;
  }
  // Spells differ from the weapons above: after a draw the loop goes on and the function returns
  // false, so the player can move in the same frame.
  for (uint8_t i = Weapon3; i <= Weapon10; ++i) {
    if (!wctrl[i]) continue;
    const Item* it = pl.invent.numberedSlot(size_t(i - Weapon3));
    if (it == nullptr) {
      wctrl[i] = false;
      return true;
    }
    const bool done = pl.drawMage(i);
    wctrlLast       = WeaponAction(i);
    wctrl[i]        = !done;
    if (done) {
      if (Morrak* game = Morrak::inst()) game->onPrint(it->description());
    }
  }
  return false;
}

// Serves the requests in actrl for the weapon in hand. True means the frame is spent on combat;
// false lets locomotion run with the heading in rot.
bool PlayerControl::implMoveCombat(Npc& pl, float& rot, uint64_t dt) {
  const WeaponState ws = pl.weaponState();
  auto turnToTarget    = [&]() {
    if (Npc* tg = pl.target()) {
      const Vantor::Vec3 d = tg->centerPosition() - pl.centerPosition();
      pl.turnTo(d.x, d.z, false, dt);
    } else if (Interactive* obj = currentFocus.interactive) {
      const Vantor::Vec3 d = obj->position() - pl.position();
      pl.turnTo(d.x, d.z, false, dt);
    }
    // Read back after turning, because locomotion later applies rot and would otherwise undo the
    // turn.
    rot = pl.rotation();
  };
  auto moveFocusRequests = [&]() {
    if (actrl[ActLeft]) moveFocus(ActLeft);
    if (actrl[ActRight]) moveFocus(ActRight);
    // Side requests are used up at once, so one press moves the focus by one character.
    actrl[ActLeft]  = false;
    actrl[ActRight] = false;
  };

  bool attack = false;
  if (isRanged(ws)) {
    // With ammunition and the action key down, the player keeps turning and aiming, and the frame
    // ends there until ActForward asks for the shot.
    if (pl.hasAmmunition() && (actrl[ActGeneric] || actrl[ActForward])) {
      turnToTarget();
      pl.aimBow();
      moveFocusRequests();
      if (!actrl[ActForward]) return true;
    }
    if (actrl[ActForward]) {
      // Forward serves as the trigger here, so it stays held as movement only if ActMove was
      // raised.
      ctrl[KeyCodec::Forward] = actrl[ActMove];
      actrl[ActMove]          = false;
      if (q2Ctrl) {
        pl.shootBow(currentFocus.interactive);
        return true;
      }
      attack = true;
    } else {
      attack = actrl[ActMove];
    }
  } else if (ws == WeaponState::Mage) {
    const bool engaged = actrl[ActGeneric] || actrl[ActForward] || ctrl[KeyCodec::ActionGeneric];
    if (engaged) {
      turnToTarget();
      moveFocusRequests();
      if (!actrl[ActForward]) {
        pl.setAnim(Anim::Idle);
        return true;
      }
    }
    if (engaged || actrl[ActMove]) {
      ctrl[KeyCodec::Forward]      = actrl[ActMove];
      actrl[ActMove]               = false;
      const Npc::BeginCastResult r = pl.beginCastSpell();
      casting                      = r == Npc::BC_Invest;
      // For BC_Invest the request must stay, as the casting branch in implMove goes on only while
      // ActForward is set. After another result it is cleared, so the held key does not begin a
      // second spell.
      if (r != Npc::BC_Invest) actrl[ActForward] = false;
      return true;
    }
  } else {
    attack = actrl[ActForward] || actrl[ActMove];
  }

  if (attack) {
    // Remembered before the flags are cleared. An attack not made on the move also resets the
    // forward axis, so the key that triggered it does not make the player walk as well.
    const bool wasMove      = actrl[ActMove];
    ctrl[KeyCodec::Forward] = wasMove;
    actrl[ActForward]       = false;
    actrl[ActMove]          = false;
    if (!wasMove) movement.forwardBackward.reset();
    if (ws == WeaponState::W1H || ws == WeaponState::W2H) {
      pl.swingSword();
      return true;
    }
    if (ws == WeaponState::Fist) {
      pl.fistShoot();
      return true;
    }
    if (isRanged(ws)) {
      pl.shootBow(currentFocus.interactive);
      return true;
    }
    actrl[ActKill] = false;
  } else {
    // Tested again because the target may have changed since the key press. The request is dropped
    // either way, so a missed chance does not fire later.
    if (actrl[ActKill] && (ws == WeaponState::W1H || ws == WeaponState::W2H)) {
      Npc* tg = pl.target();
      if (tg != nullptr && pl.canFinish(*tg)) pl.finishingMove();
    }
    actrl[ActKill] = false;
  }

  if (actrl[ActLeft] || actrl[ActRight] || actrl[ActBack]) {
    if (ws == WeaponState::Fist) {
      if (actrl[ActBack]) pl.blockFist();
      return true;
    }
    if (ws == WeaponState::W1H || ws == WeaponState::W2H) {
      // The sideways axis is reset only if the swing began; otherwise the held key still means a
      // sidestep. ActBack is not cleared below, so the parade is renewed each frame until a key
      // release drops it.
      if (actrl[ActLeft] && pl.swingSwordL())
        movement.strafeRightLeft.reset();
      else if (actrl[ActRight] && pl.swingSwordR())
        movement.strafeRightLeft.reset();
      else if (actrl[ActBack])
        pl.blockSword();
      actrl[ActLeft]  = false;
      actrl[ActRight] = false;
      return true;
    }
    if (ws == WeaponState::Mage) moveFocusRequests();
  }
  return false;
}

// Chooses the animation from the axes and then lets diving, jumping, attacking and lying override
// it. Sideways movement has priority over forward and back.
void PlayerControl::implMoveLocomotion(Npc& pl, float rot, int rotation, uint64_t dt) {
  const WeaponState ws = pl.weaponState();
  const float step     = float(dt) / 1000.f * (ws != WeaponState::NoWeapon ? 180.f : 90.f);
  const int strafe     = movement.strafeRightLeft.value();
  const int forward    = movement.forwardBackward.value();
  const bool running   = isRunning(pl);

  Anim ani = Anim::Idle;
  if (strafe < 0)
    ani = Anim::MoveL;
  else if (strafe > 0)
    ani = Anim::MoveR;
  else if (forward > 0)
    ani = Anim::Move;
  else if (forward < 0)
    ani = Anim::MoveBack;

  if ((uint8_t(pl.walkMode()) & WM_Dive) != 0 || (uint8_t(pl.animWalkMode()) & WM_Dive) != 0) {
    if (!pl.isDive()) {
      ani = Anim::Idle;
    } else if (forward != 0) {
      // Under water forward and back tilt the view instead of moving: forward lowers the pitch by
      // one step, back raises it. The return also means that jump, which swims ahead while diving,
      // has no effect in that frame.
      pl.setDirectionY(pl.rotationY() + (forward > 0 ? -step : step));
      pl.setDirection(rot);
      return;
    }
  }

  // What jump does depends on where the player is: it swims ahead when diving, dives when
  // swimming, climbs or leaps from standing, and leaps when moving.
  if (ctrl[KeyCodec::Jump]) {
    if (pl.bodyStateMasked() == BS_JUMP) {
      ani = Anim::Idle;
    } else if (pl.isDive()) {
      ani = Anim::Move;
    } else if (pl.isSwim()) {
      pl.startDive();
    } else if (pl.isInWater() && isStanding(pl)) {
      const GameScript* gs = pl.world().script();
      float jumpUp         = 0;
      if (gs != nullptr) {
        const auto& g   = gs->guildVal();
        // The guild is capped to the last entry of the table to keep the index in range. At height
        // 40 with a jumpup_height of 200 the climb aims for 240.
        const size_t gi = std::min<size_t>(uint32_t(pl.guild()), skarda::IGuildValues::count - 1);
        jumpUp          = float(g.jumpup_height[gi]);
      }
      MoveAlgo::JumpStatus js;
      js.anim   = Anim::JumpUp;
      js.height = pl.position().y + jumpUp;
      pl.startClimb(js);
      return;
    } else if (isStanding(pl)) {
      const MoveAlgo::JumpStatus js = pl.tryJump();
      // Any answer other than Jump is a climb onto something and replaces the movement of this
      // frame, unless the player is falling or sliding.
      if (js.anim != Anim::Jump && !pl.mvAlgo.isFalling() && !pl.mvAlgo.isSlide()) {
        pl.startClimb(js);
        return;
      }
      if (js.anim == Anim::Jump) {
        ani      = Anim::Jump;
        // The turn animation is stopped for the leap, and a zero rotation keeps setAnimRotate from
        // asking for it again below.
        rotation = 0;
        pl.setAnimRotate(0);
      }
    } else if (!pl.isAttackAnim() && !casting) {
      ani      = Anim::Jump;
      rotation = 0;
      pl.setAnimRotate(0);
    }
  }

  bool keepAnim = false;
  if (pl.isAttackAnim()) {
    const bool strafing = ani == Anim::MoveL || ani == Anim::MoveR;
    if (strafing && running) ani = Anim::Idle;
    const bool strafingNow = ani == Anim::MoveL || ani == Anim::MoveR;
    // Setting an animation now would cut the attack short, so it is left running for a sidestep
    // during a standing hit, or when a player who is not running presses nothing.
    if ((pl.hasState(BS_STAND) && pl.hasState(BS_HIT) && strafingNow) || (ani == Anim::Idle && !running))
      keepAnim = true;
  }
  // A lying player cannot turn, so the heading is put back. Forward asks for Idle rather than
  // Move, and other directions set no animation.
  if (pl.bodyStateMasked() == BS_LIE) {
    rot = pl.rotation();
    if (ani == Anim::Move) pl.setAnim(Anim::Idle);
  } else if (!keepAnim) {
    pl.setAnim(ani);
  }

  // Must run before the heading is applied: it works out the turning speed from the gap between
  // rot and the player's present rotation.
  setAnimRotate(pl, rot, rotation, movement.turnRightLeft.value() != 0, dt);
  const bool strafing = ani == Anim::MoveL || ani == Anim::MoveR;
  if (actrl[ActGeneric] || pl.isFinishingMove() || strafing) processAutoRotate(pl, rot, dt);
  assignRunAngle(pl, rot, dt);
}

// Chooses the turn animation from the turning speed: 1.44 degrees in 16 milliseconds is 90 a
// second, above the limit of 30. After a change the next one waits 100 milliseconds unless a turn
// key forces it, so small mouse movements do not make the animation flicker.
void PlayerControl::setAnimRotate(Npc& pl, float rotation, int anim, bool force, uint64_t dt) {
  const uint64_t now = pl.world().tickCount();
  const float turned = std::abs(angleDiff(rotation, pl.rotation()));
  const float speed  = dt > 0 ? turned * 1000.f / float(dt) : 0.f;
  auto change        = [&](int a) {
    pl.setAnimRotate(a);
    rotationAni   = a;
    turnAniSmooth = now + 100;
  };

  if (speed < 30.f) {
    if (!force) {
      // A slow or finished turn returns to no animation only after the delay has passed.
      if (now >= turnAniSmooth && rotationAni != 0) change(0);
      return;
    }
    if (!pl.isAttackAnim()) change(anim);
    return;
  }
  if (pl.isAttackAnim()) return;
  if (anim == rotationAni || force || now >= turnAniSmooth) change(anim);
}

// Keeps a fighter facing the target. The target is dropped when no weapon is out or a finishing
// move runs; this goes to the character directly and so bypasses the checks in
// PlayerControl::setTarget.
bool PlayerControl::processAutoRotate(Npc& pl, float& rot, uint64_t dt) {
  if (pl.isAttack()) return false;
  if (pl.weaponState() == WeaponState::NoWeapon || pl.isFinishingMove()) {
    pl.setTarget(nullptr);
    return false;
  }
  Npc* tg = pl.target();
  if (tg == nullptr) return false;
  const float speed    = pl.turnSpeed() * (actrl[ActGeneric] ? 2.f : 1.f);
  const Vantor::Vec3 d = tg->centerPosition() - pl.centerPosition();
  // The steered heading is applied first so that the turn starts from it. rot is then read back,
  // because assignRunAngle applies it again at the end.
  pl.setDirection(rot);
  const bool turned = pl.rotateTo(d.x, d.z, speed, AnimationSolver::Std, dt);
  rot               = pl.rotation();
  return turned;
}

// Leans a running player with the camera, by at most 14.5 to either side, and applies the final
// heading of the frame. In other walk modes the goal is zero.
void PlayerControl::assignRunAngle(Npc& pl, float rotation, uint64_t dt) {
  float goal = 0;
  if (pl.walkMode() == WM_Run && isRunning(pl)) {
    if (const Camera* c = camera()) goal = std::clamp(c->azimuth(), -14.5f, 14.5f);
  }
  // The goal is approached by a share of the gap: 16 milliseconds give 0.08, so a gap of 10 closes
  // by 0.8. From 200 milliseconds on the share is capped at 1, which prevents overshooting.
  const float k = std::min(1.f, 5.f * float(dt) / 1000.f);
  runAngleDest += (goal - runAngleDest) * k;
  pl.setDirection(rotation);
}
