#pragma once

#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/event.h>
#include <Vantor/utility/export.h>

#include <cstdint>

namespace Vantor {

class Widget;

// A key binding registered in a widget: it fires while the widget or one of its descendants has the
// focus and the key (or character) is pressed with at least the required modifiers. It must be
// destroyed or moved from before the widget it is registered in.
class VANTOR_API Shortcut {
 public:
  Shortcut();
  Shortcut(Widget& w, Event::Modifier md, Event::KeyType key);
  Shortcut(const Shortcut&)            = delete;
  Shortcut& operator=(const Shortcut&) = delete;
  Shortcut(Shortcut&& o);
  Shortcut& operator=(Shortcut&& o);
  ~Shortcut();

  void setKey(Event::KeyType k);
  void setKey(std::uint32_t c);
  void setModifier(Event::Modifier md) { m.modifier = md; }
  void setEnable(bool e) { m.disabled = !e; }
  bool isEnable() const { return !m.disabled; }

  Event::KeyType key() const { return m.key; }
  std::uint32_t lkey() const { return m.lkey; }
  Event::Modifier modifier() const { return m.modifier; }

  Signal<void()> onActivated;

 private:
  struct M {
    Event::Modifier modifier = Event::M_NoModifier;
    Event::KeyType key       = Event::K_NoKey;
    std::uint32_t lkey       = 0;
    Widget* owner            = nullptr;
    bool disabled            = false;
  };
  M m;

  bool matches(const KeyEvent& e) const;

  friend class EventDispatcher;
  friend struct ShortcutTestAccess;
};

}  // namespace Vantor
