/*
 * Follows a dialogue from opening to end: how choices are built and taken, what holds them back,
 * trading, input and the camera. The fixture supplies the choices and records which lists were
 * asked for and which entries ran, so a test can check the window's requests as well as its state.
 * Opening only prepares the dialogue, and the next tick builds the choices. A running line, or a
 * speaker's output barrier ahead of the world clock, delays taking a choice, starting a trade and
 * ending the dialogue, so the tests remove these obstacles one by one.
 */
#include "dialogfixture.h"

#include "world/objects/interactive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dialogfixture::Choices;
using dialogfixture::DialogFixture;
using State = DialogMenu::State;
using Event = Vantor::Event;

class DialogMenuTest : public DialogFixture {};

std::vector<std::string> titles(const Choices& v) {
  std::vector<std::string> out;
  for (auto& c : v) out.push_back(c.title);
  return out;
}

TEST_F(DialogMenuTest, OpeningWaitsForTheNextTickThenOffersTheImportantEntries) {
  makeDialog();
  top       = {choice("Hello", 10), choice("Bye", 11)};
  important = {choice("Listen!", 12)};
  AiOuputPipe* out = nullptr;
  dlg->openPipe(*pl, *npc, out);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(dlg->dialogState(), State::PreStart);
  EXPECT_TRUE(asked.empty()) << "no choices are built when the pipe opens";
  EXPECT_TRUE(dlg->isActive());
  EXPECT_TRUE(dlg->isNpcInDialog(npc));
  // With null the answer is whether a dialogue is running at all: true here, false once it has
  // ended.
  EXPECT_TRUE(dlg->isNpcInDialog(nullptr));
  EXPECT_FALSE(out->isFinished());

  // Opened between the pipe and the tick, to show that the tick is what closes it.
  inv->open(*pl);
  ASSERT_EQ(inv->isOpen(), InventoryMenu::State::Equip);
  dlg->tick(16);
  EXPECT_EQ(dlg->dialogState(), State::Active);
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::Closed) << "the inventory closes as the dialogue starts";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].important);
  // As long as there is an important entry it is offered without the ordinary ones. It has a
  // title, so it waits for the player instead of running by itself.
  EXPECT_EQ(titles(dlg->choices()), std::vector<std::string>{"Listen!"});
  EXPECT_TRUE(ran.empty());

  // Taking it rebuilds the top level without the important ones.
  press(Event::K_Return);
  EXPECT_EQ(ran, std::vector<uint32_t>{12});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_FALSE(asked[1].important);
  // The entry just taken is named as an exception, so the rebuilt list can leave it out.
  EXPECT_EQ(asked[1].except, std::vector<uint32_t>{12});
  EXPECT_EQ(titles(dlg->choices()), (std::vector<std::string>{"Hello", "Bye"}));
  EXPECT_EQ(dlg->choiceDepth(), 0u);
}

