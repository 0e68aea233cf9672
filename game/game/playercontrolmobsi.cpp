// The player at a usable object: leaving it, ladder steps and lock picking; and the developer
// keys.
#include "playercontrol.h"

#include "camera.h"
#include "game/gamescript.h"
#include "ui/inventorymenu.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <cctype>
#include <cmath>

namespace {

bool isLockKey(char c) { return c == 'L' || c == 'R' || c == 'l' || c == 'r'; }

// The first lock character from `from` on, skipping everything that is no step; the size of the
// combination when none is left.
size_t nextLockStep(const std::string& s, size_t from) {
  while (from < s.size() && !isLockKey(s[from])) ++from;
  return from;
}

}  // namespace

// Runs in place of normal movement while the player uses an object; implMove calls it only with
// currentInteract set. Back leaves anything but a ladder, a locked object included, while on a
// ladder it is a step down the chain below.
void PlayerControl::implMoveMobsi(Npc& pl) {
  Interactive* inter = pl.currentInteract;
  if (ctrl[KeyCodec::Back] && !inter->isLadder()) {
    pl.setInteraction(nullptr);
    return;
  }
  // An uncracked lock holds the player here; its keys arrive through processPickLock.
  if (inter->needToLockpick(pl) && !inter->isLockCracked) return;
  if (!inter->isLadder()) {
    // Objects other than ladders are left without a key press once they rest in a state that
    // permits quitting and is not already the detaching one.
    if (inter->isStaticState() && !inter->isDetachState(pl) && inter->canQuitAtState(pl, inter->stateId()))
      pl.setInteraction(nullptr);
    return;
  }
  if (ctrl[KeyCodec::ActionGeneric]) {
    inter->onKeyInput(KeyCodec::ActionGeneric);
    // The action key is used up, so one press gives one input. Forward and back stay set and are
    // sent again each tick while held.
    ctrl[KeyCodec::ActionGeneric] = false;
  } else if (ctrl[KeyCodec::Forward]) {
    inter->onKeyInput(KeyCodec::Forward);
  } else if (ctrl[KeyCodec::Back]) {
    inter->onKeyInput(KeyCodec::Back);
  }
}

void PlayerControl::processLadder(Npc&, Interactive& inter, KeyCodec::Action k) {
  if (k != KeyCodec::Forward && k != KeyCodec::Back && k != KeyCodec::ActionGeneric) return;
  ctrl[k] = true;
  inter.onKeyInput(k);
}

// The progress must be reset on leaving, or the next lock would start in the middle of its
// combination.
void PlayerControl::quitPicklock(Npc& pl) {
  if (inv != nullptr) inv->close();
  pickLockProgress = 0;
  pl.setInteraction(nullptr);
}

// Takes one turn of the pick per press. For the combination "LxRL", L matches index 0 and progress
// becomes 1; R skips the x, matches index 2 and progress becomes 3; L matches index 3, no step is
// left, and the lock is cracked. Keys other than left, right and back are ignored.
void PlayerControl::processPickLock(Npc& pl, Interactive& inter, KeyCodec::Action k) {
  if (k == KeyCodec::Back) {
    quitPicklock(pl);
    return;
  }
  char key = 0;
  if (k == KeyCodec::Left || k == KeyCodec::RotateL) key = 'L';
  if (k == KeyCodec::Right || k == KeyCodec::RotateR) key = 'R';
  if (key == 0) return;

  GameScript* gs          = pl.world().script();
  const std::string& comb = inter.pickLockStr;
  const size_t at         = nextLockStep(comb, pickLockProgress);

  // A wrong turn sends the player back to the first step whether or not the pick survives. If the
  // combination has no steps at all, this test is skipped and the first turn opens the lock.
  if (at < comb.size() && std::toupper(static_cast<unsigned char>(comb[at])) != key) {
    pickLockProgress = 0;
    // The pick survives when the roll is below this number. A dexterity of 70 in the second
    // edition, or a talent value of 30 otherwise, keeps it on rolls under 70.
    const int32_t keep = isSecondEdition() ? pl.attribute(ATR_DEXTERITY) : 100 - pl.talentValue(TALENT_PICKLOCK);
    // Without a script nothing decides on a broken pick: the pick is kept.
    if (gs == nullptr) return;
    if (int64_t(gs->rand(100)) < int64_t(keep)) {
      gs->invokePickLock(pl, 0, 0);
      return;
    }
    gs->invokePickLock(pl, 0, 1);
    const size_t pick = gs->lockPickId();
    pl.delItem(pick, 1);
    // Losing the last pick ends the attempt; with more in the pack the player stays at the lock.
    if (pl.itemCount(pick) == 0) quitPicklock(pl);
    return;
  }

  pickLockProgress = at < comb.size() ? at + 1 : at;
  if (nextLockStep(comb, pickLockProgress) < comb.size()) {
    if (gs != nullptr) gs->invokePickLock(pl, 1, 0);
    return;
  }
  if (gs != nullptr) gs->invokePickLock(pl, 1, 1);
  inter.isLockCracked = true;
  pickLockProgress    = 0;
}

// Carries the player along the heading at 6000 units a second, plus the given climb. With dt at 16
// milliseconds that is 96 forward, and a climb of 4800 adds 76.8 upward. State and speed are
// cleared first so that the old motion does not carry on from the new place.
void PlayerControl::devMove(Npc& pl, float climb, uint64_t dt) {
  const float h = pl.rotationRad();
  const float k = float(dt) / 1000.f;
  const Vantor::Vec3 p = pl.position() + Vantor::Vec3(std::cos(h) * 6000.f, climb, std::sin(h) * 6000.f) * k;
  pl.clearState(true);
  pl.mvAlgo.clearSpeed();
  pl.setPosition(p);
  pl.setInteraction(nullptr, true);
}

void PlayerControl::devF8(uint64_t dt) {
  Npc* pl = player();
  if (pl == nullptr) return;
  if (pl->hnpc != nullptr) {
    pl->hnpc->attribute[ATR_HITPOINTS] = pl->hnpc->attribute[ATR_HITPOINTSMAX];
    pl->hnpc->attribute[ATR_MANA]      = pl->hnpc->attribute[ATR_MANAMAX];
  }
  pl->clearAiQueue();
  devMove(*pl, 4800.f, dt);
  pl->setAnim(AnimationSolver::Idle);
  // The camera is reset last, when the player already stands at the new position.
  if (Camera* c = camera()) c->reset(pl);
}

void PlayerControl::devK(uint64_t dt) {
  if (Npc* pl = player()) devMove(*pl, 0.f, dt);
}

void PlayerControl::devO() {
  World* w = world();
  Npc* pl  = w != nullptr ? w->player() : nullptr;
  if (pl != nullptr && pl->target() != nullptr) w->setPlayer(pl->target());
}
