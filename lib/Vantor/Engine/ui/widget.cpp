/*
 * Keeps a widget tree, its focus chain and its geometry consistent while handlers may rearrange or
 * delete widgets. Children enter through implAddWidget and leave one by one through takeWidget,
 * which hands the removal to the layout. Changed sizes, margins and spacing run the widget's own
 * layout, changed size wishes the owner's, and update marks the path to the root for repaint.
 * Focus is a chain of astate.focus links from the root down to the widget whose wstate.focus is
 * set. Polish, paint and focus dispatch hold a self reference across a handler call and test its
 * pointer before using the widget again.
 */
#include "widget.h"

#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/ui/window.h>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace Vantor {

// One lock serves the shortcut lists of all widgets; being recursive, it lets a thread that
// already holds it register or unregister a shortcut.
std::recursive_mutex Widget::syncSCuts;

Widget::Ref::~Ref() {
  // A widget deleted directly meanwhile has cleared the pointer: nothing is left to delete.
  if (deleteLaterHint && widget != nullptr) delete widget;
}

Widget::Widget() {
  lay = new (layBuf) Layout();
  lay->bind(this);
}

Widget::~Widget() {
  // Leaving the owner comes first, so its child list and focus chain no longer lead here. A
  // running iterator is told before removeAllWidgets empties the list, because it takes over the
  // children it still has to visit.
  if (ow != nullptr) ow->takeWidget(this);
  if (iterator != nullptr) iterator->onDelete();
  removeAllWidgets();
  freeLayout();
  if (stl != nullptr) stl->implDecRef();
  // Holders of the self reference see the widget gone instead of a dangling pointer.
  if (selfRef) selfRef->widget = nullptr;
  // After deleteLater only laterRef leads to the reference. If ~Ref itself started this delete,
  // the last holder is already gone and the lock yields null.
  if (auto later = laterRef.lock()) later->widget = nullptr;
  selfRef.reset();
}

void Widget::freeLayout() {
  // The address tells the two kinds apart: a layout built inside layBuf is only destroyed, one
  // handed to setLayout(Layout*) came from the heap and is deleted.
  if (static_cast<void*>(lay) == static_cast<void*>(layBuf))
    lay->~Layout();
  else
    delete lay;
  lay = nullptr;
}

void Widget::checkNotOwner(const Widget* w) const {
  // A widget under itself would make every walk up the tree endless.
  for (const Widget* i = this; i != nullptr; i = i->ow)
    if (i == w) throw std::invalid_argument("widget is an owner of its new owner");
}

void Widget::implAddWidget(Widget* w, std::size_t at) {
  if (w == nullptr) throw std::invalid_argument("null widget");
  if (at > wx.size()) throw std::invalid_argument("invalid widget position");
  checkNotOwner(w);

  const bool carries = w->wstate.focus || w->astate.focus != nullptr;
  // A child moved within its owner keeps the chain that already runs through it.
  // The focus-out handler may delete either widget; then there is nothing left to add. Held to the
  // end, so a deleteLater from that handler waits until the widget was added.
  std::shared_ptr<Ref> selfHold, wHold;
  if (carries && w->ow != this) {
    selfHold     = selfReference();
    wHold        = w->selfReference();
    Widget* root = implTrieRoot();
    // A tree has room for one focus chain, and the one that w brings from another tree is to stay,
    // so the holder here loses its focus. The test repeats because the handler may have focused
    // another widget or moved this one into another tree.
    while (root->wstate.focus || root->astate.focus != nullptr) {
      implClearFocus(root, &Additive::focus, &WidgetState::focus);
      if (selfHold->widget == nullptr || wHold->widget == nullptr) return;
      root = implTrieRoot();
    }
    // Links the owners down to this widget; the last link, to w, is set further down, once w is a
    // child.
    implAttachFocus();
    // The focus-out handler may also have moved this widget under w.
    checkNotOwner(w);
  }

  if (w->ow == this) {
    auto it                = std::find(wx.begin(), wx.end(), w);
    const std::size_t from = std::size_t(it - wx.begin());
    // The position counts after the removal: with children A, B, C, moving A to 2 gives B, C, A,
    // and so does moving it to 3.
    wx.erase(it);
    if (iterator != nullptr) iterator->onDelete(from, w);
    wx.insert(wx.begin() + std::ptrdiff_t(std::min(at, wx.size())), w);
  } else {
    // A focus handler may have taken children out since the position was checked.
    wx.insert(wx.begin() + std::ptrdiff_t(std::min(at, wx.size())), w);
    // The insertion above comes before the old owner gives w up, so a failed allocation there does
    // not leave w without an owner.
    if (w->ow != nullptr) w->ow->takeWidget(w);
    w->ow = this;
  }

  if (w->wstate.focus || w->astate.focus != nullptr) astate.focus = w;
  if (astate.disable != 0) implDisableSum(w, astate.disable);

  lay->applyLayout();
  update();
}

