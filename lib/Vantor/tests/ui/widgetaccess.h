/*
 * Static one-line forwards into the internals of Widget, so that tests can set up and read state
 * which the public interface does not offer.
 */
#pragma once

#include <Vantor/ui/event.h>
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/widget.h>

#include <memory>
#include <vector>

namespace Vantor {

// The internals of the widget tree that its tests look at.
struct WidgetTestAccess {
  static std::shared_ptr<Widget::Ref> ref(Widget& w) { return w.selfReference(); }
  // Clears the mark of this one widget only. A test that needs a clean chain of owners has to
  // clear each level.
  static void clearUpdate(Widget& w) { w.astate.needToUpdate = false; }
  static void add(Widget& owner, Widget* w, std::size_t at) { owner.implAddWidget(w, at); }
  static void deleteLater(Widget& w) { w.deleteLater(); }
  static Widget* focusLink(const Widget& w) { return w.astate.focus; }
  static int disable(const Widget& w) { return w.astate.disable; }
  static void paint(Widget& w, PaintEvent& e) { w.dispatchPaintEvent(e); }
  static void setSizeHint(Widget& w, const Size& s) { w.setSizeHint(s); }
  static void setSizeHint(Widget& w, const Size& s, const Margin& m) { w.setSizeHint(s, m); }
  // This is the widget's own list and not a copy, so it follows later registrations and must not
  // be used after the widget is gone.
  static const std::vector<Shortcut*>& shortcuts(const Widget& w) { return w.sCuts; }
  static void registerSCut(Widget& w, Shortcut* s) { w.implRegisterSCut(s); }
  static void unregisterSCut(Widget& w, Shortcut* s) { w.implUnregisterSCut(s); }
  static Widget::Iterator* iterator(const Widget& w) { return w.iterator; }
};

}  // namespace Vantor
