/*
 * Tests the static helpers of GameMenu, which need no root, world or script: splitting choice
 * texts, reading slot numbers and quest list kinds from names, vetting setting names, and
 * computing rectangles. Each test runs a table of inputs through one helper. Positions and sizes
 * are in units of 8192 to the full extent.
 */
#include "ui/gamemenu.h"

#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Text before '#' is a label and the entries follow it, separated by '|'. An index out of range
// gives the text before the first separator, so "Label" or "one", and an empty string if there is
// none. A NUL ends the entry.
TEST(GameMenuText, ChoiceEntries) {
  struct Case {
    std::string list;
    int32_t id;
    std::string expected;
  };
  const Case cases[] = {
      {"Label#one|two|three", 0, "one"},
      {"Label#one|two|three", 2, "three"},
      {"Label#one|two|three", 3, "Label"},
      {"Label#one|two|three", -1, "Label"},
      {"one|two", 1, "two"},
      {"one|two", 5, "one"},
      {"plain", 0, "plain"},
      {"plain", 1, ""},
      {"Label#", 0, "Label#"},  // '#' at the end: no entries after it
      {"Label#", 1, "Label"},
      {"#", 0, "#"},
      {"a||b", 1, ""},
      {"", 0, ""},
      {"", 3, ""},
      {"on\0e|two"s, 0, "on"},
      {"L#x|y\0z"s, 1, "y"},
  };
  std::vector<char> buf;
  for (const Case& c : cases) {
    // Copied into a string at once, because buf is reused by the next call.
    EXPECT_EQ(std::string(GameMenu::strEnum(c.list, c.id, buf)), c.expected) << c.list << " / " << c.id;
  }
}

