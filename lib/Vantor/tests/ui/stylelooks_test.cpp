// The default style's looks, rectangle by rectangle and line by line through a recording device.
#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/2d/pen.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/dialog.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/fakeclock.h>
#include <vantor_kit/paintshapes.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/textfont.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgetaccess.h"

using namespace Vantor;
using vantor_kit::line;
using vantor_kit::rect;
using vantor_kit::Shape;
using Shapes = std::vector<Shape>;

namespace {

// The expected colours are written out here rather than read from the style, so a change to the
// default palette shows up as a failure. The fills are translucent, the frame and arrows opaque.
const Color frameC(0.25f, 0.25f, 0.25f, 1);
const Color surfaceC(0.8f, 0.8f, 0.85f, 0.75f);
const Color pressedC(0.4f, 0.4f, 0.45f, 0.75f);
const Color hoverC(0.5f, 0.5f, 0.55f, 0.75f);
const Color arrowC(0.1f, 0.1f, 0.15f, 1);
const Color white(1, 1, 1, 1);
const Color blue(0, 0, 1, 1);

// Glyphs stay cached in their font with the atlas they were first drawn into, so every scene
// shares one atlas that outlives the fonts.
TextureAtlas& sharedAtlas() {
  static TextureAtlas atlas;
  return atlas;
}

// Member order matters: the event refers to the device and the atlas, and the painter is built
// from the event, so each must be declared after what it uses. The 400 x 300 of the event is also
// the painter's initial scissor.
struct Scene {
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas& atlas = sharedAtlas();
  PaintEvent e{dev, atlas, 400, 300};
  Painter p{e, Painter::Preserve};
  Shapes shapes() { return vantor_kit::shapesOf(dev); }
};

// The frame of a w x h box at (x, y).
Shapes frame(int x, int y, int w, int h) {
  // The lines come as top, bottom, left, right, and the comparison depends on that order. The
  // right one ends a pixel lower than the left: for 50 x 30 at (10, 20) the left runs from (10,
  // 20) to (10, 49), the right from (59, 20) to (59, 50).
  return {line(x, y, x + w - 1, y, frameC), line(x, y + h - 1, x + w - 1, y + h - 1, frameC),
          line(x, y, x, y + h - 1, frameC), line(x + w - 1, y, x + w - 1, y + h, frameC)};
}

Shapes surface(int x, int y, int w, int h, const Color& c) {
  // The fill comes before its frame; the other way round, the translucent fill would tint the
  // inner half of the outline.
  Shapes s{rect(x, y, w, h, c)};
  const Shapes f = frame(x, y, w, h);
  s.insert(s.end(), f.begin(), f.end());
  return s;
}

TEST(StyleLooks, PanelAndDialogSurface) {
  const Style st;
  Widget w;
  const Style::Extra ex(w);
  // The null pointers serve to pick the overload by static type. The look must therefore come from
  // the element, state, rectangle and extras alone, without touching the dialog or panel.
  for (bool dialog : {false, true}) {
    Scene s;
    if (dialog)
      st.draw(s.p, static_cast<Dialog*>(nullptr), Style::E_Background, w.state(), Rect(10, 20, 50, 30), ex);
    else
      st.draw(s.p, static_cast<Panel*>(nullptr), Style::E_Background, w.state(), Rect(10, 20, 50, 30), ex);
    // The translation is taken back: this lands at the origin.
    s.p.setBrush(Brush(white, PaintDevice::NoBlend));
    s.p.drawRect(0, 0, 1, 1);
    Shapes want = surface(10, 20, 50, 30, surfaceC);
    want.push_back(rect(0, 0, 1, 1, white, 0));
    EXPECT_EQ(s.shapes(), want) << dialog;
    // Brush and pen stay set.
    EXPECT_EQ(s.p.pen().color, frameC);
    EXPECT_EQ(s.p.pen().blend, PaintDevice::Alpha);
  }
}

TEST(StyleLooks, DialogShadowDimsTheOverlayAndFramesOutside) {
  const Style st;
  Widget w;
  Scene s;
  // This overload takes the overlay rectangle as well. It first dims the whole overlay with
  // half-transparent black, then draws a frame one pixel outside the box: for x from 30 to 130 and
  // y from 40 to 90 the lines lie at x = 29 and 130, y = 39 and 90.
  st.draw(s.p, static_cast<Dialog*>(nullptr), nullptr, Style::E_Background, w.state(), Rect(30, 40, 100, 50),
          Style::Extra(w), Rect(0, 0, 400, 300));
  const Color black(0, 0, 0, 1);
  const Shapes want = {rect(0, 0, 400, 300, Color(0, 0, 0, 0.5f)), line(29, 39, 131, 39, black),
                       line(29, 90, 131, 90, black), line(29, 40, 29, 90, black),
                       line(130, 40, 130, 90, black)};
  EXPECT_EQ(s.shapes(), want);
}

TEST(StyleLooks, ButtonSurfaceByTypeAndState) {
  using WS = WidgetState;
  struct Case {
    const char* what;
    WS::ButtonType type;
    bool pressed, moveOver;
    WS::CheckState checked;
    Style::Element e;
    const Color* fill;  // null: no surface
  };
  // The rows fix which state wins. On a push button, pressed, checked and partially checked all
  // give the pressed fill, and that beats hover. A tool button shows a surface on hover but not
  // when merely pressed; a flat one shows it when pressed, but not for hover or a check mark. Menu
  // items get no surface whatever their state.
  const Case cases[] = {
      {"push", WS::T_PushButton, false, false, WS::Unchecked, Style::E_Background, &surfaceC},
      {"push pressed", WS::T_PushButton, true, false, WS::Unchecked, Style::E_Background, &pressedC},
      {"push checked", WS::T_PushButton, false, false, WS::Checked, Style::E_Background, &pressedC},
      {"push partial", WS::T_PushButton, false, true, WS::PartiallyChecked, Style::E_Background, &pressedC},
      {"push hover", WS::T_PushButton, false, true, WS::Unchecked, Style::E_Background, &hoverC},
      {"push central", WS::T_PushButton, false, false, WS::Unchecked, Style::E_CentralButton, &surfaceC},
      {"checkable", WS::T_CheckableButton, false, false, WS::Unchecked, Style::E_Background, &surfaceC},
      {"tool", WS::T_ToolButton, true, false, WS::Unchecked, Style::E_Background, nullptr},
      {"tool hover", WS::T_ToolButton, false, true, WS::Unchecked, Style::E_Background, &hoverC},
      {"flat", WS::T_FlatButton, false, true, WS::Checked, Style::E_Background, nullptr},
      {"flat pressed", WS::T_FlatButton, true, false, WS::Unchecked, Style::E_Background, &pressedC},
      {"menu item", WS::T_PushButton, true, true, WS::Checked, Style::E_MenuItemBackground, nullptr},
      {"menu item tool", WS::T_ToolButton, false, false, WS::Unchecked, Style::E_MenuItemBackground, nullptr},
  };
  const Style st;
  Widget w;
  const Style::Extra ex(w);
  for (const Case& k : cases) {
    Scene s;
    // Brush and pen get colours and blend modes that the style does not use, so a missing restore
    // is visible. The button look must put both back, whereas the panel and dialog surface leaves
    // its own pen set.
    const Brush myBrush(Color(0.3f, 0, 0, 1), PaintDevice::Add);
    const Pen myPen(Color(0, 0.3f, 0, 1), PaintDevice::NoBlend, 1.f);
    s.p.setBrush(myBrush);
    s.p.setPen(myPen);
    WS state;
    state.button   = k.type;
    state.pressed  = k.pressed;
    state.moveOver = k.moveOver;
    state.checked  = k.checked;
    st.draw(s.p, static_cast<Button*>(nullptr), k.e, state, Rect(5, 6, 40, 20), ex);
    s.p.drawLine(0, 0, 3, 0);  // back at the origin, in the restored pen
    Shapes want = k.fill != nullptr ? surface(5, 6, 40, 20, *k.fill) : Shapes{};
    want.push_back(line(0, 0, 3, 0, Color(0, 0.3f, 0, 1), 0));
    EXPECT_EQ(s.shapes(), want) << k.what;
    EXPECT_EQ(s.p.brush().color, myBrush.color) << k.what;
    EXPECT_EQ(s.p.brush().blend, PaintDevice::Add) << k.what;
  }
}

TEST(StyleLooks, ButtonChevrons) {
  struct Case {
    int w, h;
    Style::Element e;
    Shape a, b;
  };
  // The points follow from the centre and an inset of 2 per side. For the 20 x 11 up arrow the
  // centre is (10, 5), the half extents are (20 - 4) / 2 = 8 and (11 - 4) / 2 = 3, and the quarter
  // height is 1. The tip is then at y = 5 - 1 = 4, the feet 3 lower at 7, with x from 10 - 8 = 2
  // to 18.
  const Case cases[] = {
      {27, 27, Style::E_ArrowUp, line(2, 19, 13, 8, arrowC), line(13, 8, 24, 19, arrowC)},
      {27, 27, Style::E_ArrowDown, line(2, 7, 13, 18, arrowC), line(13, 18, 24, 7, arrowC)},
      {27, 27, Style::E_ArrowLeft, line(19, 2, 8, 13, arrowC), line(8, 13, 19, 24, arrowC)},
      {27, 27, Style::E_ArrowRight, line(7, 2, 18, 13, arrowC), line(18, 13, 7, 24, arrowC)},
      {20, 11, Style::E_ArrowUp, line(2, 7, 10, 4, arrowC), line(10, 4, 18, 7, arrowC)},
      {20, 11, Style::E_ArrowDown, line(2, 3, 10, 6, arrowC), line(10, 6, 18, 3, arrowC)},
      {20, 11, Style::E_ArrowLeft, line(14, 2, 6, 5, arrowC), line(6, 5, 14, 8, arrowC)},
      {20, 11, Style::E_ArrowRight, line(6, 2, 14, 5, arrowC), line(14, 5, 6, 8, arrowC)},
      // Smaller than the inset: the halves are -3 / 2 = -1 (toward zero), the quarters 0.
      {1, 1, Style::E_ArrowUp, line(1, -1, 0, 0, arrowC), line(0, 0, -1, -1, arrowC)},
      {1, 1, Style::E_ArrowRight, line(1, 1, 0, 0, arrowC), line(0, 0, 1, -1, arrowC)},
  };
  const Style st;
  Widget w;
  const Style::Extra ex(w);
  for (const Case& k : cases) {
    Scene s;
    WidgetState state;
    state.button = WidgetState::T_FlatButton;  // no surface: the chevron alone
    st.draw(s.p, static_cast<Button*>(nullptr), k.e, state, Rect(50, 60, k.w, k.h), ex);
    // The table is written for a box at the origin, so each line is shifted by the rectangle's
    // (50, 60).
    auto moved = [](Shape l) { return line(l.x1 + 50, l.y1 + 60, l.x2 + 50, l.y2 + 60, l.color); };
    EXPECT_EQ(s.shapes(), (Shapes{moved(k.a), moved(k.b)})) << k.w << "x" << k.h << " " << int(k.e);
  }
}

TEST(StyleLooks, CheckBoxSquareAndMark) {
  using WS = WidgetState;
  // 12 wide and 30 high: a square of 12 whose outline stays at the top, the mark 9 lower.
  const Shapes outline = {line(10, 5, 21, 5, frameC), line(10, 16, 21, 16, frameC),
                          line(10, 5, 10, 16, frameC), line(21, 5, 21, 17, frameC)};
  struct Case {
    const char* what;
    WS::CheckState checked;
    bool pressed;
    Shapes mark;  // at the box's origin (10, 5)
  };
  // The mark is centred in the full height, (30 - 12) / 2 = 9 down, while the outline is not. A
  // cross spans the whole square, or is inset by 2 when pressed: 0 to 12 becomes 2 to 10. The
  // partial square goes the other way, growing from an inset of 4 to one of 2. Pressing an
  // unchecked box adds no mark.
  const Case cases[] = {
      {"unchecked", WS::Unchecked, false, {}},
      {"unchecked pressed", WS::Unchecked, true, {}},
      {"checked", WS::Checked, false, {line(0, 9, 12, 21, white), line(12, 9, 0, 21, white)}},
      {"checked pressed", WS::Checked, true, {line(2, 11, 10, 19, white), line(10, 11, 2, 19, white)}},
      {"partial",
       WS::PartiallyChecked,
       false,
       {line(4, 13, 8, 13, white), line(4, 17, 8, 17, white), line(4, 13, 4, 17, white),
        line(8, 13, 8, 17, white)}},
      {"partial pressed",
       WS::PartiallyChecked,
       true,
       {line(2, 11, 10, 11, white), line(2, 19, 10, 19, white), line(2, 11, 2, 19, white),
        line(10, 11, 10, 19, white)}},
  };
  const Style st;
  Widget w;
  for (const Case& k : cases) {
    Scene s;
    WS state;
    state.checked = k.checked;
    state.pressed = k.pressed;
    st.draw(s.p, static_cast<CheckBox*>(nullptr), Style::E_Background, state, Rect(10, 5, 12, 30),
            Style::Extra(w));
    Shapes want = outline;
    // The outline is drawn first and the mark after it. The table's marks are relative to the box,
    // hence the shift by (10, 5).
    for (const Shape& m : k.mark) want.push_back(line(m.x1 + 10, m.y1 + 5, m.x2 + 10, m.y2 + 5, white));
    EXPECT_EQ(s.shapes(), want) << k.what;
  }
  // A wide box: the side is the height.
  Scene s;
  st.draw(s.p, static_cast<CheckBox*>(nullptr), Style::E_Background, WS(), Rect(0, 0, 40, 8),
          Style::Extra(w));
  EXPECT_EQ(s.shapes(), (Shapes{line(0, 0, 7, 0, frameC), line(0, 7, 7, 7, frameC), line(0, 0, 0, 7, frameC),
                                line(7, 0, 7, 8, frameC)}));
}

// Records the button draws the scroll-bar overload makes.
struct ButtonSpy : Style {
  mutable std::vector<std::pair<const Button*, Element>> calls;
  using Style::draw;
  // Overrides the Button overload and draws nothing, so the record holds just what was forwarded.
  // The method is const, which is why the list is mutable.
  void draw(Painter&, Button* b, Element e, const WidgetState&, const Rect&, const Extra&) const override {
    calls.emplace_back(b, e);
  }
};

TEST(StyleLooks, OverloadsWithoutALookAndScrollBarsAsButtons) {
  const Style st;
  Widget w;
  const Style::Extra ex(w);
  Scene s;
  st.draw(s.p, static_cast<Label*>(nullptr), Style::E_Background, w.state(), Rect(0, 0, 9, 9), ex);
  st.draw(s.p, static_cast<ComboBox*>(nullptr), Style::E_Background, w.state(), Rect(0, 0, 9, 9), ex);
  st.draw(s.p, static_cast<AbstractTextInput*>(nullptr), Style::E_Background, w.state(), Rect(0, 0, 9, 9),
          ex);
  st.draw(s.p, static_cast<ScrollBar*>(nullptr), Style::E_Background, w.state(), Rect(0, 0, 9, 9), ex);
  EXPECT_EQ(s.dev.calls.size(), 1u);  // the begin of the pass only

  const ButtonSpy spy;
  // Going through the base reference calls the scroll-bar overload of Style itself, and its inner
  // button draw comes back to the spy by virtual dispatch.
  const Style& base = spy;
  for (Style::Element e : {Style::E_Background, Style::E_ArrowUp, Style::E_CentralButton})
    base.draw(s.p, static_cast<ScrollBar*>(nullptr), e, w.state(), Rect(0, 0, 9, 9), ex);
  // Three draws give two entries: the background is not passed on, while the arrow and the central
  // button are, with a null button pointer.
  ASSERT_EQ(spy.calls.size(), 2u);
  EXPECT_EQ(spy.calls[0].first, nullptr);
  EXPECT_EQ(spy.calls[0].second, Style::E_ArrowUp);
  EXPECT_EQ(spy.calls[1].second, Style::E_CentralButton);
}

// A widget whose margins and spacing the text draws use.
struct Host : Widget {
  Host() {
    setMargins(Margin(4));
    setSpacing(2);
  }
};

// An icon of two sprites per state: 10 x 6 and 20 x 40 normal, 8 x 4 disabled.
struct IconScene : Scene {
  Icon icon;
  IconScene() {
    // 3200 bytes cover the largest sprite, 20 x 40 at 4 bytes a pixel; the smaller ones read from
    // the start of the same buffer.
    std::vector<std::uint8_t> px(20 * 40 * 4, 200);
    icon.set(Icon::ST_Normal, atlas.load(px.data(), 10, 6, TextureFormat::RGBA8));
    icon.set(Icon::ST_Normal, atlas.load(px.data(), 20, 40, TextureFormat::RGBA8));
    icon.set(Icon::ST_Disabled, atlas.load(px.data(), 8, 4, TextureFormat::RGBA8));
  }
};

// Draws through a button so that the extras carry an icon.
struct IconButton : Button {
  explicit IconButton(const Icon& i) {
    setIcon(i);
    setSpacing(2);
  }
};

TEST(StyleLooks, TextPositionsPerElement) {
  // "ab": 16 wide, a 8 and b 11 above the baseline; in 100 x 30 with margins 4 and spacing 2.
  TextModel m("ab");
  m.setFont(vantor_kit::textFont());
  struct Case {
    const char* what;
    Style::TextElement e;
    bool icon;
    int x, y;        // the pen start handed to the model
    int iconX = -1;  // the icon's left edge, -1 for none
  };
  // A button title without an icon is centred between the margins: 4 + (92 - 16) / 2 = 42. With an
  // icon it starts right after it, at 4 + 10 + 2 = 16. The check-box title leaves room for a box
  // of 30 - 8 = 22, icon or not. The second menu text is right-aligned, 100 - 4 - 16 = 80, and
  // shows no icon. Centred elements have their baseline at (11 + 30) / 2 = 20, the others at 16.
  const Case cases[] = {
      {"button", Style::TE_ButtonTitle, false, 42, 20},
      {"label", Style::TE_LabelTitle, false, 4, 20},
      {"check box", Style::TE_CheckboxTitle, false, 4 + 22 + 2, 20},
      {"menu 1", Style::TE_MenuText1, false, 4, 16},
      {"menu 2", Style::TE_MenuText2, false, 80, 16},
      {"text edit", Style::TE_TextEditContent, false, 4, 16},
      {"line edit", Style::TE_LineEditContent, false, 4, 16},
      {"button icon", Style::TE_ButtonTitle, true, 4 + 10 + 2, 20, 4},
      {"label icon", Style::TE_LabelTitle, true, 4 + 10 + 2, 20, 4},
      {"check box icon", Style::TE_CheckboxTitle, true, 4 + 22 + 2, 20, 4},
      {"menu 1 icon", Style::TE_MenuText1, true, 4 + 10 + 2, 16, 4},
      {"menu 2 icon", Style::TE_MenuText2, true, 80, 16},
      {"line edit icon", Style::TE_LineEditContent, true, 4, 16, 4},
  };
  const Style st;
  for (const Case& k : cases) {
    IconScene s;
    IconButton b(k.icon ? s.icon : Icon());
    b.setMargins(Margin(4));
    st.draw(s.p, m, k.e, b.state(), Rect(0, 0, 100, 30), Style::Extra(b));
    Shapes want;
    // The icon is painted before the text and centred in the height, (30 - 6) / 2 = 12. The 20 x
    // 40 sprite is too tall for 30 rows, so the 10 x 6 one is used.
    if (k.iconX >= 0) want.push_back(rect(k.iconX, 12, 10, 6, Color(1, 1, 1, 1), 1, 1));
    // Glyph rectangles hang from the baseline: a is 8 high, and b starts one advance of 10 further
    // on and is 11 high.
    want.push_back(rect(k.x, k.y - 8, 8, 8, white, 1, 1));
    want.push_back(rect(k.x + 10, k.y - 11, 5, 11, white, 1, 1));
    EXPECT_EQ(s.shapes(), want) << k.what;
  }
  // No room for a box (8 high less 8 of margins): a check-box title starts at the margin.
  Scene s;
  Host h;
  // Unclipped, a would cover rows 1 to 9 and b rows -2 to 9; cutting at 0 and 8 leaves heights of
  // 7 and 8.
  st.draw(s.p, m, Style::TE_CheckboxTitle, h.state(), Rect(0, 0, 100, 8), Style::Extra(h));
  // Baseline (11 + 8) / 2 = 9, clipped to the 8 rows of the widget.
  EXPECT_EQ(s.shapes(), (Shapes{rect(4, 1, 8, 7, white, 1, 1), rect(14, 0, 5, 8, white, 1, 1)}));
}

TEST(StyleLooks, IconsAloneAreCentredAndFollowTheDisabledState) {
  // A model with a font but no text: the icon is then centred on its own, at (100 - 10) / 2 = 45,
  // instead of standing at the left margin.
  TextModel none;
  none.setFont(vantor_kit::textFont());
  const Style st;
  {
    IconScene s;
    IconButton b(s.icon);
    st.draw(s.p, none, Style::TE_ButtonTitle, b.state(), Rect(0, 0, 100, 30), Style::Extra(b));
    EXPECT_EQ(s.shapes(), (Shapes{rect(45, 12, 10, 6, white, 1, 1)}));
  }
  {
    // Disabled: the disabled sprite, 8 x 4.
    IconScene s;
    IconButton b(s.icon);
    // The state is a copy and the button itself stays enabled, so the sprite has to follow the
    // state passed to draw and not the widget behind the extras.
    WidgetState state = b.state();
    state.disabled    = true;
    st.draw(s.p, none, Style::TE_ButtonTitle, state, Rect(0, 0, 100, 30), Style::Extra(b));
    EXPECT_EQ(s.shapes(), (Shapes{rect(46, 13, 8, 4, white, 1, 1)}));
  }
  {
    // A 40 x 50 area has room for the larger sprite.
    IconScene s;
    IconButton b(s.icon);
    st.draw(s.p, none, Style::TE_ButtonTitle, b.state(), Rect(0, 0, 40, 50), Style::Extra(b));
    // The smaller side of the area, 40, is the limit, and a height of 40 just meets it. Centring
    // gives (40 - 20) / 2 = 10 and (50 - 40) / 2 = 5.
    EXPECT_EQ(s.shapes(), (Shapes{rect(10, 5, 20, 40, white, 1, 1)}));
  }
}

// Paints the text in its own colour when the widget has none.
struct RedText : Style {
  // colors() returns a reference, so the changed set has to live in the style object rather than
  // in a local of that method.
  mutable UiColors red;
  RedText() { red.text = Color(1, 0, 0, 1); }
  const UiColors& colors() const override { return red; }
};

TEST(StyleLooks, TextColourClipAndClipRestore) {
  TextModel m("ab");
  m.setFont(vantor_kit::textFont());
  Host h;
  {
    // No colour of its own: colors() of the style in use, called virtually.
    Scene s;
    const RedText red;
    red.draw(s.p, m, Style::TE_LabelTitle, h.state(), Rect(0, 0, 100, 30), Style::Extra(h));
    const Shapes got = s.shapes();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].color, Color(1, 0, 0, 1));
  }
  {
    Scene s;
    Button b;
    b.setTextColor(Color(0, 1, 0, 0.5f));
    // A colour set on the widget takes precedence over the style's text colour, and its alpha
    // reaches the device unchanged.
    Style().draw(s.p, m, Style::TE_LabelTitle, b.state(), Rect(0, 0, 100, 30), Style::Extra(b));
    EXPECT_EQ(s.shapes()[0].color, Color(0, 1, 0, 0.5f));
  }
  {
    // Clipped to the band inside the side margins; the clip is back afterwards.
    TextModel wide("eeeeeeee");  // e: advance 14, 12 wide
    wide.setFont(vantor_kit::textFont());
    Scene s;
    // A scissor that differs from the initial one, so that restoring the old clip can be told
    // apart from resetting it to the full area.
    s.p.setScissor(1, 2, 300, 200);
    Style().draw(s.p, wide, Style::TE_LineEditContent, h.state(), Rect(0, 0, 100, 30), Style::Extra(h));
    EXPECT_EQ(s.p.scissor(), Rect(1, 2, 300, 200));
    const Shapes got = s.shapes();
    // Eight glyphs are laid out, seven arrive. The last would start at 4 + 7 * 14 = 102, beyond
    // the right margin at 96. The seventh starts at 88 and would reach 100, so it is cut from 12
    // to 8 wide.
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[6].x, 4 + 6 * 14);
    EXPECT_EQ(got[6].w, 96 - (4 + 6 * 14));
    EXPECT_EQ(got[0].y, 5);  // the glyph top, inside the band from 2 down
  }
  {
    // Margins wider than the widget: nothing shows.
    Scene s;
    Widget narrow;
    // Left and right margins add up to 120 in a width of 100, so the band for the text is empty.
    // The text must vanish rather than spill out, and the clip must still be put back.
    narrow.setMargins(Margin(60));
    Style().draw(s.p, m, Style::TE_LineEditContent, narrow.state(), Rect(0, 0, 100, 30),
                 Style::Extra(narrow));
    EXPECT_TRUE(s.shapes().empty());
    EXPECT_EQ(s.p.scissor(), Rect(0, 0, 400, 300));
  }
}

