/*
 * Drives an event dispatcher with seeded random input while the widgets it visits delete, move,
 * hide and refocus one another from inside their handlers. Stress::step sends one event or paint
 * to root; the handler of a spawned widget then calls act, which reshapes the tree and may
 * dispatch again before the outer dispatch has returned. The choices come from one generator, so a
 * seed stands for a whole run. Widgets are remembered through weak references, because a raw
 * pointer can go stale whenever a handler runs.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/eventdispatcher.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/shortcut.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/recordingwidget.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "../ui/widgetaccess.h"

using namespace Vantor;
using vantor_kit::HandlerCall;
using vantor_kit::RecordingWidget;
using A = Vantor::WidgetTestAccess;

namespace {

// Handlers that reshape the tree at random while it is dispatched to, painted and polished. The
// sanitizers judge: no freed widget may be touched and none may leak.
struct Stress {
  std::mt19937 rng;
  RecordingWidget root;
  EventDispatcher d{root};
  std::vector<std::weak_ptr<Widget::Ref>> known;
  // Number of act calls on the stack; act refuses to start above 3, so at most four are nested.
  int depth    = 0;
  // Presses sent from inside handlers so far. It is never lowered, so the limit of 50 holds for
  // the whole run, not for one step.
  int nested   = 0;
  int refusals = 0;

  explicit Stress(unsigned seed) : rng(seed) {
    root.setGeometry(0, 0, 400, 400);
    root.acceptMouse = false;
    for (int i = 0; i < 12; ++i) spawn(root);
  }

  int roll(int n) { return int(rng() % unsigned(n)); }

  // Entries of dead widgets stay in known, so a draw can miss; after eight misses the result is
  // null and callers must check for it.
  Widget* pickLive() {
    for (int tries = 0; tries < 8 && !known.empty(); ++tries) {
      auto r = known[std::size_t(roll(int(known.size())))].lock();
      if (r && r->widget != nullptr) return r->widget;
    }
    return nullptr;
  }

  void spawn(Widget& owner) {
    auto* w        = new RecordingWidget;
    w->acceptMouse = roll(2) == 0;
    w->acceptKeys  = roll(2) == 0;
    w->setFocusPolicy(roll(2) == 0 ? ClickFocus : NoFocus);
    Stress* self = this;
    w->onCall    = [self, w](const HandlerCall& c) {
      // Only locals from here on: the action may delete the widget that owns this handler.
      Stress* s = self;
      s->act(w, c);
    };
    // Recorded while w is certain to exist; once setGeometry has run its handler, w may already be
    // freed.
    known.push_back(A::ref(*w));
    owner.addWidget(w);
    // Its resize handler runs in the tree and may delete it right away.
    w->setGeometry(roll(300), roll(300), 20 + roll(150), 20 + roll(150));
  }

  bool inTree(Widget* w) {
    for (Widget* i = w; i != nullptr; i = i->owner())
      if (i == &root) return true;
    return false;
  }

  void act(Widget* w, const HandlerCall&) {
    if (depth > 3) return;
    ++depth;
    Widget* other = pickLive();
    switch (roll(12)) {
      case 0:
        if (w != &root) delete w;
        break;
      case 1:
        if (w->owner() != nullptr && w->owner() != &root) delete w->owner();
        break;
      case 2:
        // The pick may be an ancestor of w, so w can vanish here too; after the switch only depth
        // is touched.
        if (other != nullptr && other != &root && other != w) delete other;
        break;
      case 3:
        if (w != &root) A::deleteLater(*w);
        break;
      case 4:
        // Putting an ancestor of w below w would close a loop in the owner chain, so such picks
        // are skipped beforehand.
        if (other != nullptr && other != w && inTree(other) && !isAncestor(other, w)) {
          try {
            w->addWidget(other);
          } catch (const std::invalid_argument&) {
            ++refusals;  // a focus handler run by the add moved w under other meanwhile
          }
        }
        break;
      case 5:
        spawn(inTree(w) ? *w : root);
        break;
      case 6:
        if (w->owner() != nullptr) delete w->owner()->takeWidget(w);
        break;
      case 7:
        w->setVisible(!w->isVisible());
        break;
      case 8:
        w->setFocus(true);
        break;
      case 9:
        if (nested < 50) {
          ++nested;
          MouseEvent e(roll(400), roll(400), Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseDown);
          d.dispatchMouseDown(root, e);
        }
        break;
      case 10:
        w->removeAllWidgets();
        break;
      default:
        break;
    }
    --depth;
  }

  static bool isAncestor(Widget* a, Widget* of) {
    for (Widget* i = of; i != nullptr; i = i->owner())
      if (i == a) return true;
    return false;
  }

  void step() {
    const int x = roll(400), y = roll(400);
    switch (roll(8)) {
      case 0: {
        MouseEvent e(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseDown);
        d.dispatchMouseDown(root, e);
        break;
      }
      case 1: {
        MouseEvent e(x, y, Event::ButtonLeft, Event::M_NoModifier, 0, 0, Event::MouseUp);
        d.dispatchMouseUp(root, e);
        break;
      }
      case 2:
      case 3: {
        MouseEvent e(x, y, Event::ButtonNone, Event::M_NoModifier, 0, 0, Event::MouseMove);
        d.dispatchMouseMove(root, e);
        break;
      }
      case 4: {
        MouseEvent e(x, y, Event::ButtonNone, Event::M_NoModifier, 120, 0, Event::MouseWheel);
        d.dispatchMouseWheel(root, e);
        break;
      }
      case 5: {
        KeyEvent e(Event::K_A, 'a', Event::M_NoModifier, roll(2) ? Event::KeyDown : Event::KeyUp);
        if (e.type() == Event::KeyDown)
          d.dispatchKeyDown(root, e, 30);
        else
          d.dispatchKeyUp(root, e, 30);
        break;
      }
      case 6: {
        vantor_kit::RecordingPaintDevice dev;
        TextureAtlas atlas;
        PaintEvent e(dev, atlas, 400, 400);
        A::paint(root, e);
        break;
      }
      default:
        // Refills the tree, which the handlers keep thinning out; with six or more children under
        // root this step does nothing.
        if (root.widgetsCount() < 6) spawn(root);
        break;
    }
  }
};

TEST(DispatchStress, RandomTreeSurgeryDuringDispatchAndPaint) {
  // 200 runs of 300 steps; each run builds its own tree and tears it down before the next seed
  // starts.
  for (unsigned seed = 1; seed <= 200; ++seed) {
    Stress s(seed);
    for (int i = 0; i < 300; ++i) s.step();
  }
  SUCCEED();
}

}  // namespace
