// Key presses and releases: held flags, axis flags, weapon and combat requests, and the toggles
// that act at once.
#include "playercontrol.h"

#include "camera.h"
#include "game/gamescript.h"
#include "morrak.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

namespace {

bool isMelee(WeaponState ws) {
  return ws == WeaponState::Fist || ws == WeaponState::W1H || ws == WeaponState::W2H;
}

bool isRanged(WeaponState ws) { return ws == WeaponState::Bow || ws == WeaponState::CBow; }

bool isRunning(const Npc& pl) { return pl.hasState(BS_RUN) || pl.bodyStateMasked() == BS_RUN; }

}  // namespace

// Each direction keeps one flag per key binding, so letting go of one key does not stop a movement
// still held through the other. The mapping is used as an index unchecked; both callers test its
// range first.
void PlayerControl::handleMovementAction(KeyCodec::Action a, KeyCodec::Mapping mapping, bool pressed) {
  const size_t m = size_t(mapping);
  switch (a) {
    case KeyCodec::Forward:
      movement.forwardBackward.main[m] = pressed;
      break;
    case KeyCodec::Back:
      movement.forwardBackward.reverse[m] = pressed;
      break;
    case KeyCodec::Right:
      movement.strafeRightLeft.main[m] = pressed;
      break;
    case KeyCodec::Left:
      movement.strafeRightLeft.reverse[m] = pressed;
      break;
    case KeyCodec::RotateR:
      movement.turnRightLeft.main[m] = pressed;
      break;
    case KeyCodec::RotateL:
      movement.turnRightLeft.reverse[m] = pressed;
      break;
    default:
      break;
  }
}

// Offers a press to one handler after another: lock picking or ladder, weapon choice, combat, and
// last the plain held flag. The first that takes it ends the chain, so the order decides what a
// key with several uses does.
void PlayerControl::onKeyPressed(KeyCodec::Action a, Vantor::KeyEvent::KeyType key, KeyCodec::Mapping mapping) {
  lastKey = key;
  // Both values index fixed arrays below, so anything out of range stops here; lastKey has been
  // recorded by then.
  if (a >= KeyCodec::Last || mapping < 0 || size_t(mapping) >= KeyCodec::NumMappings) return;

  World* w = world();
  Npc* pl  = w != nullptr ? w->player() : nullptr;
  if (w != nullptr && w->isCutsceneLock()) return;
  // The axis flags are set before the key is passed on, so they hold even when combat takes the
  // press. plainKey relies on them to tell whether forward is down.
  handleMovementAction(a, mapping, true);

  if (pl == nullptr) {
    if (ctrl[KeyCodec::ActionGeneric] && !q2Ctrl && a == KeyCodec::Forward)
      raiseRequest(ActForward, a);
    else
      plainKey(a);
    return;
  }

  const Camera* cam = camera();
  if (Interactive* inter = pl->currentInteract; inter != nullptr && (cam == nullptr || !cam->isFree())) {
    if (inter->needToLockpick(*pl)) {
      processPickLock(*pl, *inter, a);
      return;
    }
    if (inter->isLadder()) {
      // Only the held flag is set here; implMoveMobsi passes it to the ladder from the frame tick.
      ctrl[a] = true;
      return;
    }
  }

  if (weaponKey(*pl, a)) return;
  // Return is noted in addition to its bound action, which still goes on to the handlers below.
  // implMove consumes the flag to undo a transformation.
  if (key == Vantor::KeyEvent::K_Return) ctrl[KeyCodec::K_ENTER] = true;
  if (combatKey(pl, a)) return;
  plainKey(a);
}

