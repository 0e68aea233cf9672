/*
 * Checks what the dialogue window shows while somebody speaks: the subtitle and its timing,
 * skipping, timed screen texts and the stack of short messages. A test opens a dialogue through
 * the fixture, hands lines or texts to the pipe or to the window itself, advances the window with
 * ticks, and then looks at its state or at the rectangles a paint recorded. The expected numbers
 * therefore depend on the order and length of the ticks. A running line makes the pipe refuse the
 * next one, so a test finishes one line before it starts another.
 */
#include "dialogfixture.h"

#include <Vantor/2d/painter.h>
#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using dialogfixture::DialogFixture;
using vantor_kit::Shape;

class DialogMenuSpeech : public DialogFixture {
 protected:
  // The glyph rectangles of one paint, split by the font's tint: the yellow body of a
  // character's line, and everything else.
  struct Glyphs {
    std::vector<Shape> yellow, white;
  };
  // Relies on the test font being 10 pixels high: a background of exactly that height would be
  // counted as text. Blue below 0.5 tells the yellow tint from the white one.
  Glyphs glyphsOf(const std::vector<Shape>& shapes) {
    Glyphs g;
    for (const Shape& s : shapes) {
      if (s.kind != Shape::Rect || s.h != 10) continue;
      (s.color.b() < 0.5f ? g.yellow : g.white).push_back(s);
    }
    return g;
  }
  // The subtitle background: the one rectangle at the top that is not a glyph.
  static std::vector<Shape> boxes(const std::vector<Shape>& shapes) {
    // Height 10 marks a glyph, a rectangle without area is no box, and the limit of 200 keeps the
    // search to the upper part of the 600 pixel window.
    std::vector<Shape> out;
    for (const Shape& s : shapes)
      if (s.kind == Shape::Rect && s.h != 10 && s.w > 0 && s.h > 0 && s.y < 200) out.push_back(s);
    return out;
  }
};

TEST_F(DialogMenuSpeech, LineFromAStrangerIsLoggedAndDropped) {
  makeDialog();
  top = {choice("Hello", 10)};
  AiOuputPipe* out = start();
  Npc& stranger    = addNpc("Stranger");
  game_kit::LogCapture log;
  // True means there is nothing to wait for, unlike the false that a running line gives. The
  // dropped line leaves its trace in the log and no time on the current line.
  EXPECT_TRUE(out->output(stranger, "DIA_X"));
  EXPECT_TRUE(out->outputSvm(stranger, "DIA_Y"));
  EXPECT_TRUE(log.has(Vantor::Log::Error, "unexpected aiOutput call: DIA_X"));
  EXPECT_TRUE(log.has(Vantor::Log::Error, "unexpected aiOutput call: DIA_Y"));
  EXPECT_EQ(dlg->currentLine().time, 0u);
}

TEST_F(DialogMenuSpeech, SubtitleTimelineWithAndWithoutAnimation) {
  struct Step {
    uint64_t at;      // ms since the line started
    int boxW;         // -1: no box at all
    bool text;
    bool refused;     // the speaker's next line
  };
  struct Case {
    bool animated;
    std::vector<Step> steps;
  };
  // With animation the box opens in 200 ms and closes in another 200, so a 3000 ms line lasts
  // 3400. At 100 the box is 600 * 100 / 200 = 300 wide, and at 3390 the 10 ms left give 600 * 10 /
  // 200 = 30. Text is absent while the box grows or shrinks, and the next line is refused until
  // the closing is over too.
  const Case cases[] = {
      {true,
       {{0, -1, false, true},
        {100, 300, false, true},
        {200, 600, false, true},
        {300, 600, true, true},
        {3199, 600, true, true},
        {3300, 300, false, true},
        {3390, 30, false, true},
        {3400, -1, false, false}}},
      {false, {{0, 600, false, true}, {100, 600, true, true}, {2999, 600, true, true}, {3000, -1, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.animated ? "animated" : "plain");
    resetAll();
    makeDialog(c.animated);
    top      = {choice("Hello", 10)};
    lineTime = 3000;
    AiOuputPipe* out = start();
    ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
    EXPECT_EQ(dlg->currentLine().txt, "text of DIA_LINE");
    EXPECT_EQ(dlg->currentLine().msgTime, 3000u);
    uint64_t now = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.at);
      // The table holds times since the start of the line but tick takes a length, so the
      // difference to the previous step is passed.
      dlg->tick(s.at - now);
      now               = s.at;
      const auto shapes = paint();
      const auto box    = boxes(shapes);
      if (s.boxW < 0) {
        EXPECT_TRUE(box.empty());
      } else {
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].w, s.boxW);
        EXPECT_EQ(box[0].x, (800 - s.boxW) / 2);
      }
      EXPECT_EQ(!glyphsOf(shapes).yellow.empty(), s.text);
      const bool accepted = out->output(*npc, "DIA_NEXT");
      EXPECT_EQ(!accepted, s.refused);
      // An accepted line replaces the one being measured, so the accepting step has to be the last
      // of its case.
      if (accepted) break;
    }
  }
}

