/*
 * Ties a key binding to its owner widget. The widget is given the shortcut's own address, so a
 * move must unregister the old object and register the new one.
 */
#include "shortcut.h"

#include <Vantor/ui/widget.h>

#include <utility>

namespace Vantor {

Shortcut::Shortcut() = default;

Shortcut::Shortcut(Widget& w, Event::Modifier md, Event::KeyType key) {
  m.modifier = md;
  m.key      = key;
  m.owner    = &w;
  w.implRegisterSCut(this);
}

Shortcut::Shortcut(Shortcut&& o) : onActivated(std::move(o.onActivated)), m(o.m) {
  if (m.owner == nullptr) return;
  m.owner->implUnregisterSCut(&o);
  // With its owner cleared, the moved-from object's destructor unregisters nothing.
  o.m = M();
  m.owner->implRegisterSCut(this);
}

Shortcut& Shortcut::operator=(Shortcut&& o) {
  if (this == &o) return *this;
  if (m.owner != nullptr) m.owner->implUnregisterSCut(this);
  m = o.m;
  std::swap(onActivated, o.onActivated);
  if (m.owner != nullptr) {
    m.owner->implUnregisterSCut(&o);
    o.m = M();
    m.owner->implRegisterSCut(this);
  }
  return *this;
}

Shortcut::~Shortcut() {
  if (m.owner != nullptr) m.owner->implUnregisterSCut(this);
}

void Shortcut::setKey(Event::KeyType k) {
  m.key  = k;
  m.lkey = 0;
}

void Shortcut::setKey(std::uint32_t c) {
  m.key  = Event::K_NoKey;
  m.lkey = c;
}

// K_NoKey and an lkey of 0 act as wildcards, and modifiers beyond the required ones do not prevent
// a match.
bool Shortcut::matches(const KeyEvent& e) const {
  return !m.disabled && (m.key == Event::K_NoKey || m.key == e.key) && (m.lkey == 0 || m.lkey == e.code) &&
         (e.modifier & m.modifier) == m.modifier;
}

}  // namespace Vantor
