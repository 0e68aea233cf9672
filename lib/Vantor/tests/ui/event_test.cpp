/*
 * Checks events as plain value objects: they are built on the stack and read back through their
 * type, accepted flag and fields, with no window or dispatch involved. The enumeration tests pin
 * literal numbers, so renumbering one of the checked enumerators shows up as a failure. Paint
 * events need a device and an atlas, and get references into two static buffers whose addresses
 * may be compared but whose members must not be used.
 */
#include <Vantor/ui/event.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

using namespace Vantor;

namespace {

// Paint events only carry the device and atlas along; these tests never use them, so stand-in
// storage is enough and no later definition of the real classes is contradicted.
alignas(64) unsigned char deviceStorage[256], atlasStorage[256];
PaintDevice& someDevice() {
  return *reinterpret_cast<PaintDevice*>(deviceStorage);
}
TextureAtlas& someAtlas() {
  return *reinterpret_cast<TextureAtlas*>(atlasStorage);
}

TEST(Event, EveryKindStartsAcceptedWithItsOwnType) {
  PaintDevice& dev    = someDevice();
  TextureAtlas& atlas = someAtlas();
  MouseEvent mouse(1, 2, Event::ButtonLeft, Event::M_Shift, 0, 0, Event::MouseDown);
  KeyEvent key(Event::K_A, Event::M_NoModifier, Event::KeyDown);
  SizeEvent size(640, 480);
  FocusEvent focus(true, Event::ClickReason);
  CloseEvent close;
  PolishEvent polish;
  PaintEvent paint(dev, atlas, 10u, 20u);
  Event plain;

  // The table holds base pointers and owns nothing, so the checks go through Event itself and the
  // events must outlive the loop.
  struct Case {
    Event* event;
    Event::Type type;
  };
  const Case cases[] = {{&mouse, Event::MouseDown}, {&key, Event::KeyDown},  {&size, Event::Resize},
                        {&focus, Event::Focus},     {&close, Event::Close},  {&polish, Event::Polish},
                        {&paint, Event::Paint},     {&plain, Event::NoEvent}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    EXPECT_TRUE(c.event->isAccepted());
    EXPECT_EQ(c.event->type(), c.type);
    c.event->ignore();
    EXPECT_FALSE(c.event->isAccepted());
    c.event->accept();
    EXPECT_TRUE(c.event->isAccepted());
  }

  // A copy carries the state of its source.
  close.ignore();
  // The loop left this event accepted, which is also its starting state; ignoring it first is what
  // tells a copied flag from a freshly initialised one.
  CloseEvent copy(close);
  EXPECT_FALSE(copy.isAccepted());
  EXPECT_EQ(copy.type(), Event::Close);
}

TEST(Event, KeyRunsAreConsecutiveFromTheirNumbers) {
  static_assert(std::is_same_v<std::underlying_type_t<Event::KeyType>, uint8_t>);
  static_assert(std::is_same_v<std::underlying_type_t<Event::Type>, uint16_t>);
  struct Run {
    int first, last, firstValue, count;
  };
  // The runs join without gaps: 24 + 24 = 48 starts the letters, 48 + 26 = 74 the digits, and 74 +
  // 10 = 84 is K_Last.
  const Run runs[] = {
      {Event::K_F1, Event::K_F24, 24, 24},
      {Event::K_A, Event::K_Z, 48, 26},
      {Event::K_0, Event::K_9, 74, 10},
  };
  for (const auto& r : runs) {
    EXPECT_EQ(r.first, r.firstValue);
    EXPECT_EQ(r.last - r.first + 1, r.count);
  }
  // First and last values cannot show the order inside a run, so inner keys such as K_F12 and K_W
  // are checked as well.
  EXPECT_EQ(Event::K_F1 + 11, Event::K_F12);
  EXPECT_EQ(Event::K_A + 25, Event::K_Z);
  EXPECT_EQ(Event::K_A + 22, Event::K_W);
  EXPECT_EQ(Event::K_0 + 9, Event::K_9);
  EXPECT_EQ(Event::K_CapsLock, 23);
  EXPECT_EQ(Event::K_Last, 84);
  EXPECT_EQ(Event::K_Last, Event::K_9 + 1);
}

TEST(Event, SmallEnumerationsKeepTheirNumbers) {
  EXPECT_EQ(Event::Custom, 512);
  EXPECT_EQ(Event::Gesture, 17);
  EXPECT_EQ(Event::ButtonForward, 5);
  EXPECT_EQ(Event::ButtonLast, 6);
  // A result of 15 means the four modifiers together fill the low four bits and set none above; it
  // does not fix which modifier has which bit.
  EXPECT_EQ(Event::M_Shift | Event::M_Alt | Event::M_Ctrl | Event::M_Command, 15);
  EXPECT_EQ(Event::UnknownReason, 3);
}

TEST(Event, KeyEventsCarryKeyAndCharacter) {
  KeyEvent both(Event::K_A, uint32_t('a'), Event::M_Shift, Event::KeyRepeat);
  EXPECT_EQ(both.key, Event::K_A);
  EXPECT_EQ(both.code, uint32_t('a'));
  EXPECT_EQ(both.modifier, Event::M_Shift);
  EXPECT_EQ(both.type(), Event::KeyRepeat);

  // A key outside the table still delivers the character it produced.
  KeyEvent charOnly(uint32_t(0x00E9), Event::M_NoModifier, Event::KeyDown);
  EXPECT_EQ(charOnly.key, Event::K_NoKey);
  EXPECT_EQ(charOnly.code, 0x00E9u);

  KeyEvent keyOnly(Event::K_Return, Event::M_Ctrl, Event::KeyUp);
  EXPECT_EQ(keyOnly.key, Event::K_Return);
  EXPECT_EQ(keyOnly.code, 0u);
}

TEST(Event, MouseSizeAndFocusEventsKeepTheirFields) {
  // Negative position and delta show that both are kept signed. The delta and the mouse ID are
  // adjacent integers, so they get different values to expose a swap.
  MouseEvent wheel(-3, 7, Event::ButtonNone, Event::M_Alt, -120, 2, Event::MouseWheel);
  EXPECT_EQ(wheel.pos(), Point(-3, 7));
  EXPECT_EQ(wheel.delta, -120);
  EXPECT_EQ(wheel.mouseID, 2);
  EXPECT_EQ(wheel.modifier, Event::M_Alt);
  EXPECT_EQ(wheel.type(), Event::MouseWheel);

  SizeEvent fromInts(int(800), int(600));
  SizeEvent fromUnsigned(uint32_t(800), uint32_t(600));
  EXPECT_EQ(fromInts.size(), Size(800, 600));
  EXPECT_EQ(fromUnsigned.w, fromInts.w);

  FocusEvent out(false, Event::TabReason);
  EXPECT_FALSE(out.in);
  EXPECT_EQ(out.reason, Event::TabReason);
}

TEST(Event, ChildPaintEventsAddTheirOffsetToTheParentsOrigin) {
  PaintDevice& dev    = someDevice();
  TextureAtlas& atlas = someAtlas();
  PaintEvent top(dev, atlas, int32_t(1024), int32_t(768));
  EXPECT_EQ(top.orign(), Point(0, 0));
  EXPECT_EQ(top.viewPort(), Rect(0, 0, 1024, 768));

  PaintEvent child(top, 100, 50, 0, 0, 200, 100);
  PaintEvent grandChild(child, 10, 20, 5, 6, 30, 40);
  // Offsets add up level by level: 0 + 100 + 10 = 110 and 0 + 50 + 20 = 70. The view port is kept
  // as passed, not shifted by the origin.
  EXPECT_EQ(grandChild.orign(), Point(110, 70));
  EXPECT_EQ(grandChild.viewPort(), Rect(5, 6, 30, 40));
  // Width and height still come from the top event, not from the child's 200 x 100 view port.
  EXPECT_EQ(grandChild.w(), 1024u);
  EXPECT_EQ(grandChild.h(), 768u);
  EXPECT_EQ(&grandChild.device(), &dev);
  EXPECT_EQ(&grandChild.ta, &atlas);
}

}  // namespace
