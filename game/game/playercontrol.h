#pragma once

#include "utils/keycodec.h"

#include <Vantor/ui/event.h>

#include <array>

// The player's steering by game actions. In its least form it only keeps what it was told: which
// actions are held per mapping and how far the mouse asked to turn; the moves themselves come with
// the fighting and player-control code.
class PlayerControl {
 public:
  void onKeyPressed(KeyCodec::Action a, Vantor::KeyEvent::KeyType key, KeyCodec::Mapping mapping);
  void onKeyReleased(KeyCodec::Action a, KeyCodec::Mapping mapping);
  void onRotateMouse(float dx, float dy);

  bool isPressed(KeyCodec::Action a, KeyCodec::Mapping mapping) const;

  // The sum of the turns asked for so far, and the last key a press named.
  float rotMouse                    = 0;
  float rotMouseY                   = 0;
  Vantor::KeyEvent::KeyType lastKey = Vantor::KeyEvent::K_NoKey;

 private:
  std::array<std::array<bool, KeyCodec::NumMappings>, KeyCodec::Last> ctrl{};
};
