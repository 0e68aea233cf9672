/*
 * Supplies widget tests with trees of recording widgets, a style that logs its calls, and
 * synthetic input. The draw overloads of RecordingStyle share one helper that turns the arguments
 * into a log entry, labelled by the overload that was reached; the size hints are logged in the
 * same way and then passed on to the base style. SystemDispatch builds mouse and key events and
 * sends them through the dispatch functions of the window-system layer, so they take the path of
 * that layer's own input.
 */
#include "widgetfixtures.h"

#include <Vantor/2d/painter.h>

namespace vantor_kit {
namespace {

// Adds one level of children to w and then recurses into each of them. Siblings are therefore
// adjacent in out, followed by the subtrees of the first, the second and so on: depth 2 and
// breadth 3 give 3 children at 0..2, then their 9 children in groups of three, 12 widgets in all.
// A depth of 0 or less adds nothing.
void grow(Vantor::Widget& w, int depth, int breadth, std::vector<RecordingWidget*>& out) {
  if (depth <= 0) return;
  const std::size_t first = out.size();
  for (int i = 0; i < breadth; ++i) {
    auto* c = new RecordingWidget;
    c->setSizePolicy(Vantor::Expanding);
    c->setSpacing(0);
    // Rows and columns alternate, so every level fills its owner.
    c->setLayout(depth % 2 == 0 ? Vantor::Horizontal : Vantor::Vertical);
    out.push_back(&w.addWidget(c));
  }
  // The recursion appends to out, so the end of this level is fixed beforehand; otherwise the loop
  // would run on into the grandchildren. Indices stay good when the vector reallocates, where
  // iterators would not.
  const std::size_t last = out.size();
  for (std::size_t i = first; i < last; ++i) grow(*out[i], depth - 1, breadth, out);
}

// Gathers what the draw overloads have in common. Element, state, rectangle, spacing and selection
// are copied, but margin, icon and font colour are kept as addresses into extra: they tell a test
// which object was passed, and may be read only while that object lives.
DrawCall call(const char* what, const void* w, Vantor::Painter& p, Vantor::Style::Element e,
              const Vantor::WidgetState& st, const Vantor::Rect& r, const Vantor::Style::Extra& extra) {
  DrawCall c;
  c.what    = what;
  c.widget  = w;
  c.element = e;
  c.state   = st;
  c.rect    = r;
  c.margin  = &extra.margin;
  c.spacing = extra.spacing;
  c.scissor        = p.scissor();
  c.icon           = &extra.icon;
  c.fontColor      = &extra.fontColor;
  c.selectionStart = extra.selectionStart;
  c.selectionEnd   = extra.selectionEnd;
  return c;
}

}  // namespace

// The list holds plain pointers to the new widgets, without root itself; they are good only as
// long as the widgets live.
std::vector<RecordingWidget*> buildTree(Vantor::Widget& root, int depth, int breadth) {
  std::vector<RecordingWidget*> out;
  root.setSpacing(0);
  root.setLayout(Vantor::Horizontal);
  grow(root, depth, breadth, out);
  return out;
}

RecordingStyle::~RecordingStyle() {
  // The counter is optional and belongs to the caller, so it must outlive the style.
  if (deaths != nullptr) ++*deaths;
}

// The method is const, yet it may append because the log is reached through a pointer. Unlike the
// counter and the hint log, the draw log is used without a null check and must be given.
void RecordingStyle::draw(Vantor::Painter& p, Vantor::Widget* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("widget", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::Panel* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("panel", w, p, e, st, r, extra));
}

// The only overload with an overlay; it adds the overlay's address and rectangle to the common
// entry before logging it.
void RecordingStyle::draw(Vantor::Painter& p, Vantor::Dialog* w, Vantor::UiOverlay* ov, Element e,
                          const Vantor::WidgetState& st, const Vantor::Rect& r, const Extra& extra,
                          const Vantor::Rect& overlayRect) const {
  DrawCall c    = call("shadow", w, p, e, st, r, extra);
  c.overlay     = ov;
  c.overlayRect = overlayRect;
  log->push_back(c);
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::Button* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("button", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::CheckBox* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("checkbox", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::Label* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("label", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::ComboBox* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("combobox", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::AbstractTextInput* w, Element e,
                          const Vantor::WidgetState& st, const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("textinput", w, p, e, st, r, extra));
}

void RecordingStyle::draw(Vantor::Painter& p, Vantor::ScrollBar* w, Element e, const Vantor::WidgetState& st,
                          const Vantor::Rect& r, const Extra& extra) const {
  log->push_back(call("scrollbar", w, p, e, st, r, extra));
}

// This overload gets no widget and a different kind of element, so the entry has a null widget and
// E_None, with the text element in its own field. The text is copied, so later edits of the model
// do not alter the log.
void RecordingStyle::draw(Vantor::Painter& p, const Vantor::TextModel& text, TextElement e,
                          const Vantor::WidgetState& st, const Vantor::Rect& r, const Extra& extra) const {
  DrawCall c    = call("text", nullptr, p, E_None, st, r, extra);
  c.model       = &text;
  c.textElement = e;
  c.text        = text.c_str();
  log->push_back(c);
}

// Logs one size hint, or does nothing without a hint log. The model may be null, which is logged
// as an empty text; margin and icon are again addresses, not copies.
void RecordingStyle::hint(const char* what, const void* w, Element e, const Vantor::TextModel* text,
                          const Extra& extra) const {
  if (hints == nullptr) return;
  SizeHintCall c;
  c.what    = what;
  c.widget  = w;
  c.element = e;
  c.model   = text;
  c.text    = text != nullptr ? text->c_str() : "";
  c.margin  = &extra.margin;
  c.icon    = &extra.icon;
  c.spacing = extra.spacing;
  hints->push_back(c);
}

// The qualified call goes straight to the base style's answer; an unqualified one would come back
// to this override and recurse without end. The other three overloads do the same.
Vantor::Size RecordingStyle::sizeHint(Vantor::Widget* w, Element e, const Vantor::TextModel* text,
                                      const Extra& extra) const {
  hint("widget", w, e, text, extra);
  return Style::sizeHint(w, e, text, extra);
}

Vantor::Size RecordingStyle::sizeHint(Vantor::Panel* w, Element e, const Vantor::TextModel* text,
                                      const Extra& extra) const {
  hint("panel", w, e, text, extra);
  return Style::sizeHint(w, e, text, extra);
}

Vantor::Size RecordingStyle::sizeHint(Vantor::Button* w, Element e, const Vantor::TextModel* text,
                                      const Extra& extra) const {
  hint("button", w, e, text, extra);
  return Style::sizeHint(w, e, text, extra);
}

Vantor::Size RecordingStyle::sizeHint(Vantor::Label* w, Element e, const Vantor::TextModel* text,
                                      const Extra& extra) const {
  hint("label", w, e, text, extra);
  return Style::sizeHint(w, e, text, extra);
}

// Sends only the button going down; a click needs a release after it.
void SystemDispatch::press(Vantor::Window& w, int x, int y, Vantor::Event::MouseButton b) {
  Vantor::MouseEvent e(x, y, b, Vantor::Event::M_NoModifier, 0, 0, Vantor::Event::MouseDown);
  dispatchMouseDown(w, e);
}

void SystemDispatch::release(Vantor::Window& w, int x, int y, Vantor::Event::MouseButton b) {
  Vantor::MouseEvent e(x, y, b, Vantor::Event::M_NoModifier, 0, 0, Vantor::Event::MouseUp);
  dispatchMouseUp(w, e);
}

// The event names no button, even when it is sent between a press and a release.
void SystemDispatch::move(Vantor::Window& w, int x, int y) {
  Vantor::MouseEvent e(x, y, Vantor::Event::ButtonNone, Vantor::Event::M_NoModifier, 0, 0,
                       Vantor::Event::MouseMove);
  dispatchMouseMove(w, e);
}

// The delta takes the place where the other mouse events pass 0.
void SystemDispatch::wheel(Vantor::Window& w, int x, int y, int delta) {
  Vantor::MouseEvent e(x, y, Vantor::Event::ButtonNone, Vantor::Event::M_NoModifier, delta, 0,
                       Vantor::Event::MouseWheel);
  dispatchMouseWheel(w, e);
}

// The scancode is not part of the event but travels beside it. One call sends one direction, so a
// full stroke takes a second call with down set to false.
void SystemDispatch::key(Vantor::Window& w, Vantor::Event::KeyType k, std::uint32_t scancode, bool down) {
  Vantor::KeyEvent e(k, 0, Vantor::Event::M_NoModifier, down ? Vantor::Event::KeyDown : Vantor::Event::KeyUp);
  if (down)
    dispatchKeyDown(w, e, scancode);
  else
    dispatchKeyUp(w, e, scancode);
}

}  // namespace vantor_kit
