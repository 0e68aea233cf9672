#include "dialog.h"

#include <Vantor/2d/painter.h>
#include <Vantor/system/application.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/style.h>

#include <algorithm>
#include <vector>

namespace Vantor {
namespace {

// One for each running exec, innermost last: a dialog's destructor tells those of its own that
// the dialog is gone, so the loop ends without touching it.
struct ExecScope {
  const Dialog* dlg;
  bool deleted;
};
std::vector<ExecScope*> runningExecs;

}  // namespace

Dialog::Dialog() {
  resize(300, 200);
}

Dialog::~Dialog() {
  for (ExecScope* s : runningExecs)
    if (s->dlg == this) s->deleted = true;
  if (owner_ov == nullptr) return;
  Overlay* ov = owner_ov;
  owner_ov    = nullptr;
  setVisible(false);
  ov->takeWidget(this);
  delete ov;
}

int Dialog::exec() {
  if (owner_ov == nullptr) {
    auto* ov = new Overlay(*this);
    owner_ov = ov;
    SystemApi::addOverlay(ov);
    ov->setLayout(new LayShadow());
    ov->addWidget(this);
  }
  setVisible(true);
  showEvent();

  // A handler run by the nested loop may delete the dialog: the scope on the stack tells.
  ExecScope scope{this, false};
  runningExecs.push_back(&scope);
  struct Pop {
    ~Pop() { runningExecs.pop_back(); }
  } pop;
  while (!scope.deleted && isOpen() && Application::isRunning()) Application::processEvents();
  return 0;
}

void Dialog::close() {
  if (owner_ov == nullptr) return;
  Overlay* ov = owner_ov;
  owner_ov    = nullptr;
  setVisible(false);
  CloseEvent e;
  closeEvent(e);
  ov->takeWidget(this);
  delete ov;
}

void Dialog::closeEvent(CloseEvent&) {
  close();
}

void Dialog::keyDownEvent(KeyEvent& e) {
  if (e.key == Event::K_ESCAPE) close();
}

void Dialog::keyUpEvent(KeyEvent& e) {
  e.ignore();
}

void Dialog::paintEvent(PaintEvent& e) {
  Painter p(e, Painter::Preserve);
  style().draw(p, this, Style::E_Background, state(), Rect(0, 0, w(), h()), Style::Extra(*this));
}

void Dialog::paintShadow(PaintEvent& e) {
  if (owner_ov == nullptr) return;
  Painter p(e, Painter::Preserve);
  style().draw(p, this, owner_ov, Style::E_Background, state(), rect(), Style::Extra(*this),
               Rect(0, 0, owner_ov->w(), owner_ov->h()));
}

void Dialog::showEvent() {
  const Widget* o = owner();
  if (o == nullptr) return;
  setPosition((o->w() - w()) / 2, (o->h() - h()) / 2);
}

Dialog::Overlay::Overlay(Dialog& dlg) : dlg(dlg) {}

void Dialog::Overlay::paintEvent(PaintEvent& e) {
  dlg.paintShadow(e);
}

void Dialog::Overlay::mouseDownEvent(MouseEvent& e) {
  // The dialog's close deletes this overlay: nothing of it is read after the close event.
  Dialog& d = dlg;
  if (d.modal)
    e.accept();
  else
    e.ignore();
  if (!d.popup) return;
  CloseEvent ce;
  d.closeEvent(ce);
  if (ce.isAccepted()) d.close();
}

void Dialog::Overlay::mouseMoveEvent(MouseEvent& e) {
  if (dlg.modal)
    e.accept();
  else
    e.ignore();
}

void Dialog::Overlay::mouseWheelEvent(MouseEvent& e) {
  if (dlg.modal)
    e.accept();
  else
    e.ignore();
}

void Dialog::Overlay::keyDownEvent(KeyEvent& e) {
  // Escape closes the dialog, which deletes this overlay: only the event is touched afterwards.
  dlg.keyDownEvent(e);
  e.accept();
}

void Dialog::Overlay::keyUpEvent(KeyEvent& e) {
  dlg.keyUpEvent(e);
  e.accept();
}

void Dialog::Overlay::closeEvent(CloseEvent& e) {
  dlg.closeEvent(e);
}

void Dialog::LayShadow::applyLayout() {
  Widget* ov = owner();
  if (hasLay || ov->w() < 1 || ov->h() < 1) return;
  hasLay = true;
  for (std::size_t i = 0; i < count(); ++i) {
    Widget* c = at(i);
    if (auto* d = dynamic_cast<Dialog*>(c)) d->showEvent();
    int x = c->x() + c->w() > ov->w() ? ov->w() - c->w() : c->x();
    int y = c->y() + c->h() > ov->h() ? ov->h() - c->h() : c->y();
    c->setPosition(std::max(x, 0), std::max(y, 0));
  }
}

}  // namespace Vantor
