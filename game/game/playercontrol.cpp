#include "playercontrol.h"

namespace {
bool valid(KeyCodec::Action a, KeyCodec::Mapping m) {
  return a < KeyCodec::Last && m >= 0 && size_t(m) < KeyCodec::NumMappings;
}
}  // namespace

void PlayerControl::onKeyPressed(KeyCodec::Action a, Vantor::KeyEvent::KeyType key,
                                 KeyCodec::Mapping mapping) {
  lastKey = key;
  if (valid(a, mapping)) ctrl[a][size_t(mapping)] = true;
}

void PlayerControl::onKeyReleased(KeyCodec::Action a, KeyCodec::Mapping mapping) {
  if (valid(a, mapping)) ctrl[a][size_t(mapping)] = false;
}

void PlayerControl::onRotateMouse(float dx, float dy) {
  rotMouse += dx;
  rotMouseY += dy;
}

bool PlayerControl::isPressed(KeyCodec::Action a, KeyCodec::Mapping mapping) const {
  return valid(a, mapping) && ctrl[a][size_t(mapping)];
}

bool PlayerControl::isPressed(KeyCodec::Action a) const {
  if (a >= KeyCodec::Last) return false;
  for (bool held : ctrl[a])
    if (held) return true;
  return false;
}

void PlayerControl::clearInput() {
  for (auto& a : ctrl) a.fill(false);
}
