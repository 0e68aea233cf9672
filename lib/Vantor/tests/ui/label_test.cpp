/*
 * Checks how a Label settles its font, measures itself and paints. The font comes from the
 * application unless the label has a real one of its own, and text, font and margins together give
 * the size hint. Measuring and painting go through the Style, so a recording style stands in to
 * show which arguments the label hands over and in what order.
 */
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/system/application.h>
#include <Vantor/ui/controls/label.h>
#include <Vantor/ui/event.h>
#include <Vantor/ui/panel.h>
#include <Vantor/ui/style.h>
#include <vantor_kit/recordingpaintdevice.h>
#include <vantor_kit/textfont.h>
#include <vantor_kit/widgetfixtures.h>

#include <gtest/gtest.h>

#include <vector>

#include "widgetaccess.h"

using namespace Vantor;

namespace {

// The application font for one test.
struct AppFont {
  explicit AppFont(const Font& f) { Application::setFont(f); }
  // An empty font is put back, not the one set before, so two of these must not overlap in time.
  ~AppFont() { Application::setFont(Font()); }
};

TEST(Label, StartsWithTheApplicationFontAndTheHintOfNoText) {
  const AppFont app(vantor_kit::textFont(20));
  Label l;
  EXPECT_EQ(l.font().pixelSize(), 20.f);
  EXPECT_FALSE(l.font().isEmpty());
  EXPECT_EQ(l.sizePolicy().typeH, Preferred);
  EXPECT_EQ(l.sizePolicy().typeV, Fixed);
  EXPECT_EQ(l.focusPolicy(), ClickFocus);
  EXPECT_EQ(l.sizeHint(), Size(0, 20));  // no bytes: no width, one line
  EXPECT_EQ(l.textColor(), Color(0, 0, 0, 0));
}

TEST(Label, TextFontAndColour) {
  const AppFont app(vantor_kit::textFont());
  Label l;
  l.setMargins(Margin(1, 2, 3, 4));
  WidgetTestAccess::clearUpdate(l);
  l.setText("ab");
  EXPECT_TRUE(l.needToUpdate());
  // The margins are left, right, top and bottom: 1 + 2 = 3 is added to the width and 3 + 4 = 7 to
  // the height.
  EXPECT_EQ(l.sizeHint(), Size(16 + 3, 16 + 7));  // the style's hint and the margins

  // A real font of its own is used; the hint follows without a repaint.
  WidgetTestAccess::clearUpdate(l);
  l.setFont(vantor_kit::textFont(32));
  EXPECT_FALSE(l.needToUpdate());
  EXPECT_EQ(l.font().pixelSize(), 32.f);
  EXPECT_EQ(l.sizeHint(), Size(32 + 3, 32 + 7));
  // Setting a text keeps it.
  l.setText(std::string("abd"));
  // At 16 pixels "ab" is 16 wide and "abd" 28; the font of 32 doubles that to 56, which shows the
  // new text was measured with the label's own font.
  EXPECT_EQ(l.sizeHint(), Size(56 + 3, 32 + 7));

  // An empty font gives the text back to the application font.
  l.setFont(Font());
  EXPECT_EQ(l.font().pixelSize(), 16.f);
  EXPECT_FALSE(l.font().isEmpty());
  EXPECT_EQ(l.sizeHint(), Size(28 + 3, 16 + 7));

  WidgetTestAccess::clearUpdate(l);
  l.setTextColor(Color(0, 0, 1, 1));
  EXPECT_TRUE(l.needToUpdate());
  EXPECT_EQ(l.textColor(), Color(0, 0, 1, 1));
}

TEST(Label, PaintsAndMeasuresThroughTheStyle) {
  std::vector<vantor_kit::DrawCall> draws;
  std::vector<vantor_kit::SizeHintCall> hints;
  vantor_kit::RecordingPaintDevice dev;
  TextureAtlas atlas;
  Label l;
  l.setStyle(new vantor_kit::RecordingStyle(&draws, nullptr, &hints));
  l.setText("hi");
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].what, "label");
  EXPECT_EQ(hints[0].element, Style::E_Background);
  // Addresses are compared, not values: the style is given the label's own text and margins, not
  // copies.
  EXPECT_EQ(hints[0].model, &l.text());
  EXPECT_EQ(hints[0].text, "hi");
  EXPECT_EQ(hints[0].margin, &l.margins());

  l.resize(70, 20);
  l.setTextColor(Color(1, 0, 0, 1));
  PaintEvent e(dev, atlas, 800, 600);
  WidgetTestAccess::paint(l, e);
  // The background has to come first, or it would cover the text.
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].what, "label");
  EXPECT_EQ(draws[0].widget, static_cast<const void*>(&l));
  EXPECT_EQ(draws[0].element, Style::E_Background);
  EXPECT_EQ(draws[1].what, "text");
  EXPECT_EQ(draws[1].textElement, Style::TE_LabelTitle);
  EXPECT_EQ(draws[1].text, "hi");
  for (const vantor_kit::DrawCall& c : draws) {
    EXPECT_EQ(c.rect, Rect(0, 0, 70, 20));
    EXPECT_EQ(c.margin, &l.margins());
    EXPECT_EQ(c.icon, &Style::emptyIcon);
    EXPECT_EQ(c.fontColor, &l.textColor());
  }
  EXPECT_EQ(dev.calls.front(), "begin preserve 800x600");
}

TEST(Label, DefaultStyleHintsWithoutAModel) {
  Label l;
  const Style st;
  EXPECT_EQ(st.sizeHint(&l, Style::E_Background, nullptr, Style::Extra(l)), Size(0, 0));
  // The cast changes only the static type, by which C++ picks an overload, so the label is
  // measured as a plain Widget.
  EXPECT_EQ(st.sizeHint(static_cast<Widget*>(&l), Style::E_Background, &l.text(), Style::Extra(l)),
            Size(0, 0));
  EXPECT_EQ(st.sizeHint(static_cast<Panel*>(nullptr), Style::E_Background, &l.text(), Style::Extra(l)),
            Size(0, 0));
}

}  // namespace
