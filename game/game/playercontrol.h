#pragma once

#include "utils/keycodec.h"
#include "world/focus.h"

#include <Vantor/ui/event.h>

#include <array>
#include <cstdint>

class DbgPainter;
class DialogMenu;
class InventoryMenu;

// The player's steering by game actions. In its least form it only keeps what it was told: which
// actions are held per mapping and how far the mouse asked to turn; the moves themselves come with
// the fighting and player-control code.
class PlayerControl {
 public:
  PlayerControl() = default;
  PlayerControl(DialogMenu& dlg, InventoryMenu& inv) : dlg(&dlg), inv(&inv) {}

  void onKeyPressed(KeyCodec::Action a, Vantor::KeyEvent::KeyType key, KeyCodec::Mapping mapping);
  void onKeyReleased(KeyCodec::Action a, KeyCodec::Mapping mapping);
  void onRotateMouse(float dx, float dy);

  bool isPressed(KeyCodec::Action a, KeyCodec::Mapping mapping) const;
  // Held by either key of its binding.
  bool isPressed(KeyCodec::Action a) const;
  // Releases every held action.
  void clearInput();

  // What the player looks at. Nothing is searched for yet, so the focus stays as it was set.
  const Focus& focus() const { return currentFocus; }
  void setFocus(const Focus& f) { currentFocus = f; }
  void clearFocus() { currentFocus = Focus(); }
  // Without a world to search and move in these do nothing.
  void tickFocus() {}
  void tickMove(uint64_t /*dt*/) {}
  void drawVobRay(DbgPainter& /*p*/) const {}

  // The sum of the turns asked for so far, and the last key a press named.
  float rotMouse                    = 0;
  float rotMouseY                   = 0;
  Vantor::KeyEvent::KeyType lastKey = Vantor::KeyEvent::K_NoKey;

 private:
  DialogMenu* dlg    = nullptr;
  InventoryMenu* inv = nullptr;
  Focus currentFocus;
  std::array<std::array<bool, KeyCodec::NumMappings>, KeyCodec::Last> ctrl{};
};
