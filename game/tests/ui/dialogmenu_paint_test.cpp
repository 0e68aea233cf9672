#include "dialogfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialogfixture::DialogFixture;
using vantor_kit::Shape;

// Two choices of one line each at 800 x 600: padd 20, box 600 x 60 from y0 = 540. The
// highlighted title is in the highlight font, whose glyphs are 8 wide instead of 6.
class DialogMenuPaint : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    put("_work/Data/font_old_10_white_hi.fnt", dialogfixture::glyphs(8));
  }

  struct Frame {
    int boxW = -1, boxH = -1, boxX = 0, boxY = 0;  // -1: no box
    int narrow = 0, wide = 0;                        // glyphs of the dialogue and highlight fonts
    bool subtitle = false;                           // the subtitle box at the top
  };
  Frame frame() {
    Frame f;
    for (const Shape& s : paint()) {
      if (s.kind != Shape::Rect) continue;
      if (s.h == 10 && s.w == 6) {
        ++f.narrow;
      } else if (s.h == 10 && s.w == 8) {
        ++f.wide;
      } else if (s.w > 0 && s.h > 0 && s.y < 200) {
        f.subtitle = true;
      } else if (s.w > 0 && s.h > 0) {
        f.boxW = s.w, f.boxH = s.h, f.boxX = s.x, f.boxY = s.y;
      }
    }
    return f;
  }

  void stage(bool animated, bool textures = true) {
    makeDialog(animated, textures);
    top      = {choice("Hello", 10), choice("Bye", 11)};
    lineTime = 300;
    onRun[10] = [this] { ASSERT_TRUE(dlg->aiOutput(*npc, "DIA_HELLO")); };
    start();
  }
};

TEST_F(DialogMenuPaint, ChoiceBoxGrowsThenShowsTitlesThenShrinksAfterAChoice) {
  struct Step {
    const char* what;
    uint64_t dt;
    bool select;  // Return before the tick
    Frame want;
  };
  const Step steps[] = {
      {"offered", 0, false, {-1, -1, 0, 0, 0, 0}},
      {"half open", 100, false, {300, 30, 250, 535, 0, 0}},
      {"open", 100, false, {600, 60, 100, 520, 3, 5}},
      {"taken, shrinking", 100, true, {300, 30, 250, 535, 0, 0}},
      {"gone", 100, false, {-1, -1, 0, 0, 0, 0}},
  };
  stage(true);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.select) {
      Vantor::KeyEvent e(Vantor::Event::K_Return, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
      dlg->keyDownEvent(e);
    }
    dlg->tick(s.dt);
    const Frame f = frame();
    EXPECT_EQ(f.boxW, s.want.boxW);
    EXPECT_EQ(f.boxH, s.want.boxH);
    if (s.want.boxW > 0) {
      EXPECT_EQ(f.boxX, s.want.boxX);
      EXPECT_EQ(f.boxY, s.want.boxY);
    }
    // The subtitle of the taken entry's line is drawn in the yellow font, 6 wide as well: the
    // shrinking steps count titles only when nothing is spoken.
    if (dlg->currentLine().time == 0) {
      EXPECT_EQ(f.narrow, s.want.narrow);
      EXPECT_EQ(f.wide, s.want.wide);
    }
  }
}

TEST_F(DialogMenuPaint, WithoutAnimationTheBoxAppearsAndVanishesAtOnce) {
  stage(false);
  Frame f = frame();
  EXPECT_EQ(f.boxW, 600);
  EXPECT_EQ(f.boxH, 60);
  EXPECT_EQ(f.wide, 5) << "\"Hello\" highlighted";
  EXPECT_EQ(f.narrow, 3) << "\"Bye\"";
  Vantor::KeyEvent down(Vantor::Event::K_Down, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  dlg->keyDownEvent(down);
  f = frame();
  EXPECT_EQ(f.wide, 3);
  EXPECT_EQ(f.narrow, 5);
  Vantor::KeyEvent up(Vantor::Event::K_Up, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  dlg->keyDownEvent(up);
  Vantor::KeyEvent ret(Vantor::Event::K_Return, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  dlg->keyDownEvent(ret);
  dlg->tick(0);
  f = frame();
  EXPECT_TRUE(f.subtitle);
  EXPECT_EQ(f.boxW, -1) << "only the subtitle box while the line runs";
}

TEST_F(DialogMenuPaint, MissingBackgroundKeepsTheTitles) {
  stage(true, false);
  dlg->tick(100);
  Frame f = frame();
  EXPECT_EQ(f.boxW, -1);
  EXPECT_EQ(f.wide + f.narrow, 0) << "titles wait for the box to open, drawn or not";
  dlg->tick(100);
  f = frame();
  EXPECT_EQ(f.boxW, -1);
  EXPECT_EQ(f.wide, 5);
  EXPECT_EQ(f.narrow, 3);
}

}  // namespace
