#pragma once

#include <Vantor/math/rect.h>
#include <Vantor/system/systemapi.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/recordingwidget.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vantor_kit {

// Builds `depth` levels below root, each widget with `breadth` recording children laid out in rows
// and columns (alternating by level) of equal cells that fill their owner; returns every new widget.
std::vector<RecordingWidget*> buildTree(Vantor::Widget& root, int depth, int breadth);

// One call of a style's draw operations with its arguments.
struct DrawCall {
  std::string what;  // "widget", "panel" or "shadow"
  const void* widget             = nullptr;
  const void* overlay            = nullptr;
  Vantor::Style::Element element = Vantor::Style::E_None;
  Vantor::WidgetState state;
  Vantor::Rect rect;
  Vantor::Rect overlayRect;
  const Vantor::Margin* margin = nullptr;
  int spacing                  = 0;
  Vantor::Rect scissor;  // the painter's clip rectangle when the call came
};

// A style that writes down every draw call it gets; dialogs reach it through the panel overload.
class RecordingStyle : public Vantor::Style {
 public:
  explicit RecordingStyle(std::vector<DrawCall>* log, int* deaths = nullptr) : log(log), deaths(deaths) {}
  ~RecordingStyle() override;

  using Vantor::Style::draw;
  void draw(Vantor::Painter& p, Vantor::Widget* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Panel* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Dialog* w, Vantor::UiOverlay* ov, Element e,
            const Vantor::WidgetState& st, const Vantor::Rect& r, const Extra& extra,
            const Vantor::Rect& overlayRect) const override;

 private:
  std::vector<DrawCall>* log;
  int* deaths;
};

// Reaches the protected dispatch entry points of the window-system layer, which feed the one
// dispatcher of the process.
struct SystemDispatch : Vantor::SystemApi {
  using SystemApi::dispatchClose;
  using SystemApi::dispatchFocus;
  using SystemApi::dispatchKeyDown;
  using SystemApi::dispatchKeyUp;
  using SystemApi::dispatchMouseDown;
  using SystemApi::dispatchMouseMove;
  using SystemApi::dispatchMouseUp;
  using SystemApi::dispatchMouseWheel;
  using SystemApi::dispatchResize;

  static void press(Vantor::Window& w, int x, int y,
                    Vantor::Event::MouseButton b = Vantor::Event::ButtonLeft);
  static void release(Vantor::Window& w, int x, int y,
                      Vantor::Event::MouseButton b = Vantor::Event::ButtonLeft);
  static void move(Vantor::Window& w, int x, int y);
  static void wheel(Vantor::Window& w, int x, int y, int delta);
  static void key(Vantor::Window& w, Vantor::Event::KeyType k, std::uint32_t scancode, bool down = true);
};

}  // namespace vantor_kit