Widget* Widget::takeWidget(Widget* w) {
  const std::size_t index = lay->find(w);
  if (index == std::size_t(-1)) return nullptr;

  // Only the links from here up to the root are cut. The flag and links inside w stay, so a
  // detached subtree keeps its focus and implAddWidget can join it to the next tree.
  if (astate.focus == w)
    for (Widget* i = this; i != nullptr; i = i->ow) i->astate.focus = nullptr;
  if (astate.disable != 0) implDisableSum(w, -int(astate.disable));
  if (iterator != nullptr) iterator->onDelete(index, w);
  return lay->takeWidget(index);
}

void Widget::removeAllWidgets() {
  std::vector<Widget*> former;
  former.swap(wx);
  // With ow cleared, a child's destructor does not call takeWidget here, and with the list swapped
  // out, handlers that change wx do not disturb the loops.
  for (Widget* w : former) w->ow = nullptr;
  astate.focus = nullptr;
  for (Widget* w : former) w->deleteLater();
}

void Widget::setOwner(Widget* w) {
  if (w == ow) return;
  if (ow != nullptr) ow->takeWidget(this);
  ow = w;
}

void Widget::deleteLater() {
  if (!selfRef) {
    // Already handed over: the last holder of that reference deletes the widget.
    if (!laterRef.expired()) return;
    delete this;
    return;
  }
  // A count of 1 is the widget's own share, so nobody else holds the reference. Otherwise the mark
  // is set before that share is dropped, and ~Ref deletes the widget when the last holder lets go.
  if (selfRef.use_count() <= 1) {
    delete this;
    return;
  }
  selfRef->deleteLaterHint = true;
  laterRef                 = selfRef;
  selfRef.reset();
}

std::shared_ptr<Widget::Ref> Widget::selfReference() {
  if (selfRef) return selfRef;
  // A second reference would not know of the first one's deleteLater mark.
  if (std::shared_ptr<Ref> later = laterRef.lock()) return later;
  // Made on first use: a widget that was never asked for its reference has none, and deleteLater
  // then deletes it at once.
  selfRef = std::make_shared<Ref>(this);
  return selfRef;
}

void Widget::setLayout(Orientation ori) {
  freeLayout();
  lay = new (layBuf) LinearLayout(ori);
  lay->bind(this);
}

void Widget::setLayout(Layout* l) {
  if (l == nullptr) throw std::invalid_argument("null layout");
  // The widget owns its layout, so setting the same one again must stop here; freeLayout would
  // destroy it before the bind.
  if (l == lay) return;
  freeLayout();
  lay = l;
  lay->bind(this);
}

void Widget::applyLayout() {
  lay->applyLayout();
}

void Widget::setPosition(int x, int y) {
  if (wrect.x == x && wrect.y == y) return;
  wrect.x = x;
  wrect.y = y;
  // Children's rectangles are relative to this one, so a move needs a repaint but no new layout.
  update();
}

void Widget::setPosition(const Point& p) {
  setPosition(p.x, p.y);
}

void Widget::setGeometry(const Rect& r) {
  if (r == wrect) return;
  const bool resized = r.w != wrect.w || r.h != wrect.h;
  wrect              = r;
  update();
  if (!resized) return;
  lay->applyLayout();
  SizeEvent e(std::max(wrect.w, 0), std::max(wrect.h, 0));
  resizeEvent(e);
}

void Widget::setGeometry(int x, int y, int w, int h) {
  setGeometry(Rect{x, y, w, h});
}

void Widget::resize(const Size& s) {
  resize(s.w, s.h);
}