TEST_F(DialogMenuTest, UntitledFirstEntryIsTakenAtOnceAndSubChoicesFollow) {
  makeDialog();
  // The empty title makes the first entry run within start, before a key is pressed. Its
  // sub-choices then replace the top level and the depth becomes 1.
  top      = {choice("", 20), choice("Later", 21)};
  subs[20] = {choice("Yes", 30), choice("No", 31)};
  // Told once, the entry is not offered again.
  onRun[20] = [this] { top.erase(top.begin()); };
  start();
  EXPECT_EQ(ran, std::vector<uint32_t>{20});
  EXPECT_EQ(titles(dlg->choices()), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(dlg->choiceDepth(), 1u);
  EXPECT_EQ(dlg->told(), std::vector<uint32_t>{20});

  press(Event::K_Down);
  press(Event::K_Return);
  EXPECT_EQ(ran, (std::vector<uint32_t>{20, 31}));
  // No sub-choices under "No": the top level again.
  EXPECT_EQ(titles(dlg->choices()), std::vector<std::string>{"Later"});
  // The index was 1 when the second sub-choice was taken. That lies beyond the single entry now
  // listed, so the selection starts again at 0.
  EXPECT_EQ(dlg->selection(), 0u);
}

TEST_F(DialogMenuTest, NothingIsTakenWhileALineRunsOrASpeakerStillHasOutput) {
  makeDialog();
  top      = {choice("Hello", 10)};
  lineTime = 1000;
  AiOuputPipe* out = start();
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  press(Event::K_Return);
  EXPECT_TRUE(ran.empty()) << "a line is being spoken";
  runLines();
  // The line is over, yet a barrier ahead of the world clock blocks the choice just the same, for
  // the key as for the mouse.
  npc->aiOutputBarrier = world->tickCount() + 500;
  press(Event::K_Return);
  EXPECT_TRUE(ran.empty()) << "the character has output pending";
  Vantor::MouseEvent left(0, 0, Event::ButtonLeft);
  dlg->mouseDownEvent(left);
  EXPECT_TRUE(ran.empty());
  // Clearing this barrier lets the same click through, so nothing else was holding the choice
  // back.
  npc->aiOutputBarrier = 0;
  dlg->mouseDownEvent(left);
  EXPECT_EQ(ran, std::vector<uint32_t>{10});
}

TEST_F(DialogMenuTest, EndsOnTheFirstTickWithNothingLeft) {
  makeDialog();
  top = {choice("Bye", 10)};
  AiOuputPipe* out = start();
  // The last entry says one line and takes itself off the list.
  lineTime   = 300;
  // Runs inside the key press below and uses locals of this test. Emptying the list here is what
  // leaves the window with no choices when it rebuilds the top level.
  onRun[10] = [&] {
    ASSERT_TRUE(out->output(*pl, "DIA_BYE"));
    top.clear();
  };
  press(Event::K_Return);
  EXPECT_TRUE(dlg->choices().empty());
  EXPECT_EQ(dlg->dialogState(), State::Active);
  dlg->tick(200);
  EXPECT_EQ(dlg->dialogState(), State::Active) << "the line still runs";
  npc->aiOutputBarrier = world->tickCount() + 1;
  // 200 + 500 ms use up the 300 ms line even when opening and closing the subtitle take 200 ms
  // each.
  dlg->tick(500);
  EXPECT_EQ(dlg->dialogState(), State::Active) << "the line is over, the character still has output";
  npc->aiOutputBarrier = 0;
  // The spoken line holds its speaker until the world clock passes it; this stage's clock stands.
  pl->aiOutputBarrier = 0;
  // Line, barriers and choices are now gone together, and one tick ends the dialogue and finishes
  // the pipe.
  dlg->tick(16);
  EXPECT_EQ(dlg->dialogState(), State::Idle);
  EXPECT_FALSE(dlg->isActive());
  EXPECT_TRUE(out->isFinished());
  EXPECT_FALSE(dlg->isNpcInDialog(nullptr));
}

TEST_F(DialogMenuTest, ClosingWhileAChoiceRunsEndsTheDialogue) {
  makeDialog();
  top = {choice("Go away", 10)};
  AiOuputPipe* out = start();
  // The close succeeds because no line is running. The window has to notice it when the entry
  // returns, or it would build choices for a dialogue that has ended, so the count below stays at
  // the one request made on opening.
  onRun[10] = [&] { EXPECT_TRUE(out->close()); };
  press(Event::K_Return);
  EXPECT_EQ(dlg->dialogState(), State::Idle);
  EXPECT_EQ(asked.size(), 1u) << "no top level is offered after the close";
}

TEST_F(DialogMenuTest, TradeEntryOpensTradingOnceEveryLineIsSpoken) {
  makeDialog();
  // The third argument marks an entry that leads to trading.
  top      = {choice("Show me your goods", 10, true), choice("Bye", 11)};
  lineTime = 500;
  AiOuputPipe* out = start();
  onRun[10] = [&] { ASSERT_TRUE(out->output(*npc, "DIA_GOODS")); };
  press(Event::K_Return);
  // The trade is only noted for now. It opens on the first tick that finds the line finished and
  // the barriers of both speakers passed, and the dialogue stays active behind it.
  EXPECT_TRUE(dlg->tradePending());
  dlg->tick(400);
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::Closed);
  pl->aiOutputBarrier = world->tickCount() + 1;
  dlg->tick(500);
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::Closed) << "the player still has output pending";
  pl->aiOutputBarrier = 0;
  // The spoken line holds its speaker until the world clock passes it; this stage's clock stands.
  npc->aiOutputBarrier = 0;
  dlg->tick(16);
  EXPECT_EQ(inv->isOpen(), InventoryMenu::State::Trade);
  EXPECT_FALSE(dlg->tradePending());
  EXPECT_EQ(dlg->dialogState(), State::Active);

  // While trading, the window passes every event on.
  const size_t sel = dlg->selection();
  Vantor::KeyEvent down(Event::K_Down, Event::M_NoModifier, Event::KeyDown);
  dlg->keyDownEvent(down);
  EXPECT_FALSE(down.isAccepted());
  Vantor::MouseEvent wheel(0, 0, Event::ButtonNone, Event::M_NoModifier, -120);
  dlg->mouseWheelEvent(wheel);
  EXPECT_FALSE(wheel.isAccepted());
  Vantor::MouseEvent left(0, 0, Event::ButtonLeft);
  dlg->mouseDownEvent(left);
  EXPECT_FALSE(left.isAccepted());
  EXPECT_EQ(dlg->selection(), sel);
  EXPECT_FALSE(dlg->isChoiceMenuActive());
}

