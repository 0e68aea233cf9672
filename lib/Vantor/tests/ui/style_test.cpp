/*
 * Pins the numeric values, metrics and colours of Style, its reference counting, and the size
 * hints and icon choice that build on them. StyleTestAccess reads the two counters, while Hooks
 * opens the polish calls and the sprite choice to the tests. The lifetime tests pass one style
 * between widgets and the application and watch when it dies. The application's style and font are
 * global state, so tests that change them put them back to null or to a default Font.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/button.h>
#include <Vantor/ui/controls/label.h>
#include <Vantor/ui/style.h>
#include <Vantor/ui/widget.h>
#include <vantor_kit/textfont.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <vector>

using namespace Vantor;

namespace Vantor {

// Sits in namespace Vantor, outside the unnamed namespace, because a type in an unnamed namespace
// cannot be named from another source file.
struct StyleTestAccess {
  static std::uint32_t refCnt(const Style& s) { return s.refCnt; }
  static std::uint32_t polished(const Style& s) { return s.polished; }
};

}  // namespace Vantor

namespace {

TEST(StyleValues, EnumerationsMetricsAndColours) {
  struct E {
    int value, want;
  };
  // The elements from E_Background to E_CentralButton are single bits, so they combine into a
  // mask; E_All covers the low 16 bits. The text elements count up from 0 instead and cannot be
  // combined that way.
  const E values[] = {
      {Style::E_None, 0},
      {Style::E_Background, 1},
      {Style::E_MenuBackground, 2},
      {Style::E_MenuItemBackground, 4},
      {Style::E_ArrowUp, 8},
      {Style::E_ArrowDown, 16},
      {Style::E_ArrowLeft, 32},
      {Style::E_ArrowRight, 64},
      {Style::E_CentralButton, 128},
      {Style::E_All, 65535},
      {Style::TE_ButtonTitle, 0},
      {Style::TE_CheckboxTitle, 1},
      {Style::TE_LabelTitle, 2},
      {Style::TE_TextEditContent, 3},
      {Style::TE_LineEditContent, 4},
      {Style::TE_MenuText1, 5},
      {Style::TE_MenuText2, 6},
      {Style::TE_Last, 7},
      {Style::UIIntefaceUnspecified, 0},
      {Style::UIIntefacePC, 1},
      {Style::UIIntefacePhone, 2},
      {Style::UIIntefacePad, 3},
      {Style::cursorFlashTime, 500},
  };
  for (const E& e : values) EXPECT_EQ(e.value, e.want);

  struct Idiom {
    Style::UIIntefaceCategory c;
    bool touch;
  };
  for (const Idiom& k : {Idiom{Style::UIIntefaceUnspecified, false}, Idiom{Style::UIIntefacePC, false},
                         Idiom{Style::UIIntefacePhone, true}, Idiom{Style::UIIntefacePad, true}}) {
    const Style::UIIntefaceIdiom i(k.c);
    EXPECT_EQ(i.category, k.c);
    EXPECT_EQ(i.touch, k.touch);
  }

  const Style a, b;
  EXPECT_EQ(a.idiom().category, Style::UIIntefaceUnspecified);
  EXPECT_FALSE(a.idiom().touch);
  const Style::UiMetrics& m = a.metrics();
  EXPECT_EQ(m.buttonSize, 27);
  EXPECT_EQ(m.scrollbarSize, 27);
  EXPECT_EQ(m.scrollButtonSize, 40);
  EXPECT_EQ(m.smallTextSize, 8);
  EXPECT_EQ(m.normalTextSize, 16);
  EXPECT_EQ(m.largeTextSize, 24);
  EXPECT_EQ(m.margin, 8);
  // Addresses are compared, not values: two default styles must share one metrics object, and
  // likewise one set of colours below.
  EXPECT_EQ(&a.metrics(), &b.metrics());
  EXPECT_EQ(a.colors().text, Color(1, 1, 1, 1));
  EXPECT_EQ(&a.colors(), &b.colors());
  EXPECT_EQ(a.visibleElements(), Style::E_All);
}

// Reaches the hooks and the icon choice of a style.
struct Hooks : Style {
  using Style::iconSprite;
  void callPolish(Widget& w) const { polish(w); }
  void callUnpolish(Widget& w) const { unpolish(w); }
};

TEST(StyleValues, PolishHooksAndTheIconForAState) {
  const Hooks h;
  Widget w;
  h.callPolish(w);
  h.callPolish(w);
  // The counter tallies calls rather than distinct widgets: polishing the same widget twice gives
  // 2, and one unpolish leaves 1.
  EXPECT_EQ(StyleTestAccess::polished(h), 2u);
  h.callUnpolish(w);
  EXPECT_EQ(StyleTestAccess::polished(h), 1u);

  TextureAtlas atlas;
  const std::vector<std::uint8_t> px(40 * 40, 1);
  Icon icon;
  icon.set(Icon::ST_Normal, atlas.load(px.data(), 10, 10, TextureFormat::R8));
  icon.set(Icon::ST_Normal, atlas.load(px.data(), 20, 20, TextureFormat::R8));
  icon.set(Icon::ST_Disabled, atlas.load(px.data(), 6, 6, TextureFormat::R8));
  WidgetState st;
  EXPECT_EQ(Hooks::iconSprite(icon, st, Rect(0, 0, 50, 15)).w(), 10);  // a square of min(w, h)
  EXPECT_EQ(Hooks::iconSprite(icon, st, Rect(5, 5, 25, 40)).w(), 20);
  // The disabled state picks from its own sprites: the result is 6 wide although the 20 x 20
  // normal sprite would also fit.
  st.disabled = true;
  EXPECT_EQ(Hooks::iconSprite(icon, st, Rect(0, 0, 50, 50)).w(), 6);
}

TEST(StyleLifetime, AStyleSharedByAWidgetAndTheApplicationDiesWithTheLastHolder) {
  for (bool widgetFirst : {true, false}) {
    std::vector<vantor_kit::DrawCall> log;
    int deaths = 0;
    auto* st   = new vantor_kit::RecordingStyle(&log, &deaths);
    auto* w    = new Widget;
    // The test does not delete st itself. The widget and the application each hold one reference,
    // and whichever lets go last destroys the style, so the loop tries both orders.
    w->setStyle(st);
    Application::setStyle(st);
    EXPECT_EQ(StyleTestAccess::refCnt(*st), 2u);
    if (widgetFirst) {
      delete w;
      EXPECT_EQ(deaths, 0);
      Application::setStyle(nullptr);
    } else {
      Application::setStyle(nullptr);
      EXPECT_EQ(deaths, 0);
      EXPECT_EQ(&w->style(), st);
      delete w;
    }
    EXPECT_EQ(deaths, 1);
  }
}

// The built-in style is a static object; a widget may hold it like any other style.
TEST(StyleLifetime, TheBuiltInStyleOutlivesTheWidgetsThatHoldIt) {
  Application::setStyle(nullptr);
  const Style& builtIn = Application::style();
  {
    Widget w;
    w.setStyle(&Application::style());
    EXPECT_EQ(StyleTestAccess::refCnt(builtIn), 1u);
  }
  // Reaching 0 must not destroy this style, unlike one made with new: it is used again through the
  // same reference below.
  EXPECT_EQ(StyleTestAccess::refCnt(builtIn), 0u);
  // Given to the application and taken back: still the same, still usable.
  Application::setStyle(&builtIn);
  Application::setStyle(nullptr);
  {
    Widget a, b;
    a.setStyle(&builtIn);
    b.setStyle(&builtIn);
  }
  EXPECT_EQ(&Application::style(), &builtIn);
  EXPECT_EQ(builtIn.metrics().buttonSize, 27);
  EXPECT_EQ(StyleTestAccess::refCnt(builtIn), 0u);
}

}  // namespace

namespace {

// Margins are not in the hint, but they widen the height the icon may take.
TEST(StyleValues, ButtonHintIsTextPlusTheIconThatFitsTheTitleHeight) {
  TextureAtlas atlas;
  const std::vector<std::uint8_t> px(40 * 40, 1);
  Icon icon;
  for (auto [w, h] : {std::pair{10, 6}, {20, 24}, {30, 30}})
    icon.set(Icon::ST_Normal, atlas.load(px.data(), std::uint32_t(w), std::uint32_t(h), TextureFormat::R8));
  TextModel ab("ab");
  ab.setFont(vantor_kit::textFont());  // 16 x 16
  const Style st;
  struct Case {
    int margin;
    const TextModel* text;
    const Icon* icon;
    Size want;
  };
  // The width is title plus icon plus spacing, and the height is the larger of title and icon. The
  // spacing counts even without a title, but not without an icon. With margin 8 the limit is 16 +
  // 2 * 8 = 32, so the 30 x 30 sprite is taken and the hint is 49 x 30.
  const Case cases[] = {
      {4, &ab, &icon, {16 + 20 + 3, 24}},    // the title's 16 and 8 of margins: 20 x 24 fits
      {8, &ab, &icon, {16 + 30 + 3, 30}},    // 32 high: 30 x 30 fits
      {0, &ab, &icon, {16 + 10 + 3, 16}},    // 16 high: only 10 x 6
      {4, nullptr, &icon, {0 + 10 + 3, 6}},  // no title: 8 high
      {4, &ab, &Style::emptyIcon, {16, 16}},
      {1, nullptr, &icon, {10 + 3, 6}},  // nothing fits: the first stored sprite
  };
  for (const Case& k : cases) {
    Button b;
    b.setMargins(Margin(k.margin));
    b.setSpacing(3);
    b.setIcon(*k.icon);
    EXPECT_EQ(st.sizeHint(&b, Style::E_Background, k.text, Style::Extra(b)), k.want) << k.margin;
  }
  Label l;
  EXPECT_EQ(st.sizeHint(&l, Style::E_Background, &ab, Style::Extra(l)), Size(16, 16));
}

TEST(ButtonFont, TheTitleKeepsItsFontThroughPolishAndApplicationChanges) {
  Button b;
  const Font own = vantor_kit::textFont(24);
  // A font set on the button itself must win over the application's. Each later step (application
  // font, new style, new text, application font reset) gives the button a chance to replace it,
  // and 24 must survive them all.
  b.setFont(own);
  Application::setFont(vantor_kit::textFont(12));
  b.setStyle(new Style);  // a polish: the hint again, and the font rule with it
  b.setText("a");
  Application::setFont(Font());
  EXPECT_EQ(b.font().pixelSize(), 24.f);
}

}  // namespace