TEST(StyleLooks, CursorBlinksWithFocusAndSelectionsShowAlways) {
  // The blink phase depends on time, so the clock is faked; with the real one the number of shapes
  // would vary from run to run.
  vantor_kit::FakeClock clock(1000000);
  TextModel m("ab");
  m.setFont(vantor_kit::textFont());
  Host h;
  const TextModel::Cursor at{0, 1}, to{0, 2};
  WidgetState focused = h.state();
  focused.focus       = true;

  // The bar at the cursor, y at the top of the text (m.top + ascent - ascent), drawn before the text.
  bool seenOn = false, seenOff = false;
  // Steps of 250 over 2000 sample each 500 ms phase twice. The two flags then prove that both
  // phases came up, since a loop that met just one of them would pass without testing the other.
  for (std::uint64_t t = 1000000; t < 1002000; t += 250) {
    clock.set(t);
    // The phase is worked out from the application's tick count rather than from t, so the test
    // does not rely on the two having the same origin.
    const bool on = (Application::tickCount() / 500) % 2 == 1;
    Scene s;
    Style().draw(s.p, m, Style::TE_LineEditContent, focused, Rect(0, 0, 100, 30), Style::Extra(h, at, at));
    const Shapes got = s.shapes();
    if (on) {
      seenOn = true;
      ASSERT_EQ(got.size(), 3u);
      // The cursor stands after the first glyph, at the margin of 4 plus the advance of 10, and is
      // 3 wide and 16 high. Being the first shape, it lies beneath the text.
      EXPECT_EQ(got[0], rect(4 + 10, 4, 3, 16, blue));
    } else {
      seenOff = true;
      EXPECT_EQ(got.size(), 2u);
    }
    // Without focus, never.
    Scene u;
    Style().draw(u.p, m, Style::TE_LineEditContent, h.state(), Rect(0, 0, 100, 30), Style::Extra(h, at, at));
    EXPECT_EQ(u.shapes().size(), 2u);
  }
  EXPECT_TRUE(seenOn);
  EXPECT_TRUE(seenOff);

  // A selection shows with and without focus, and no bar with it.
  for (const WidgetState& st : {focused, h.state()}) {
    // The two times are one flash interval of 500 apart, so one falls in the visible phase and the
    // other in the hidden one; the selection must look the same in both.
    for (std::uint64_t t : {1000000u, 1000500u}) {
      clock.set(t);
      Scene s;
      Style().draw(s.p, m, Style::TE_LineEditContent, st, Rect(0, 0, 100, 30), Style::Extra(h, at, to));
      const Shapes got = s.shapes();
      ASSERT_EQ(got.size(), 3u);
      // The selection runs from cursor 1 to cursor 2 and thus covers b alone: it starts at 4 + 10
      // and is 16 - 10 = 6 wide. A count of three shapes rules out an extra cursor bar.
      EXPECT_EQ(got[0], rect(4 + 10, 4, 6, 16, blue));
    }
  }
}