// Nothing is drawn or put away here. The wish is stored in wctrl and implMoveWeapons carries it
// out once the player can switch, so a press during a busy moment is not lost.
bool PlayerControl::weaponKey(Npc& pl, KeyCodec::Action a) {
  const WeaponState ws = pl.weaponState();
  if (a == KeyCodec::Weapon) {
    if (ws != WeaponState::NoWeapon) {
      wctrl[WeaponClose] = true;
      return true;
    }
    // Without a weapon in hand the key brings back the last kind used, if it is still there. If
    // wctrlLast is Weapon3 + 2, numbered slot 2 is checked; when that is empty a ranged weapon
    // comes next, and melee is the last resort.
    WeaponAction next = WeaponMele;
    if (wctrlLast == WeaponMele) {
      next = WeaponMele;
    } else if (wctrlLast >= Weapon3 && pl.invent.numberedSlot(size_t(wctrlLast - Weapon3)) != nullptr) {
      next = wctrlLast;
    } else if (pl.currentRangedWeapon() != nullptr) {
      next = WeaponBow;
    }
    wctrl[next] = true;
    wctrlLast   = next;
    return true;
  }
  if (a == KeyCodec::WeaponMele) {
    wctrl[isMelee(ws) ? WeaponClose : WeaponMele] = true;
    return true;
  }
  if (a == KeyCodec::WeaponBow) {
    wctrl[isRanged(ws) ? WeaponClose : WeaponBow] = true;
    return true;
  }
  if (a >= KeyCodec::WeaponMage3 && a <= KeyCodec::WeaponMage10) {
    // Two numberings meet here: the current spell slot counts from 3, the request index from
    // Weapon3. The key two after WeaponMage3 is compared with slot 5 and raises Weapon3 + 2.
    // Pressing the key of the spell already in hand puts it away.
    const int32_t slot = int32_t(a - KeyCodec::WeaponMage3) + 3;
    if (ws == WeaponState::Mage && pl.invent.currentSpellSlot() == slot)
      wctrl[WeaponClose] = true;
    else
      wctrl[Weapon3 + (a - KeyCodec::WeaponMage3)] = true;
    return true;
  }
  return false;
}

bool PlayerControl::canFinishTarget(Npc& pl) const {
  Npc* tg = pl.target();
  return tg != nullptr && pl.canFinish(*tg);
}

// Turns keys into combat requests under one of two schemes. With q2Ctrl the action, parade and
// side keys attack by themselves; otherwise the direction keys do so while the action key is held.
// False hands the key on to plainKey as an ordinary one.
bool PlayerControl::combatKey(Npc* pl, KeyCodec::Action a) {
  const WeaponState ws = pl->weaponState();
  const bool running   = isRunning(*pl);
  if (q2Ctrl) {
    if (ws == WeaponState::NoWeapon) return false;
    switch (a) {
      case KeyCodec::ActionGeneric:
        // A finishing blow has priority over an ordinary attack, but not in the middle of an
        // attack animation. With forward held the request is ActMove, which lets the player keep
        // running through the blow.
        if (canFinishTarget(*pl) && !pl->isAttackAnim())
          raiseRequest(ActKill, a);
        else if (forwardHeld() && !backHeld())
          raiseRequest(ActMove, a);
        else
          raiseRequest(ActForward, a);
        return true;
      case KeyCodec::Parade:
        if (!isMelee(ws)) return false;
        raiseRequest(ActBack, a);
        return true;
      case KeyCodec::ActionLeft:
      case KeyCodec::ActionRight:
        if (running) return false;
        raiseRequest(a == KeyCodec::ActionLeft ? ActLeft : ActRight, a);
        return true;
      default:
        return false;
    }
  }

  if (!ctrl[KeyCodec::ActionGeneric]) return false;
  switch (a) {
    case KeyCodec::Forward:
      raiseRequest(canFinishTarget(*pl) && !pl->isAttackAnim() ? ActKill : ActForward, a);
      return true;
    case KeyCodec::Back:
      if (!isMelee(ws)) return false;
      raiseRequest(ActBack, a);
      return true;
    case KeyCodec::Left:
    case KeyCodec::RotateL:
    case KeyCodec::Right:
    case KeyCodec::RotateR:
      // While running, or without a weapon, the side keys keep their plain meaning.
      if (ws == WeaponState::NoWeapon || running) return false;
      raiseRequest(a == KeyCodec::Left || a == KeyCodec::RotateL ? ActLeft : ActRight, a);
      return true;
    default:
      return false;
  }
}