TEST_F(DialogMenuSpeech, SubtitleShowsTheSpeakersNameAndIsCentred) {
  makeDialog(false);
  top      = {choice("Hello", 10)};
  lineTime = 1000;
  AiOuputPipe* out = start();
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  dlg->tick(10);
  Glyphs g = glyphsOf(paint());
  // Name, a line of text, the body's own line: 30 of 100 pixels, so 35 free above.
  ASSERT_EQ(g.white.size(), 6u) << "\"Trader\" in the default font";
  // Six glyphs of 6 pixels make the name 36 wide, so in a box from x 100 the first letter lands at
  // 100 + 564 / 2 = 382.
  EXPECT_EQ(g.white[0].x, 100 + (600 - 36) / 2);
  EXPECT_EQ(g.white[0].y, 20 + 35);
  // Spaces are recorded as glyphs too: 4 + 1 + 2 + 1 + 8 = 16.
  ASSERT_EQ(g.yellow.size(), 16u) << "\"text of DIA_LINE\" in yellow";
  EXPECT_EQ(g.yellow[0].y, 20 + 35 + 10);

  // The player's own line: no name, the normal font.
  runLines();
  ASSERT_TRUE(out->output(*pl, "DIA_MINE"));
  dlg->tick(10);
  g = glyphsOf(paint());
  EXPECT_TRUE(g.yellow.empty());
  EXPECT_EQ(g.white.size(), 16u);

  // Not for the player with the setting off, nor for anyone while trading.
  Morrak::settingsSetI("GAME", "subTitlesPlayer", 0);
  morrak->onSettingsChanged();
  EXPECT_TRUE(paint().empty());
  runLines();
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  dlg->tick(10);
  // The setting concerns the player's lines, so the other speaker's subtitle shows even with it
  // off.
  EXPECT_FALSE(paint().empty());
  inv->trade(*pl, *npc);
  ASSERT_EQ(inv->isOpen(), InventoryMenu::State::Trade);
  EXPECT_TRUE(paint().empty());
  EXPECT_NE(dlg->currentLine().time, 0u) << "the line keeps running";
}

TEST_F(DialogMenuSpeech, SkippingEndsTheLineOnTheNextTickWithoutClosingAnimation) {
  makeDialog();
  top      = {choice("Hello", 10)};
  lineTime = 3000;
  AiOuputPipe* out = start();
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  const uint64_t now = npc->world().tickCount();
  // The barrier is given in world time and covers the 3000 ms of the line.
  EXPECT_EQ(npc->aiOutputBarrier, now + 3000u);
  dlg->tick(1000);
  Vantor::KeyEvent esc(Vantor::Event::K_ESCAPE, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  dlg->keyDownEvent(esc);
  // One millisecond is left rather than none, so the line still ends through an ordinary tick.
  EXPECT_EQ(dlg->currentLine().time, 1u);
  EXPECT_TRUE(dlg->voice().isEmpty());
  EXPECT_EQ(npc->aiOutputBarrier, npc->world().tickCount()) << "the speaker's barrier is cleared";
  dlg->tick(16);
  EXPECT_EQ(dlg->currentLine().time, 0u);
  EXPECT_TRUE(boxes(paint()).empty());
  EXPECT_TRUE(out->output(*npc, "DIA_NEXT"));
}

TEST_F(DialogMenuSpeech, PrintScreenTimesAreBounded) {
  struct Case {
    int seconds;
    uint64_t ms;
  };
  // A text lasts (seconds + 1) * 1000 ms: 2 gives 3000 and -1 gives 0. Lower values stay at 0, and
  // the top is capped at 4294967295, the largest 32-bit unsigned number. 4294966 is the last count
  // that fits, since 4294967 * 1000 lies just under the cap.
  const Case cases[] = {
      {2, 3000}, {0, 1000}, {-1, 0}, {-5, 0}, {INT_MIN, 0}, {INT_MAX, 4294967295u}, {4294966, 4294967000u},
  };
  makeDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    dlg->clear();
    dlg->printScreen("txt", 0, 0, c.seconds, Resources::font(1.f));
    ASSERT_EQ(dlg->printScreens().size(), 1u);
    EXPECT_EQ(dlg->printScreens()[0].time, c.ms);
  }
}

