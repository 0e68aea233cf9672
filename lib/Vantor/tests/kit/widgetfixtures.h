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
  // "widget", "panel", "shadow", "button", "checkbox", "label", "combobox", "textinput", "scrollbar"
  // or "text" (the text-model overload)
  std::string what;
  const void* widget             = nullptr;
  const void* overlay            = nullptr;
  Vantor::Style::Element element = Vantor::Style::E_None;
  Vantor::WidgetState state;
  Vantor::Rect rect;
  Vantor::Rect overlayRect;
  const Vantor::Margin* margin = nullptr;
  int spacing                  = 0;
  Vantor::Rect scissor;  // the painter's clip rectangle when the call came
  const Vantor::Icon* icon       = nullptr;
  const Vantor::Color* fontColor = nullptr;
  Vantor::TextModel::Cursor selectionStart, selectionEnd;
  // Of a text-model call: the model, its element and its text at the time.
  const Vantor::TextModel* model         = nullptr;
  Vantor::Style::TextElement textElement = Vantor::Style::TE_Last;
  std::string text;
};

// One call of a style's sizeHint operations: "widget", "panel", "button" or "label".
struct SizeHintCall {
  std::string what;
  const void* widget             = nullptr;
  Vantor::Style::Element element = Vantor::Style::E_None;
  const Vantor::TextModel* model = nullptr;
  std::string text;
  const Vantor::Margin* margin = nullptr;
  const Vantor::Icon* icon     = nullptr;
  int spacing                  = 0;
};

// A style that writes down every draw call it gets and draws nothing; dialogs reach it through the
// panel overload. Size hints are written down when a log is given, and answered as the default
// style answers them.
class RecordingStyle : public Vantor::Style {
 public:
  explicit RecordingStyle(std::vector<DrawCall>* log, int* deaths = nullptr,
                          std::vector<SizeHintCall>* hints = nullptr)
      : log(log), deaths(deaths), hints(hints) {}
  ~RecordingStyle() override;

  using Vantor::Style::draw;
  void draw(Vantor::Painter& p, Vantor::Widget* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Panel* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Button* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::CheckBox* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Label* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::ComboBox* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::Dialog* w, Vantor::UiOverlay* ov, Element e,
            const Vantor::WidgetState& st, const Vantor::Rect& r, const Extra& extra,
            const Vantor::Rect& overlayRect) const override;
  void draw(Vantor::Painter& p, Vantor::AbstractTextInput* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, Vantor::ScrollBar* w, Element e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;
  void draw(Vantor::Painter& p, const Vantor::TextModel& text, TextElement e, const Vantor::WidgetState& st,
            const Vantor::Rect& r, const Extra& extra) const override;

  Vantor::Size sizeHint(Vantor::Widget* w, Element e, const Vantor::TextModel* text,
                        const Extra& extra) const override;
  Vantor::Size sizeHint(Vantor::Panel* w, Element e, const Vantor::TextModel* text,
                        const Extra& extra) const override;
  Vantor::Size sizeHint(Vantor::Button* w, Element e, const Vantor::TextModel* text,
                        const Extra& extra) const override;
  Vantor::Size sizeHint(Vantor::Label* w, Element e, const Vantor::TextModel* text,
                        const Extra& extra) const override;

 private:
  void hint(const char* what, const void* w, Element e, const Vantor::TextModel* text,
            const Extra& extra) const;

  std::vector<DrawCall>* log;
  int* deaths;
  std::vector<SizeHintCall>* hints;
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
