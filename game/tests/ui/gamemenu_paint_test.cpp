/*
 * Paints a game menu into a recording device and looks for exact rectangles: the background, an
 * item image, a slider knob and an item that an option hides. The menu comes from a small script
 * and a few written textures, and its coordinates, 8192 units to a side, are scaled to 800 x 600.
 * Settings change between paints to show that the open menu follows them.
 */
#include "menufixture.h"

#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <vantor_kit/paintshapes.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using game_kit::MenuScript;
using menufixture::Instance;
using menufixture::MenuFixture;

// Naming paintEvent through a derived class gets past protected access, while the pointer still
// belongs to GameMenu and so works on a plain one. Declaring a paintEvent in this struct would
// break that.
struct PaintProbe : GameMenu {
  static void paint(GameMenu& m, Vantor::PaintEvent& e) { (m.*(&PaintProbe::paintEvent))(e); }
};

class GameMenuPaint : public MenuFixture {
 protected:
  std::vector<vantor_kit::Shape> paint(GameMenu& m) {
    // Ticks before painting; the test expects a changed setting to show in the very next call.
    m.onTick();
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas(*dev_());
    Vantor::PaintEvent e(dev, atlas, uint32_t(m.w()), uint32_t(m.h()));
    PaintProbe::paint(m, e);
    return vantor_kit::shapesOf(dev);
  }
  // The recording device in paint hides the fixture's dev, which the atlas needs, hence this
  // accessor.
  static Vantor::Device* dev_() { return dev; }

  static bool has(const std::vector<vantor_kit::Shape>& shapes, int x, int y, int w, int h) {
    return std::any_of(shapes.begin(), shapes.end(), [&](const vantor_kit::Shape& s) {
      return s.kind == vantor_kit::Shape::Rect && s.x == x && s.y == y && s.w == w && s.h == h;
    });
  }
};

TEST_F(GameMenuPaint, BackgroundImagesAndSliderKnob) {
  put("_work/Data/MENU_BACK.TGA", gamegpu::tga(4, 4, std::vector<uint8_t>(64, 120)));
  put("_work/Data/ITEM.TGA", gamegpu::tga(4, 4, std::vector<uint8_t>(64, 90)));
  // No item names this file. Its 8 x 16 size gives the knob its shape.
  put("_work/Data/MENU_SLIDER_POS.TGA", gamegpu::tga(8, 16, std::vector<uint8_t>(8 * 16 * 4, 200)));
  MenuScript s;
  s.menu({"MENU_T",
          {{"DIMX", 8192}, {"DIMY", 8192}},
          {{"BACKPIC", "MENU_BACK.TGA"}, {"ITEMS[0]", "MI_IMG"}, {"ITEMS[1]", "MI_SLIDER"}, {"ITEMS[2]", "MI_HIDDEN"}},
          {}});
  s.item({"MI_IMG", {{"POSX", 1000}, {"POSY", 1000}, {"DIMX", 2000}, {"DIMY", -1}}, {{"BACKPIC", "ITEM.TGA"}}, {}});
  s.item({"MI_SLIDER",
          {{"TYPE", 2}, {"POSX", 0}, {"POSY", 4096}, {"DIMX", 4096}, {"DIMY", 1000}},
          {{"ONCHGSETOPTIONSECTION", "TEST"}, {"ONCHGSETOPTION", "vol"}},
          {}});
  s.item({"MI_HIDDEN",
          {{"POSX", 6000}, {"POSY", 6000}, {"DIMX", 1000}, {"DIMY", 1000}, {"HIDEONVALUE", 1}},
          {{"BACKPIC", "ITEM.TGA"}, {"HIDEIFOPTIONSECTIONSET", "TEST"}, {"HIDEIFOPTIONSET", "hide"}},
          {}});
  writeMenu(s);
  makeRoot();
  Morrak::settingsSetF("TEST", "vol", 0.5f);
  Morrak::settingsSetI("TEST", "hide", 1);
  root->setMenu("MENU_T", KeyCodec::Escape);
  const auto shapes = paint(open());
  EXPECT_TRUE(has(shapes, 0, 0, 800, 600)) << "the background over the whole menu";
  // Rounded down: 1000 * 800 / 8192 = 97, 1000 * 600 / 8192 = 73, 2000 units are 195 wide and 750
  // units 54 high.
  EXPECT_TRUE(has(shapes, 97, 73, 195, 54)) << "the item image, 750 units high for -1";
  // Knob scale (73 / 2) / 16: 18 x 36, halfway along 400 - 18, centred in 73.
  EXPECT_TRUE(has(shapes, 191, 318, 18, 36)) << "the slider knob";
  EXPECT_FALSE(has(shapes, 585, 439, 97, 73)) << "a hidden item is not drawn";

  Morrak::settingsSetI("TEST", "hide", 0);
  EXPECT_TRUE(has(paint(open()), 585, 439, 97, 73)) << "it shows again once its option changes";
  Morrak::settingsSetF("TEST", "vol", 7.f);
  EXPECT_TRUE(has(paint(open()), 382, 318, 18, 36)) << "the setting is clamped to 1";
}

}  // namespace
