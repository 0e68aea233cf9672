/*
 * Turns mouse and key events into cursor moves and undoable edits on one text model. Typing and
 * erasing push commands on the undo stack, move the cursors, emit the signals and ask for a
 * repaint. The two cursors mark the selection and are equal when nothing is selected; a drag may
 * leave them in reverse order, so edits order them first. Whenever the text changes by another
 * route, the cursors must be clamped back into it before use.
 */
#include "abstracttextinput.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>
#include <Vantor/utility/textcodec.h>

#include <utility>

namespace Vantor {

namespace {

// Hands a key on to another widget's handler of the event's kind. The handlers are protected
// members of Widget, which a derived class may name for another widget only through itself.
struct KeyHandlers : Widget {
  static void offer(Widget& to, KeyEvent& e) {
    // A handler that leaves the key ignores it, as every handler does from an accepted event.
    e.accept();
    // The member pointers still dispatch virtually, so the receiving widget's own override runs.
    if (e.type() == Event::KeyRepeat)
      (to.*(&KeyHandlers::keyRepeatEvent))(e);
    else
      (to.*(&KeyHandlers::keyDownEvent))(e);
  }
};

}  // namespace

AbstractTextInput::AbstractTextInput()
    : scUndo(*this, Event::M_Command, Event::K_Z), scRedo(*this, Event::M_Command, Event::K_Y) {
  stk.setMaxDepth(StkDepth);
  textM.setFont(Application::font());
  setFocusPolicy(StrongFocus);
  adjustSelection();
  anim.timeout.bind(this, &AbstractTextInput::flash);
  scUndo.onActivated.bind(this, &AbstractTextInput::undo);
  scRedo.onActivated.bind(this, &AbstractTextInput::redo);
  setCursorShape(CursorShape::IBeam);
}

AbstractTextInput::~AbstractTextInput() = default;

void AbstractTextInput::setSelection(TextModel::Cursor start, TextModel::Cursor end) {
  selS = textM.clamp(start);
  selE = textM.clamp(end);
  if (selE < selS) std::swap(selS, selE);
}

void AbstractTextInput::setSelection(std::size_t start, std::size_t end) {
  setSelection(textM.charAt(start), textM.charAt(end));
}

// The history depth and both shortcuts switch together, so a disabled input does not react to the
// undo keys.
void AbstractTextInput::setUndoRedoEnabled(bool on) {
  undoEnable = on;
  stk.setMaxDepth(on ? StkDepth : 0);
  scUndo.setEnable(on);
  scRedo.setEnable(on);
}

void AbstractTextInput::setTextColor(const Color& c) {
  fntCl = c;
  update();
}

void AbstractTextInput::setText(const char* text) {
  textM.setText(text == nullptr ? "" : text);
  // The old cursors may lie outside the new text, so they are clamped before the signal lets
  // handlers read them.
  adjustSelection();
  invalidateSizeHint();
  update();
  onTextChanged(textM);
}

void AbstractTextInput::setText(const std::string& text) {
  setText(text.c_str());
}

void AbstractTextInput::setFont(const Font& f) {
  fnt = f;
  invalidateSizeHint();
  update();
}

// An empty own font leaves the model's font alone unless an own font was applied before; then the
// application font is put back once and fntInUse drops to false.
void AbstractTextInput::updateFont() {
  if (fnt.isEmpty() && !fntInUse) return;
  fntInUse = !fnt.isEmpty();
  textM.setFont(fntInUse ? fnt : Application::font());
}

void AbstractTextInput::invalidateSizeHint() {
  updateFont();
  // The width hint is zero: only the height follows the text.
  setSizeHint(Size(0, textM.sizeHint().h), margins());
}

void AbstractTextInput::adjustSelection() {
  if (!textM.isValid(selS)) selS = textM.clamp(selS);
  if (!textM.isValid(selE)) selE = textM.clamp(selE);
}

void AbstractTextInput::orderSelection() {
  if (selE < selS) std::swap(selS, selE);
}

void AbstractTextInput::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  const Style& s = style();
  const Style::Extra ex(*this);
  const Rect r(0, 0, w(), h());
  s.draw(p, this, Style::E_Background, state(), r, ex);
  s.draw(p, textM, Style::TE_TextEditContent, state(), r, ex);
}

void AbstractTextInput::mouseDownEvent(MouseEvent& e) {
  // Hit testing measures with the model's font, so the font must be current before a position is
  // turned into a cursor.
  updateFont();
  selS = selE = textM.charAt(e.x - margins().left, e.y - margins().top);
  update();
}

