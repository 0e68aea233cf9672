#pragma once

#include <Vantor/ui/layout.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/uioverlay.h>
#include <Vantor/utility/export.h>

namespace Vantor {

// A panel shown above a window through an overlay of its own, centred in the window and closed by
// Escape. A modal dialog takes all mouse input of the window while open; a popup closes when the
// user clicks outside it. exec() shows it and runs a nested event loop until it closes.
class VANTOR_API Dialog : public Panel {
 public:
  Dialog();
  ~Dialog() override;

  int exec();
  void close();
  bool isOpen() const { return owner_ov != nullptr; }

  void setModal(bool m) { modal = m; }
  bool isModal() const { return modal; }
  void setPopup(bool p) { popup = p; }
  bool isPopup() const { return popup; }

 protected:
  void closeEvent(CloseEvent& e) override;
  void keyDownEvent(KeyEvent& e) override;
  void keyUpEvent(KeyEvent& e) override;
  void paintEvent(PaintEvent& e) override;

  virtual void paintShadow(PaintEvent& e);
  // Centres the dialog in its owner; runs when it is shown and once its overlay has a size.
  virtual void showEvent();

 private:
  class Overlay;
  class LayShadow;
  Overlay* owner_ov = nullptr;
  bool modal        = true;
  bool popup        = false;

  friend struct DialogTestAccess;
};

// The overlay of an open dialog: what the dialog and its children leave reaches it.
class Dialog::Overlay : public UiOverlay {
 public:
  explicit Overlay(Dialog& dlg);
  Overlay(const Overlay&)            = delete;
  Overlay& operator=(const Overlay&) = delete;

 protected:
  void paintEvent(PaintEvent& e) override;
  void mouseDownEvent(MouseEvent& e) override;
  void mouseMoveEvent(MouseEvent& e) override;
  void mouseWheelEvent(MouseEvent& e) override;
  void keyDownEvent(KeyEvent& e) override;
  void keyUpEvent(KeyEvent& e) override;
  void closeEvent(CloseEvent& e) override;

 private:
  Dialog& dlg;
};

// Centres the dialog and keeps it inside the overlay, once, when the overlay first has a size.
class Dialog::LayShadow : public Layout {
 public:
  void applyLayout() override;

 private:
  bool hasLay = false;
};

}  // namespace Vantor