void Widget::resize(int w, int h) {
  if (wrect.w == w && wrect.h == h) return;
  wrect.w = w;
  wrect.h = h;
  lay->applyLayout();
  // The event reports no negative size, but wrect keeps it: resize(-5, 20) sends 0 by 20 while w()
  // returns -5.
  SizeEvent e(std::max(w, 0), std::max(h, 0));
  resizeEvent(e);
}

void Widget::setSizeHint(const Size& s) {
  if (szHint == s) return;
  szHint = s;
  if (ow != nullptr) ow->applyLayout();
}

void Widget::setSizeHint(int w, int h) {
  setSizeHint(Size{w, h});
}

void Widget::setSizeHint(const Size& s, const Margin& m) {
  setSizeHint(Size{s.w + m.left + m.right, s.h + m.top + m.bottom});
}

void Widget::setSizePolicy(SizePolicyType t) {
  setSizePolicy(t, t);
}

void Widget::setSizePolicy(SizePolicyType h, SizePolicyType v) {
  if (szPolicy.typeH == h && szPolicy.typeV == v) return;
  szPolicy.typeH = h;
  szPolicy.typeV = v;
  if (ow != nullptr) ow->applyLayout();
}

void Widget::setSizePolicy(const SizePolicy& sp) {
  if (szPolicy == sp) return;
  szPolicy = sp;
  if (ow != nullptr) ow->applyLayout();
}

void Widget::setMinimumSize(const Size& s) {
  if (szPolicy.minSize == s) return;
  szPolicy.minSize = s;
  if (ow != nullptr) ow->applyLayout();
  // The owner's layout ran first and may already have met the limit; this grows what is still too
  // small. With a minimum of 50 by 20, a widget of 30 by 40 becomes 50 by 40.
  if (wrect.w < s.w || wrect.h < s.h)
    setGeometry(wrect.x, wrect.y, std::max(wrect.w, s.w), std::max(wrect.h, s.h));
}

void Widget::setMinimumSize(int w, int h) {
  setMinimumSize(Size{w, h});
}

void Widget::setMaximumSize(const Size& s) {
  if (szPolicy.maxSize == s) return;
  szPolicy.maxSize = s;
  if (ow != nullptr) ow->applyLayout();
  if (wrect.w > s.w || wrect.h > s.h)
    setGeometry(wrect.x, wrect.y, std::min(wrect.w, s.w), std::min(wrect.h, s.h));
}

void Widget::setMaximumSize(int w, int h) {
  setMaximumSize(Size{w, h});
}

void Widget::setMargins(const Margin& m) {
  if (marg == m) return;
  marg = m;
  lay->applyLayout();
}

void Widget::setSpacing(int s) {
  if (spa == s) return;
  spa = s;
  lay->applyLayout();
}

Rect Widget::clientRect() const {
  // The result is not clamped: a width of 10 with side margins of 8 each gives -6.
  return Rect{marg.left, marg.top, wrect.w - marg.left - marg.right, wrect.h - marg.top - marg.bottom};
}

Point Widget::mapToRoot(const Point& p) const {
  Point r = p;
  for (const Widget* w = this; w->ow != nullptr; w = w->ow) {
    r.x += w->wrect.x;
    r.y += w->wrect.y;
  }
  return r;
}

Point Widget::mapToGlobal(const Point& p) const {
  Point r = p;
  for (const Widget* w = this; w != nullptr; w = w->ow) {
    r.x += w->wrect.x;
    r.y += w->wrect.y;
  }
  return r;
}

void Widget::setEnabled(bool e) {
  if (wstate.disabled == !e) return;
  wstate.disabled = !e;
  // The flag counts as one in the sums of the whole subtree. If a widget and its owner are both
  // disabled, its sum is 2; enabling one of them leaves 1, so it stays disabled.
  implDisableSum(this, e ? -1 : 1);
  update();
}

bool Widget::isEnabledTo(const Widget* a) const {
  for (const Widget* w = this; w != nullptr; w = w->ow) {
    if (w->wstate.disabled) return false;
    if (w == a) return true;
  }
  // Reached when a is null or not on the path: then every owner up to the root was checked.
  return true;
}

void Widget::implDisableSum(Widget* w, int diff) {
  w->astate.disable = std::uint16_t(int(w->astate.disable) + diff);
  for (Widget* c : w->wx) implDisableSum(c, diff);
}

