#pragma once

#include <Vantor/system/timer.h>
#include <Vantor/system/vantorsignal.h>
#include <Vantor/ui/font.h>
#include <Vantor/ui/shortcut.h>
#include <Vantor/ui/textmodel.h>
#include <Vantor/ui/undostack.h>
#include <Vantor/ui/widget.h>
#include <Vantor/utility/color.h>
#include <Vantor/utility/export.h>

#include <cstddef>
#include <string>

namespace Vantor {

// The common base of the editable text controls: a text model with an edit history, a selection
// of two cursors, mouse and key editing, undo and redo shortcuts (Ctrl+Z, Ctrl+Y) and a flashing
// cursor while it has the focus.
class VANTOR_API AbstractTextInput : public Widget {
 public:
  static constexpr std::size_t StkDepth = 64;

  ~AbstractTextInput() override;

  // After every change of the text, by the program or by the user.
  Signal<void(const TextModel&)> onTextChanged;
  // After every change made by the user's keys.
  Signal<void(const TextModel&)> onTextEdited;

  TextModel::Cursor selectionStart() const { return selS; }
  TextModel::Cursor selectionEnd() const { return selE; }
  void setSelection(TextModel::Cursor start, TextModel::Cursor end);
  // Indices count the bytes of the lines without their line feeds.
  void setSelection(std::size_t start, std::size_t end);

  void setUndoRedoEnabled(bool on);
  bool isUndoRedoEnabled() const { return undoEnable; }

  void setTextColor(const Color& c);
  const Color& textColor() const { return fntCl; }

 protected:
  AbstractTextInput();

  // A null text counts as the empty text. The edit history stays.
  virtual void setText(const char* text);
  void setText(const std::string& text);
  const TextModel& text() const { return textM; }

  void setFont(const Font& f);
  // The input's own font, not the model's.
  const Font& font() const { return fnt; }

  void invalidateSizeHint();

  void paintEvent(PaintEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseUpEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;
  void mouseDragEvent(MouseEvent& e) override;
  void keyDownEvent(KeyEvent& e) override;
  void keyRepeatEvent(KeyEvent& e) override;
  void keyUpEvent(KeyEvent& e) override;
  void focusEvent(FocusEvent& e) override;

 private:
  TextModel textM;
  UndoStack<TextModel> stk;
  bool undoEnable = true;
  TextModel::Cursor selS, selE;
  Shortcut scUndo, scRedo;
  Font fnt;
  bool fntInUse = false;
  Color fntCl   = Color(0, 0, 0, 0);
  Timer anim;
  bool cursorState = false;

  void updateFont();
  void adjustSelection();
  void orderSelection();
  void handleKey(KeyEvent& e);
  void typeText(const char* t);
  void erase(bool back);
  void undo();
  void redo();
  void flash();

  friend struct TextInputTestAccess;
};

}  // namespace Vantor