TEST_F(DialogMenuTest, SelectionMovesWithTheUnsignedWrap) {
  struct Case {
    const char* what;
    size_t choices;
    size_t from;
    Event::KeyType key;
    int wheel;  // used when key is K_NoKey
    size_t want;
  };
  // Going up from 0 gives the largest size_t, which is out of range and becomes the last entry, 2
  // of 3. Going down from 2 gives 3, which becomes 0. A positive wheel value moves up and a
  // negative one down, zero does nothing, and without choices the index stays at 0.
  const Case cases[] = {
      {"up from the first", 3, 0, Event::K_Up, 0, 2},
      {"W from the first", 3, 0, Event::K_W, 0, 2},
      {"down from the last", 3, 2, Event::K_Down, 0, 0},
      {"S from the middle", 3, 1, Event::K_S, 0, 2},
      {"escape keeps it", 3, 1, Event::K_ESCAPE, 0, 1},
      {"wheel up from the first", 3, 0, Event::K_NoKey, 120, 2},
      {"wheel down", 3, 0, Event::K_NoKey, -120, 1},
      {"zero wheel", 3, 1, Event::K_NoKey, 0, 1},
      {"no choices", 0, 0, Event::K_Up, 0, 0},
  };
  makeDialog();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    top.clear();
    for (size_t i = 0; i < c.choices; ++i) top.push_back(choice("C" + std::to_string(i), uint32_t(40 + i)));
    // Keeps the dialogue open when there is nothing to offer.
    AiOuputPipe* out = nullptr;
    dlg->openPipe(*pl, *npc, out);
    // A tick of no length is enough to leave the opening state and build the choices.
    dlg->tick(0);
    for (size_t i = 0; i < c.from; ++i) press(Event::K_Down);
    ASSERT_EQ(dlg->selection(), c.from);
    if (c.key != Event::K_NoKey) {
      Vantor::KeyEvent e(c.key, Event::M_NoModifier, Event::KeyDown);
      dlg->keyDownEvent(e);
      // The key counts as used even when the selection stays put, as with escape or an empty list.
      EXPECT_TRUE(e.isAccepted());
    } else {
      Vantor::MouseEvent e(0, 0, Event::ButtonNone, Event::M_NoModifier, c.wheel);
      dlg->mouseWheelEvent(e);
    }
    EXPECT_EQ(dlg->selection(), c.want);
    // The next case opens a dialogue of its own, so this one has to end first.
    dlg->close();
  }
}

TEST_F(DialogMenuTest, IdleWindowLeavesEveryEventToTheGame) {
  makeDialog();
  Vantor::KeyEvent down(Event::K_Down, Event::M_NoModifier, Event::KeyDown);
  dlg->keyDownEvent(down);
  EXPECT_FALSE(down.isAccepted());
  Vantor::MouseEvent wheel(0, 0, Event::ButtonNone, Event::M_NoModifier, 120);
  dlg->mouseWheelEvent(wheel);
  EXPECT_FALSE(wheel.isAccepted());
  Vantor::MouseEvent right(0, 0, Event::ButtonRight);
  dlg->mouseDownEvent(right);
  EXPECT_FALSE(right.isAccepted());
  Vantor::KeyEvent other(Event::K_F, Event::M_NoModifier, Event::KeyDown);
  top = {choice("Hello", 10)};
  start();
  dlg->keyDownEvent(other);
  EXPECT_FALSE(other.isAccepted()) << "keys the window has no use for stay with the game";
}