void Widget::setVisible(bool v) {
  if (wstate.visible == v) return;
  wstate.visible = v;
  // Painting passes over a hidden child and would not clear this mark, at which update stops.
  if (!v) astate.needToUpdate = false;
  if (ow != nullptr) {
    ow->update();
    ow->applyLayout();
  }
}

void Widget::setFocus(bool f) {
  FocusEvent e(f, Event::UnknownReason);
  implSetFocus(&Additive::focus, &WidgetState::focus, f, &e);
}

void Widget::implSetFocus(bool value, Event::FocusReason reason) {
  FocusEvent e(value, reason);
  implSetFocus(&Additive::focus, &WidgetState::focus, value, &e);
}

void Widget::setCursorShape(CursorShape cs) {
  wstate.cursor = cs;
  if (!wstate.moveOver) return;
  Widget* root = implTrieRoot();
  if (auto* wnd = dynamic_cast<Window*>(root))
    wnd->implShowCursor(cs);
  else if (auto* ov = dynamic_cast<UiOverlay*>(root))
    ov->implShowCursor(cs);
}

void Widget::update() {
  // Stops at the first owner already marked, so repeated calls cost one step.
  for (Widget* w = this; !w->astate.needToUpdate; w = w->ow) {
    w->astate.needToUpdate = true;
    if (w->ow == nullptr) {
      // An overlay is the root of its own tree, so the request has to be passed on to the window
      // beneath it.
      if (auto* ov = dynamic_cast<UiOverlay*>(w)) ov->updateWindow();
      return;
    }
  }
}

void Widget::setStyle(const Style* s) {
  if (s == stl) return;
  const Style* prev = stl;
  stl               = s;
  if (prev != nullptr) prev->implDecRef();
  if (s == nullptr) return;
  s->implAddRef();
  PolishEvent e;
  dispatchPolishEvent(e);
}

const Style& Widget::style() const {
  for (const Widget* w = this; w != nullptr; w = w->ow)
    if (w->stl != nullptr) return *w->stl;
  return Application::style();
}

void Widget::dispatchPolishEvent(PolishEvent& e) {
  const std::shared_ptr<Ref> self = selfReference();
  polishEvent(e);
  if (self->widget == nullptr) return;
  for (Iterator it(this); it.hasNext(); it.next()) {
    Widget* c = it.get();
    // A child with its own style is skipped together with everything below it.
    if (c != nullptr && c->stl == nullptr) c->dispatchPolishEvent(e);
  }
}

Widget* Widget::implTrieRoot() {
  Widget* w = this;
  while (w->ow != nullptr) w = w->ow;
  return w;
}

// Moves one chain, chosen by link and flag, to this widget or drops it. Say root R has children A
// and B, and A is focused. For B, the search climbs to R, the first widget with a link, follows it
// to A, and clears the link and A's flag; then R links to B and B's flag is set.
void Widget::implSetFocus(Widget* Additive::*link, bool WidgetState::*flag, bool value,
                          const FocusEvent* event) {
  if (wstate.*flag == value) return;

  // The previous holder is the end of the chain that passes through the nearest owner with a link.
  Widget* top = this;
  while (top->ow != nullptr && top->astate.*link == nullptr) top = top->ow;
  Widget* prev = top;
  while (prev->astate.*link != nullptr) {
    Widget* next       = prev->astate.*link;
    prev->astate.*link = nullptr;
    prev               = next;
  }
  // The chain may end at a widget without the flag, for example when no link was found at all;
  // then nobody is sent a focus-out event.
  const bool prevHeld = prev->wstate.*flag;
  prev->wstate.*flag  = false;

  Widget* next = nullptr;
  if (value) {
    for (Widget* w = this; w->ow != nullptr; w = w->ow) w->ow->astate.*link = w;
    wstate.*flag = true;
    next         = this;
  }

  const FocusEvent unknown(false, Event::UnknownReason);
  // Links and flags are final before the handlers run, so a handler asking hasFocus gets the new
  // state.
  implExcFocus(prevHeld ? prev : nullptr, next, event != nullptr ? *event : unknown);
}