// A text without separators counts 0 entries, and empty entries count too, so "|" has 2. Just the
// first '#' splits off a label: "x#a|b#c|d" holds "a", "b#c" and "d".
TEST(GameMenuText, ChoiceCounts) {
  struct Case {
    std::string list;
    int32_t expected;
  };
  const Case cases[] = {
      {"plain", 0}, {"", 0},         {"L#one", 1},     {"L#one|two|three", 3}, {"one|two", 2},
      {"#", 1},     {"a|b|c|d", 4},  {"|", 2},         {"x#a|b#c|d", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(GameMenu::strEnumSize(c.list), c.expected) << c.list;
}

// The bare prefix means slot 0; anything after it must be digits that fit an int, and case
// matters.
TEST(GameMenuText, SaveSlotNumbers) {
  struct Case {
    std::string name;
    size_t expected;
  };
  const Case cases[] = {
      {"MENUITEM_SAVE_SLOT", 0},
      {"MENUITEM_SAVE_SLOT12", 12},
      {"MENUITEM_LOAD_SLOT", 0},
      {"MENUITEM_LOAD_SLOT7", 7},
      {"MENUITEM_SAVE_SLOT1A", GameMenu::kNoSlot},
      {"MENUITEM_SAVE_SLOTA", GameMenu::kNoSlot},
      {"MENUITEM_LOAD_SLOT-1", GameMenu::kNoSlot},
      {"MENUITEM_LOAD_SLOT99999999999", GameMenu::kNoSlot},  // beyond an int: names no file
      {"menuitem_save_slot1", GameMenu::kNoSlot},
      {"MENUITEM_SAVE", GameMenu::kNoSlot},
      {"", GameMenu::kNoSlot},
  };
  for (const Case& c : cases) EXPECT_EQ(GameMenu::saveSlotId(c.name), c.expected) << c.name;
}

// Matching is exact, and an unknown or empty kind falls back to Log.
TEST(GameMenuText, QuestListKinds) {
  struct Case {
    const char* kind;
    GameMenu::QuestStat expected;
  };
  const Case cases[] = {
      {"CURRENTMISSIONS", GameMenu::Current}, {"FAILEDMISSIONS", GameMenu::Failed},
      {"OLDMISSIONS", GameMenu::Old},         {"LOG", GameMenu::Log},
      {"currentmissions", GameMenu::Log},     {"", GameMenu::Log},
  };
  for (const Case& c : cases) EXPECT_EQ(GameMenu::toStatus(c.kind), c.expected) << c.kind;
}

// Control characters, brackets and '=' are refused, while an empty name passes. The s suffix keeps
// the NUL in the string, which a plain literal would lose.
TEST(GameMenuText, SettingNamesThatCannotBreakTheFile) {
  struct Case {
    std::string name;
    bool safe;
  };
  const Case cases[] = {
      {"musicVolume", true}, {"GAME", true},        {"a b.c", true},        {"", true},
      {"x\ny", false},       {"[GAME]", false},     {"key=1", false},       {"x]", false},
      {"tab\t", false},      {"nul\0"s, false},     {"\x7f", false},
  };
  for (const Case& c : cases) EXPECT_EQ(GameMenu::isSafeSettingName(c.name), c.safe) << c.name;
}

// Each value is units * pixels / 8192, truncated: 4096 * 801 / 8192 = 400.5 gives 400. The product
// needs more than 32 bits, and the result is clamped to the int range. A height of -1 stands for
// 750 units, 54 pixels of 600.
TEST(GameMenuLayout, ItemRectangles) {
  struct Case {
    const char* what;
    int32_t px, py, dx, dy;
    int w, h;
    Vantor::Rect expected;
  };
  const Case cases[] = {
      {"whole width for -1, 750 units of height for -1", 0, 0, -1, -1, 800, 600, {0, 0, 800, 54}},
      {"products truncated", 4096, 1000, 2000, 3000, 801, 601, {400, 73, 195, 220}},
      {"negative positions truncate toward zero", -100, -100, 100, 100, 800, 600, {-9, -7, 9, 7}},
      {"products beyond 32 bits", INT_MAX, INT_MAX, 8192, 8192, 100000, 100000, {INT_MAX, INT_MAX, 100000, 100000}},
      {"clamped into the int range", INT_MAX, INT_MIN, INT_MAX, INT_MIN, 100000, 100000,
       {INT_MAX, INT_MIN, INT_MAX, INT_MIN}},
  };
  for (const Case& c : cases) {
    skarda::IMenuItem it;
    it.pos_x = c.px;
    it.pos_y = c.py;
    it.dim_x = c.dx;
    it.dim_y = c.dy;
    EXPECT_EQ(GameMenu::itemRect(it, c.w, c.h), c.expected) << c.what;
  }
}

// Bit 8 sizes the menu against 640 x 480 times the scale instead of the root: 4096 units at scale
// 2 give 640 x 480. Bit 32 centres it, (1001 - 640) / 2 = 180. Otherwise the position is scaled
// and the size is not: 320 * 1.5 = 480, but the width stays 500.
TEST(GameMenuLayout, MenuPlacement) {
  struct Case {
    const char* what;
    uint32_t flags;
    int32_t px, py, dx, dy;
    int rw, rh;
    float s;
    Vantor::Rect expected;
  };
  const Case cases[] = {
      {"the root as reference", 0, 0, 0, 8192, 8192, 1000, 700, 1.f, {0, 0, 1000, 700}},
      {"fixed dimension at scale 2", 8, 0, 0, 4096, 4096, 1000, 700, 2.f, {0, 0, 640, 480}},
      {"centred with integer halves", 8 | 32, 0, 0, 8192, 8192, 1001, 701, 1.f, {180, 110, 640, 480}},
      {"position in 640 x 480 units whatever the root", 0, 4096, 4096, 4096, 4096, 1000, 700, 1.f,
       {320, 240, 500, 350}},
      {"the no-scale position bit changes nothing", 16, 4096, 4096, 4096, 4096, 1000, 700, 1.5f,
       {480, 360, 500, 350}},
  };
  for (const Case& c : cases) {
    skarda::IMenu m;
    m.flags = skarda::MenuFlag(c.flags);
    m.pos_x = c.px;
    m.pos_y = c.py;
    m.dim_x = c.dx;
    m.dim_y = c.dy;
    EXPECT_EQ(GameMenu::menuRect(m, c.rw, c.rh, c.s), c.expected) << c.what;
  }
}

}  // namespace
