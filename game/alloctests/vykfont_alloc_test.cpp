/*
 * Checks that measuring, wrapping and drawing text with VykFont allocate nothing once the painter
 * is in use. The test paints through a device that drops each call, draws once to get set-up out
 * of the way, and compares allocation counts around the calls. Size and line checks then show that
 * real text was laid out.
 */
#include "utils/vykfont.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda/font.h>

#include <countingnew.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes every call and keeps nothing, so only the font's own work is counted.
class NullPaintDevice : public Vantor::PaintDevice {
 public:
  void clear() override {}
  void addPoint(const Point&) override {}
  void commitPoints() override {}
  void beginPaint(bool, uint32_t, uint32_t) override {}
  void endPaint() override {}
  size_t pushState() override { return 0; }
  void popState(size_t) override {}
  void setState(const TexPtr&, const Vantor::Color&, Vantor::TextureFormat, Vantor::ClampMode) override {}
  void setState(const Vantor::Sprite&, const Vantor::Color&) override {}
  void setTopology(Vantor::Topology) override {}
  void setBlend(Blend) override {}
};

TEST(VykFontAlloc, MeasuringWrappingAndDrawingAllocateNothing) {
  std::vector<skarda::FontGlyph> g(256);
  for (size_t i = 0; i < g.size(); ++i) g[i].width = uint8_t(4 + i % 7);
  const Vantor::Texture2d tex;
  const VykFont f(skarda::Font("F", 12, g), &tex, Vantor::Color(1, 1, 1, 1));

  // Each copy is 52 characters with one newline, so 79 copies give 4108 characters and at least 80
  // lines.
  std::string text;
  while (text.size() < 4096) text += "Lorem ipsum dolor\tsit amet,\nconsectetur  adipiscing ";
  NullPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 800u, 600u);
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  // The painter's first state change may set itself up; that is not the font's.
  f.drawText(p, 0, 20, "x");

  // The results go into plain locals and are checked later, because a test macro may allocate and
  // would be counted here.
  const size_t before    = allocationCount();
  const Vantor::Size un  = f.textSize(text);
  const Vantor::Size box = f.textSize(300, text);
  const int lines        = f.lineCount(600, text);
  f.drawText(p, 10, 20, 300, 0, text, Vantor::AlignHCenter, 1);
  f.drawText(p, 10, 20, text);
  EXPECT_EQ(allocationCount(), before);
  EXPECT_GT(un.w, 0);
  EXPECT_GT(box.h, 12 * 10);
  EXPECT_GT(lines, 10);
}

}  // namespace