TEST_F(DialogMenuTest, CameraLooksAtBothSpeakers) {
  makeDialog();
  top = {choice("Hello", 10)};
  pl->setRotation(10);
  npc->setRotation(200);
  pl->x = 0, pl->y = 0, pl->z = 0;
  npc->x = 300, npc->y = 100, npc->z = 400;

  Camera cam;
  cam.setSpin({5, 7});
  dlg->dialogCamera(cam);
  EXPECT_EQ(cam.spin(), Vantor::PointF(5, 7)) << "no speakers: nothing changes";
  EXPECT_EQ(cam.destTarget(), Vantor::Vec3());

  AiOuputPipe* out = start();
  dlg->dialogCamera(cam);
  // The midpoint between the two is (150, 50, 200), and the target lies 50 above it.
  EXPECT_EQ(cam.destTarget(), Vantor::Vec3(150, 100, 200));
  // The distance includes the height: the root of 90000 + 10000 + 160000, about 510.
  EXPECT_FLOAT_EQ(cam.dialogDistance(), std::sqrt(300.f * 300.f + 100.f * 100.f + 400.f * 400.f));
  // Before a line has been spoken the player counts as the speaker, so 200 - 45 = 155. The first
  // component goes to 0 whatever it was.
  EXPECT_EQ(cam.spin(), Vantor::PointF(0, 155)) << "the player speaks: the other's heading - 45";
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  dlg->dialogCamera(cam);
  EXPECT_EQ(cam.spin(), Vantor::PointF(0, 55)) << "the other speaks: the player's heading + 45";
}

TEST_F(DialogMenuTest, DialogueWithOneselfAtAnObject) {
  makeDialog();
  top = {choice("Use", 10)};
  Interactive bench;
  pl->setInteraction(&bench);
  pl->x = 10, pl->y = 20, pl->z = 30;
  AiOuputPipe* out = nullptr;
  dlg->openPipe(*pl, *pl, out);
  dlg->tick(0);
  EXPECT_TRUE(dlg->isMobsiDialog());
  Camera cam;
  cam.setSpin({5, 7});
  cam.setDialogDistance(77);
  dlg->dialogCamera(cam);
  // With the player on both sides there is no second speaker to frame. The target is the player's
  // own place raised by 50, 20 + 50 = 70, and spin and distance keep the values set above.
  EXPECT_EQ(cam.destTarget(), Vantor::Vec3(10, 70, 30));
  EXPECT_EQ(cam.spin(), Vantor::PointF(5, 7));
  EXPECT_EQ(cam.dialogDistance(), 77.f);
  // The object is a local of this test, so the player must not keep pointing at it after the
  // close.
  dlg->close();
  EXPECT_EQ(pl->currentInteract, nullptr) << "closing leaves the object";
  EXPECT_FALSE(dlg->isMobsiDialog());
}

TEST_F(DialogMenuTest, ScriptCloseWaitsForTheLine) {
  makeDialog();
  top      = {choice("Hello", 10)};
  lineTime = 200;
  AiOuputPipe* out = start();
  ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
  // A refused close changes nothing, so the script can ask again when the line is over.
  EXPECT_FALSE(out->close());
  EXPECT_EQ(dlg->dialogState(), State::Active);
  runLines();
  EXPECT_TRUE(out->close());
  EXPECT_EQ(dlg->dialogState(), State::Idle);
  EXPECT_TRUE(dlg->choices().empty());
}

TEST_F(DialogMenuTest, WorldChangeEndsTheDialogueAndClearsTheTexts) {
  makeDialog();
  top = {choice("Hello", 10)};
  start();
  dlg->print("one");
  dlg->printScreen("two", -1, -1, 5, Resources::font(1.f));
  dlg->close();
  EXPECT_EQ(dlg->printScreens().size(), 1u) << "closing keeps the screen texts";
  EXPECT_EQ(dlg->printMessages()[2].txt, "one");
  // Opened a second time so that the world change finds a running dialogue. Unlike a plain close
  // it also drops the screen texts and frees the message slots.
  start();
  dlg->onWorldChanged();
  EXPECT_EQ(dlg->dialogState(), State::Idle);
  EXPECT_TRUE(dlg->printScreens().empty());
  EXPECT_EQ(dlg->printMessages()[2].font, nullptr);
}

}  // namespace