TEST(StyleLooks, EditCursorOfTheStyle) {
  struct Case {
    bool editable, focus, anim, drawn;
  };
  // The cursor needs an editable state, focus and the animation flag together. Rows two to four
  // each drop one of them, so ignoring any single condition fails a row.
  const Case cases[] = {{true, true, true, true},
                        {false, true, true, false},
                        {true, false, true, false},
                        {true, true, false, false},
                        {false, false, false, false}};
  for (const Case& k : cases) {
    Scene s;
    WidgetState st;
    st.editable = k.editable;
    st.focus    = k.focus;
    Style().drawCursor(s.p, st, 20, 15, k.anim);
    // The bar is 2 wide and straddles x = 20, hence the left edge at 19; it runs from the top down
    // to 15. Its blend value of 0 differs from the bar drawn along with the text.
    EXPECT_EQ(s.shapes(), k.drawn ? Shapes{rect(19, 0, 2, 15, blue, 0)} : Shapes{});
  }
}

}  // namespace

namespace {

// The controls' own paint handlers reach the default looks.
TEST(StyleLooks, ControlsPaintInTheDefaultLook) {
  // The button is built while the test font is the application's. The glyph sizes expected below
  // are those of that font, although the application font is reset before the text is set.
  Application::setFont(vantor_kit::textFont());
  Button b;
  Application::setFont(Font());
  b.resize(40, 27);
  b.setText("ab");
  Panel panel;
  panel.resize(30, 20);
  Scene s;
  // Runs the control's own paint handler on the scene's event, so the result depends on what the
  // control hands to the style: its state, its rectangle and its title. The panel gets a fresh
  // scene below, which keeps the button's shapes out of its list.
  WidgetTestAccess::paint(b, s.e);
  Shapes want = surface(0, 0, 40, 27, surfaceC);
  // The title is centred: x = 4 + (40 - 16 - 8) / 2, baseline (11 + 27) / 2.
  want.push_back(rect(12, 19 - 8, 8, 8, white, 1, 1));
  want.push_back(rect(22, 19 - 11, 5, 11, white, 1, 1));
  EXPECT_EQ(s.shapes(), want);

  Scene t;
  WidgetTestAccess::paint(panel, t.e);
  EXPECT_EQ(t.shapes(), surface(0, 0, 30, 20, surfaceC));
}

}  // namespace