// Leaves one request standing beside ActGeneric, so an older one cannot fire together with the
// new. The action key is read before ctrl[a] is set: when a is the action key itself, ActGeneric
// shows whether it was down before this press.
void PlayerControl::raiseRequest(FocusAction act, KeyCodec::Action a) {
  const bool generic = ctrl[KeyCodec::ActionGeneric];
  actrl.fill(false);
  actrl[ActGeneric] = generic;
  actrl[act]        = true;
  ctrl[a]           = true;
}

void PlayerControl::plainKey(KeyCodec::Action a) {
  switch (a) {
    case KeyCodec::FirstPerson:
      if (Camera* c = camera()) c->setFirstPerson(!c->isFirstPerson());
      return;
    case KeyCodec::ActionGeneric: {
      // Forward together with back does not count as moving, so the request then stays ActGeneric.
      const bool fwd = forwardHeld() && !movement.forwardBackward.reverse[KeyCodec::Primary] &&
                       !movement.forwardBackward.reverse[KeyCodec::Secondary];
      actrl.fill(false);
      actrl[fwd ? ActMove : ActGeneric] = true;
      ctrl[KeyCodec::ActionGeneric]     = true;
      return;
    }
    case KeyCodec::Walk:
      toggleWalkMode();
      return;
    case KeyCodec::Sneak:
      toggleSneakMode();
      return;
    case KeyCodec::K_O:
      if (Morrak::isDevModeEnabled()) devO();
      break;
    default:
      break;
  }
  ctrl[a] = true;
}

void PlayerControl::toggleWalkMode() {
  // The exclusive or flips this one bit and leaves the other walk mode bits alone.
  if (Npc* pl = player()) pl->setWalkMode(WalkBit(pl->walkMode() ^ WM_Walk));
}

void PlayerControl::toggleSneakMode() {
  Npc* pl = player();
  if (pl != nullptr && pl->canSneak()) pl->setWalkMode(WalkBit(pl->walkMode() ^ WM_Sneak));
}

// Flags are cleared before the player is looked up and without asking about a cutscene lock, so a
// key let go at such a time does not stay stuck.
void PlayerControl::onKeyReleased(KeyCodec::Action a, KeyCodec::Mapping mapping) {
  if (a >= KeyCodec::Last || mapping < 0 || size_t(mapping) >= KeyCodec::NumMappings) return;
  ctrl[a] = false;
  handleMovementAction(a, mapping, false);

  World* w = world();
  Npc* pl  = w != nullptr ? w->player() : nullptr;
  if (pl == nullptr) {
    actrl.fill(false);
    return;
  }
  // These three act on release, so holding the key does not repeat them.
  if (GameScript* gs = w->script()) {
    if (a == KeyCodec::Map) gs->playerHotKeyScreenMap(*pl);
    if (a == KeyCodec::Heal) gs->playerHotLameHeal(*pl);
    if (a == KeyCodec::Potion) gs->playerHotLamePotion(*pl);
  }

  const WeaponState ws = pl->weaponState();
  // Aiming and casting go on while their key is up; the action key and the first scheme's
  // cast key end them.
  bool keep = isRanged(ws) || ws == WeaponState::Mage;
  if (a == KeyCodec::ActionGeneric) keep = false;
  if (!q2Ctrl && ws == WeaponState::Mage && a == KeyCodec::Forward) keep = false;
  // In the remaining cases the release of any key drops all requests. With a sword out this is
  // also what ends a parade, since implMoveCombat leaves ActBack set.
  if (!keep) actrl.fill(false);
}