void Widget::implExcFocus(Widget* prev, Widget* next, const FocusEvent& event) {
  // The focus-out handler may delete the widget that is to get the focus.
  const std::shared_ptr<Ref> nextHold = next != nullptr ? next->selfReference() : nullptr;
  if (prev != nullptr) {
    prev->update();
    // Only the reason is taken from the caller's event; the value is set anew, false for the loser
    // and true for the gainer.
    FocusEvent out(false, event.reason);
    prev->focusEvent(out);
  }
  if (next != nullptr && nextHold->widget != nullptr) {
    next->update();
    FocusEvent in(true, event.reason);
    next->focusEvent(in);
  }
}

void Widget::implClearFocus(Widget* w, Widget* Additive::*link, bool WidgetState::*flag) {
  Widget* end = w->implTrieRoot();
  while (end->astate.*link != nullptr) {
    Widget* next      = end->astate.*link;
    end->astate.*link = nullptr;
    end               = next;
  }
  if (!(end->wstate.*flag)) return;
  end->wstate.*flag = false;
  FocusEvent out(false, Event::UnknownReason);
  // This call comes last and touches nothing afterwards, because the handler may delete end or the
  // widgets above it.
  end->focusEvent(out);
}

void Widget::implAttachFocus() {
  for (Widget* w = this; w->ow != nullptr; w = w->ow) w->ow->astate.focus = w;
  astate.focus = nullptr;
}

void Widget::paintNested(PaintEvent& e) {
  // Only the iterator and the event are used after a child painted: a handler may delete this widget.
  const Rect vp = e.viewPort();
  for (Iterator it(this); it.hasNext(); it.next()) {
    Widget* c = it.get();
    if (c == nullptr || !c->isVisible()) continue;
    const Rect& cr = c->wrect;
    // Cuts the viewport to the child, in the child's coordinates. With a viewport at x 90, 100
    // wide, and a child at x 80, 50 wide, the part starts at 10 and is min(110, 50) - 10 = 40
    // wide.
    const int vx   = std::max(vp.x - cr.x, 0);
    const int vy   = std::max(vp.y - cr.y, 0);
    const int vw   = std::min(vp.x - cr.x + vp.w, cr.w) - vx;
    const int vh   = std::min(vp.y - cr.y + vp.h, cr.h) - vy;
    if (vw <= 0 || vh <= 0) continue;
    PaintEvent nested(e, cr.x, cr.y, vx, vy, vw, vh);
    // Cleared before the handler runs, so an update() made while painting marks the child again
    // instead of being lost.
    c->astate.needToUpdate = false;
    c->dispatchPaintEvent(nested);
  }
}

void Widget::implRegisterSCut(Shortcut* s) {
  std::lock_guard<std::recursive_mutex> guard(syncSCuts);
  sCuts.push_back(s);
}

void Widget::implUnregisterSCut(Shortcut* s) {
  std::lock_guard<std::recursive_mutex> guard(syncSCuts);
  // Drops every entry equal to s; an unknown shortcut changes nothing.
  sCuts.erase(std::remove(sCuts.begin(), sCuts.end(), s), sCuts.end());
}

void Widget::paintEvent(PaintEvent&) {}

void Widget::dispatchPaintEvent(PaintEvent& e) {
  // The handler may delete the widget; its children are then gone with it.
  const std::shared_ptr<Ref> self = selfReference();
  paintEvent(e);
  if (self->widget != nullptr) paintNested(e);
}

// The one default that accepts its event; the input, focus and close defaults refuse theirs, so a
// widget that takes such an event has to override the handler.
void Widget::resizeEvent(SizeEvent& e) {
  e.accept();
}

void Widget::mouseDoubleClickEvent(MouseEvent& e) {
  // A widget that overrides only mouseDownEvent thus also gets the second press of a double click.
  mouseDownEvent(e);
}

void Widget::mouseDownEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseUpEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseMoveEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseDragEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseWheelEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::keyDownEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::keyRepeatEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::keyUpEvent(KeyEvent& e) {
  e.ignore();
}

void Widget::mouseEnterEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::mouseLeaveEvent(MouseEvent& e) {
  e.ignore();
}

void Widget::focusEvent(FocusEvent& e) {
  e.ignore();
}

void Widget::closeEvent(CloseEvent& e) {
  e.ignore();
}

void Widget::polishEvent(PolishEvent&) {}

}  // namespace Vantor
