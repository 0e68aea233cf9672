/*
 * Holds the input state behind the player's steering and finds the world, camera and player it
 * applies to. Movement keys are read from per-binding axis flags, other keys from one held flag
 * per action, and the isPressed queries join the two. The control scheme is read at construction
 * and again whenever the settings signal fires.
 */
#include "playercontrol.h"

#include "camera.h"
#include "morrak.h"
#include "world/objects/npc.h"
#include "world/world.h"

PlayerControl::PlayerControl() : PlayerControl(nullptr, nullptr) {}

PlayerControl::PlayerControl(DialogMenu& dlg, InventoryMenu& inv) : PlayerControl(&dlg, &inv) {}

PlayerControl::PlayerControl(DialogMenu* dlg, InventoryMenu* inv) : dlg(dlg), inv(inv) {
  if (Morrak* game = Morrak::inst()) {
    game->onSettingsChanged.bind(this, &PlayerControl::setupSettings);
    // Remembered so that the destructor unbinds only what was bound here, even if a game object
    // appears later.
    settingsBound = true;
  }
  // The signal reports only later changes, so the first value is read directly.
  setupSettings();
}

PlayerControl::~PlayerControl() {
  // The game object may be gone first: a control made for a check outlives it.
  if (Morrak* game = Morrak::inst(); game != nullptr && settingsBound)
    game->onSettingsChanged.ubind(this, &PlayerControl::setupSettings);
}

void PlayerControl::setupSettings() {
  // Without a game object the edition test is false and the setting is never read.
  q2Ctrl = isSecondEdition() && Morrak::settingsGetI("GAME", "USEMORRAK1CONTROLS") == 0;
}

void PlayerControl::bindContext(World* w, Camera* c) {
  // A separate flag lets a bound null world stay null instead of falling back to the global game.
  bound      = true;
  boundWorld = w;
  boundCam   = c;
}

World* PlayerControl::world() const {
  if (bound) return boundWorld;
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->world() : nullptr;
}

Camera* PlayerControl::camera() const {
  if (bound) return boundCam;
  Morrak* game = Morrak::inst();
  return game != nullptr ? game->camera() : nullptr;
}

Npc* PlayerControl::player() const {
  World* w = world();
  return w != nullptr ? w->player() : nullptr;
}

bool PlayerControl::isSecondEdition() const {
  const Morrak* game = Morrak::inst();
  return game != nullptr && game->version().game == 2;
}

int PlayerControl::AxisStatus::value() const {
  const int m = (main[0] || main[1]) ? 1 : 0;
  const int r = (reverse[0] || reverse[1]) ? 1 : 0;
  // Two bindings of one direction count once and opposites cancel: both main flags give 1, one
  // main and one reverse give 0.
  return m - r;
}

void PlayerControl::AxisStatus::reset() {
  main.fill(false);
  reverse.fill(false);
}

void PlayerControl::MovementStatus::reset() {
  forwardBackward.reset();
  strafeRightLeft.reset();
  turnRightLeft.reset();
}

void PlayerControl::onRotateMouse(float dx, float dy) {
  rotMouse += dx;
  rotMouseY += dy;
}

bool PlayerControl::isPressed(KeyCodec::Action a, KeyCodec::Mapping mapping) const {
  if (a >= KeyCodec::Last || mapping < 0 || size_t(mapping) >= KeyCodec::NumMappings) return false;
  const size_t m = size_t(mapping);
  switch (a) {
    case KeyCodec::Forward:
      return movement.forwardBackward.main[m];
    case KeyCodec::Back:
      return movement.forwardBackward.reverse[m];
    case KeyCodec::Right:
      return movement.strafeRightLeft.main[m];
    case KeyCodec::Left:
      return movement.strafeRightLeft.reverse[m];
    case KeyCodec::RotateR:
      return movement.turnRightLeft.main[m];
    case KeyCodec::RotateL:
      return movement.turnRightLeft.reverse[m];
    default:
      // One flag serves both bindings here, so the mapping makes no difference.
      return ctrl[a];
  }
}

bool PlayerControl::isPressed(KeyCodec::Action a) const {
  if (a >= KeyCodec::Last) return false;
  return ctrl[a] || isPressed(a, KeyCodec::Primary) || isPressed(a, KeyCodec::Secondary);
}

// Focus, last weapon and lock picking progress are kept.
void PlayerControl::clearInput() {
  ctrl.fill(false);
  wctrl.fill(false);
  actrl.fill(false);
  movement.reset();
  rotMouse  = 0;
  rotMouseY = 0;
}

bool PlayerControl::forwardHeld() const {
  return movement.forwardBackward.main[0] || movement.forwardBackward.main[1];
}

bool PlayerControl::backHeld() const {
  return movement.forwardBackward.reverse[0] || movement.forwardBackward.reverse[1];
}