void AbstractTextInput::mouseDragEvent(MouseEvent& e) {
  updateFont();
  // Only the end follows the mouse; the start stays as the anchor, even when the drag runs
  // backwards.
  selE = textM.charAt(e.x - margins().left, e.y - margins().top);
  update();
}

void AbstractTextInput::mouseUpEvent(MouseEvent& e) {
  e.accept();
}

void AbstractTextInput::mouseMoveEvent(MouseEvent& e) {
  e.accept();
}

void AbstractTextInput::keyDownEvent(KeyEvent& e) {
  handleKey(e);
}

void AbstractTextInput::keyRepeatEvent(KeyEvent& e) {
  handleKey(e);
}

void AbstractTextInput::keyUpEvent(KeyEvent&) {}

void AbstractTextInput::handleKey(KeyEvent& e) {
  if (e.modifier & Event::M_Ctrl) {
    // Ctrl keys are none of the input's business, but may be its owner's (a dialog's accelerators):
    // the dispatcher offers a key to the focused widget alone, so the input hands them on.
    e.ignore();
    if (Widget* o = owner()) KeyHandlers::offer(*o, e);
    return;
  }
  // A step on a model without bytes yields the invalid cursor: it is clamped before it is used.
  adjustSelection();
  // Left moves the start, and without Shift the end joins it: a selection of 2 to 5 becomes a
  // cursor at 1, with Shift it becomes 1 to 5. Right mirrors this from the end.
  if (e.key == Event::K_Left) {
    const TextModel::Cursor c = textM.clamp(textM.advance(selS, -1));
    selS                      = c;
    if (e.modifier != Event::M_Shift) selE = c;
    update();
    return;
  }
  if (e.key == Event::K_Right) {
    const TextModel::Cursor c = textM.clamp(textM.advance(selE, 1));
    selE                      = c;
    if (e.modifier != Event::M_Shift) selS = c;
    update();
    return;
  }
  if (e.key == Event::K_Back || e.key == Event::K_Delete) {
    erase(e.key == Event::K_Back);
    return;
  }
  if (e.code == 0) return;
  if (e.key == Event::K_Return) {
    typeText("\n");
    return;
  }
  // Four bytes for the longest UTF-8 sequence and one for the terminator.
  char utf8[5] = {};
  TextCodec::toUtf8(e.code, utf8);
  typeText(utf8);
}

void AbstractTextInput::typeText(const char* t) {
  orderSelection();
  if (selS == selE)
    stk.push(textM, new TextModel::CommandInsert(t, selS));
  else
    stk.push(textM, new TextModel::CommandReplace(t, selS, selE));
  // The callers pass one character at a time, so one step lands behind it: typing x over 1 to 3 of
  // "abcd" gives "axd" with the cursor at 2.
  selS = textM.advance(selS, 1);
  selE = selS;
  onTextChanged(textM);
  onTextEdited(textM);
  update();
}

void AbstractTextInput::erase(bool back) {
  orderSelection();
  TextModel::Cursor end = selE;
  if (selS == selE) end = textM.advance(selS, back ? -1 : 1);
  // With no valid neighbour there is nothing to erase, so no command is pushed and no signal sent.
  if (!textM.isValid(end)) {
    update();
    return;
  }
  // Backspace puts the end before the start: from cursor 3 it erases 2 to 3 and must leave the
  // cursor at 2.
  const TextModel::Cursor from = std::min(selS, end);
  stk.push(textM, new TextModel::CommandErase(selS, end));
  selS = selE = from;
  onTextChanged(textM);
  onTextEdited(textM);
  update();
}

void AbstractTextInput::undo() {
  stk.undo(textM);
  adjustSelection();
  update();
}

void AbstractTextInput::redo() {
  stk.redo(textM);
  adjustSelection();
  update();
}

void AbstractTextInput::focusEvent(FocusEvent& e) {
  if (!e.in) return;
  adjustSelection();
  anim.start(Style::cursorFlashTime);
}

// Losing the focus does not stop the timer directly. If cursorState is set, the next tick clears
// it and repaints, and the tick after that stops the timer.
void AbstractTextInput::flash() {
  if (!state().focus && !cursorState) {
    anim.stop();
    return;
  }
  cursorState = !cursorState;
  update();
}

}  // namespace Vantor