TEST_F(DialogMenuSpeech, PrintScreenTextsAgeAndTheScriptWaitsForTheLine) {
  makeDialog();
  morrak->onPrintScreen.bind(dlg.get(), &DialogMenu::printScreen);
  top      = {choice("Hello", 10)};
  lineTime = 500;
  AiOuputPipe* out = start();
  ASSERT_TRUE(out->printScr(*npc, 2, "first", -1, -1, ""));
  ASSERT_EQ(dlg->printScreens().size(), 1u);
  EXPECT_EQ(dlg->printScreens()[0].font->fontScale(), 1.f);
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  EXPECT_FALSE(out->printScr(*npc, 2, "second", -1, -1, "")) << "refused while a line runs";
  // A new text goes to the front of the list. With 0 seconds it starts at 1000 ms, reaches 0 on
  // the first tick below and is gone after the second, which leaves the older text at index 0.
  dlg->printScreen("newest", 0, 0, 0, Resources::font(1.f));
  EXPECT_EQ(dlg->printScreens()[0].txt, "newest");
  // Ticks of 1000: 3000 left, then 2000, 1000, 0; the next tick finds less than its length.
  for (int i = 0; i < 3; ++i) dlg->tick(1000);
  ASSERT_EQ(dlg->printScreens().size(), 1u);
  EXPECT_EQ(dlg->printScreens()[0].txt, "first");
  dlg->tick(1000);
  EXPECT_TRUE(dlg->printScreens().empty());
  morrak->onPrintScreen.ubind(dlg.get(), &DialogMenu::printScreen);
}

TEST_F(DialogMenuSpeech, PrintScreenPlacement) {
  struct Case {
    int x, y;
    int left, top;
  };
  // "ab" is 12 x 10 on an 800 x 600 window.
  const Case cases[] = {
      {-1, -1, 394, 285}, {0, 0, 0, 0}, {50, 100, 400, 590}, {50, 25, 400, 147}, {-1, 0, 394, 0},
  };
  makeDialog();
  // Positions are percentages. An x of 50 gives 800 * 50 / 100 = 400 whatever the text's width,
  // while y is a share of the height less the text: 25 gives 590 * 25 / 100 = 147, rounded down. A
  // centred text sits at 285, ten pixels above the plain middle of 295.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    dlg->clear();
    dlg->printScreen("ab", c.x, c.y, 5, Resources::font(1.f));
    const auto shapes = paint();
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0].x, c.left);
    EXPECT_EQ(shapes[0].y, c.top);
  }
  // Script positions far beyond the screen draw nothing rather than wrapping around (any
  // negative one centres).
  for (int pos : {INT_MAX, 100000}) {
    SCOPED_TRACE(pos);
    dlg->clear();
    dlg->printScreen("ab", pos, pos, 5, Resources::font(1.f));
    EXPECT_TRUE(paint().empty());
  }
}

TEST_F(DialogMenuSpeech, PrintMessagesMoveUpEveryStep) {
  makeDialog();
  // A null font marks a free slot, whatever text it may still hold.
  const auto slots = [&] {
    std::vector<std::string> out;
    for (const auto& m : dlg->printMessages()) out.push_back(m.font != nullptr ? m.txt : "-");
    return out;
  };
  using Slots = std::vector<std::string>;
  dlg->print("a");
  dlg->tick(400);
  dlg->print("b");
  dlg->tick(400);
  // An empty message is dropped and takes up no slot, so the next one becomes the third.
  dlg->print("");
  dlg->print("c");
  EXPECT_EQ(slots(), (Slots{"a", "b", "c"}));
  // Ticks of 100 from the third message on.
  struct Step {
    uint64_t at;
    Slots want;
  };
  // The first move comes 1600 ms after the latest message, not after the oldest, and the later
  // moves keep that spacing. The rows at 1500, 3100 and 4700 make sure that nothing moves early.
  const Step steps[] = {
      {1500, {"a", "b", "c"}}, {1600, {"b", "c", "-"}}, {3100, {"b", "c", "-"}},
      {3200, {"c", "-", "-"}}, {4700, {"c", "-", "-"}}, {4800, {"-", "-", "-"}},
  };
  uint64_t now = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    for (; now < s.at; now += 100) dlg->tick(100);
    EXPECT_EQ(slots(), s.want);
  }

  // Drawn one empty line apart below the offset.
  dlg->print("xy");
  vantor_kit::RecordingPaintDevice dev;
  Vantor::TextureAtlas atlas;
  Vantor::PaintEvent e(dev, atlas, 800u, 600u);
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  dlg->drawMsg(p, 50);
  const auto shapes = vantor_kit::shapesOf(dev);
  // One rectangle for each letter. The message enters at the last slot although the other two are
  // free, so its top is 50 + 50 - 10 = 90.
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].x, (800 - 12) / 2);
  EXPECT_EQ(shapes[0].y, 50 + 5 * 10 - 10) << "slot 2 ends five lines below the offset";
}

}  // namespace
