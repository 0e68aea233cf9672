// The focus, the target and the interactions the action key starts.
#include "playercontrol.h"

#include "camera.h"
#include "game/gamescript.h"
#include "ui/inventorymenu.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <cmath>
#include <limits>

namespace {

bool isMelee(WeaponState ws) {
  return ws == WeaponState::Fist || ws == WeaponState::W1H || ws == WeaponState::W2H;
}

}  // namespace

// True while the action key is held on a character; an object or item in focus does not count.
bool PlayerControl::hasActionFocus() const {
  return ctrl[KeyCodec::ActionGeneric] && currentFocus.npc != nullptr;
}

void PlayerControl::actionFocus(Npc& other) { setTarget(&other); }

void PlayerControl::emptyFocus() { setTarget(nullptr); }

// The focus code hands its target changes to the player here, so a running finishing move is not
// disturbed when the focus wanders. Passing null asks for the target to be dropped, which the
// melee rule below can refuse.
void PlayerControl::setTarget(Npc* other) {
  Npc* pl = player();
  if (pl == nullptr || pl->isFinishingMove()) return;
  // A fighter holding the action key keeps its opponent when the focus slips off it.
  if (other == nullptr && isMelee(pl->weaponState()) && ctrl[KeyCodec::ActionGeneric]) return;
  pl->setTarget(other);
}

void PlayerControl::tickFocus() {
  World* w = world();
  Npc* pl  = w != nullptr ? w->player() : nullptr;
  if (pl == nullptr) return;
  // A downed player or a running cutscene starts nothing, so the focus is emptied before the
  // action key is looked at.
  if (pl->isDown() || w->currentCs() != nullptr) {
    currentFocus = Focus();
    setTarget(nullptr);
    return;
  }

  // tickMove copies the action key into cacheFocus. While the key is held the search is given the
  // previous focus, otherwise an empty one, so it starts afresh.
  currentFocus = w->findFocus(cacheFocus ? currentFocus : Focus());
  setTarget(currentFocus.npc);

  // One kind of focus is tried per tick: object before character before item. A true result means
  // the press is used up, and clearing the input keeps the held key from starting the same thing
  // again on the next tick. After false the key stays held and the attempt repeats.
  if (ctrl[KeyCodec::ActionGeneric]) {
    bool done = false;
    if (currentFocus.interactive != nullptr)
      done = interact(*currentFocus.interactive);
    else if (currentFocus.npc != nullptr)
      done = interact(*currentFocus.npc);
    else if (currentFocus.item != nullptr)
      done = interact(*currentFocus.item);
    if (done) clearInput();
  }
  setTarget(currentFocus.npc);
}

// Moves the focus to the nearest visible character on one side, measured by horizontal screen
// distance alone. With the current one at x 0.1 and others at 0.3, 0.6 and -0.2, ActRight picks
// 0.3 (distance 0.2 against 0.5) and ActLeft picks -0.2. If nobody qualifies the focus stays.
void PlayerControl::moveFocus(FocusAction act) {
  World* w    = world();
  Camera* cam = camera();
  Npc* pl     = w != nullptr ? w->player() : nullptr;
  Npc* cur    = currentFocus.npc;
  if (pl == nullptr || cam == nullptr || cur == nullptr) return;

  const Vantor::Matrix4x4 vp = cam->viewProj();
  auto project = [&](const Npc& n, Vantor::Vec3& out) {
    out = n.centerPosition();
    float x = out.x, y = out.y, z = out.z, ww = 1.f;
    vp.project(x, y, z, ww);
    // The perspective divide makes sense only for a positive w; a point behind the camera would
    // otherwise land mirrored on the screen.
    if (ww <= 0.f) return false;
    out = Vantor::Vec3(x / ww, y / ww, z / ww);
    return std::abs(out.x) <= 1.f && std::abs(out.y) <= 1.f && out.z >= 0.f;
  };

  Vantor::Vec3 at;
  project(*cur, at);
  Npc* best   = nullptr;
  float bestD = std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < w->npcCount(); ++i) {
    Npc* n = w->npcById(i);
    if (n == nullptr || n == pl || n == cur) continue;
    Vantor::Vec3 p;
    if (!project(*n, p) || !w->testFocusNpc(n)) continue;
    const float d = act == ActLeft ? at.x - p.x : p.x - at.x;
    // Zero or less means the other side or the same column. On equal distances the character found
    // first wins.
    if (d <= 0.f || d >= bestD) continue;
    bestD = d;
    best  = n;
  }
  if (best != nullptr) currentFocus = Focus(*best);
}

void PlayerControl::drawVobRay(DbgPainter& p) const {
  World* w = world();
  Npc* pl  = w != nullptr ? w->player() : nullptr;
  if (pl == nullptr) return;
  // Every character the focus could take, then the object or item it holds now.
  for (size_t i = 0; i < w->npcCount(); ++i) {
    Npc* n = w->npcById(i);
    if (n != nullptr && n != pl && w->testFocusNpc(n)) pl->drawVobRay(p, *n);
  }
  if (currentFocus.interactive != nullptr) currentFocus.interactive->drawVobRay(p, *pl);
  if (currentFocus.item != nullptr) currentFocus.item->drawVobRay(p, *pl);
}

bool PlayerControl::canInteract() const {
  Npc* pl = player();
  return pl != nullptr && pl->weaponState() == WeaponState::NoWeapon && !pl->isAiBusy();
}

// The result tells tickFocus whether the key press is spent, not whether something opened: a
// downed player also gives true. A drawn weapon or a busy AI gives false, so holding the key works
// as soon as that ends.
bool PlayerControl::interact(Interactive& it) {
  Npc* pl = player();
  if (pl == nullptr) return false;
  if (pl->isDown()) return true;
  if (!canInteract()) return false;
  if (it.isContainer()) {
    if (inv != nullptr) inv->open(*pl, it);
  } else {
    pl->setInteraction(&it);
  }
  return true;
}

bool PlayerControl::interact(Npc& other) {
  Npc* pl = player();
  if (pl == nullptr) return false;
  if (pl->isDown()) return true;
  if (!canInteract()) return false;
  const BodyState bs = pl->bodyStateMasked();
  if (other.isDown()) {
    // A body on the ground is searched, not spoken to, and only from these four body states.
    if (bs != BS_STAND && bs != BS_SNEAK && bs != BS_SWIM && bs != BS_DIVE) return false;
    const bool opened = inv != nullptr && inv->ransack(*pl, other);
    if (!opened) {
      if (GameScript* gs = pl->world().script()) gs->printNothingToGet();
    }
    // An empty search also uses up the press, otherwise the message would be printed again on each
    // tick the key is held.
    return true;
  }
  if ((uint32_t(pl->bodyState()) & 0x1F) != 0) return false;
  other.startDialog(*pl);
  return true;
}

bool PlayerControl::interact(Item& item) {
  Npc* pl = player();
  if (pl == nullptr) return false;
  if (pl->isDown()) return true;
  if (!canInteract()) return false;
  if (item.isTorchBurn() && pl->isUsingTorch()) return false;
  // The press is spent only if the item was really taken.
  return pl->takeItem(item) != nullptr;
}
