/*
 * Checks how KeyCodec turns key and mouse events into game actions through the KEYS section of the
 * settings. A setting holds up to two codes of four hex digits, the primary and then the
 * secondary, and 0 stands for no code. The KeyCodecText tests cover the static conversions between
 * codes, names and settings. The KeyCodecTest ones write an ini file, start the game object and
 * build a codec on it, then change bindings through set(), clear() or the presets and look at both
 * the stored text and the resulting action.
 */
#include "morrakfixture.h"

#include "utils/keycodec.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using morrakfixture::MorrakFixture;
using Ev = Vantor::Event;
using K  = KeyCodec;

Vantor::KeyEvent key(Ev::KeyType k) {
  return Vantor::KeyEvent(k, Ev::M_NoModifier, Ev::KeyDown);
}
Vantor::MouseEvent mouse(Ev::MouseButton b) {
  return Vantor::MouseEvent(0, 0, b, Ev::M_NoModifier, 0, 0, Ev::MouseDown);
}

std::string keysValue(std::string_view name) {
  return std::string(Morrak::settingsGetS("KEYS", name));
}

class KeyCodecTest : public MorrakFixture {
 protected:
  // Call this before using codec or morrak. The order matters: the file must be in place before
  // make() starts the game object, and the codec takes its bindings from the settings that result.
  void withKeys(const std::string& keysSection, std::vector<std::string> args = {}) {
    std::ofstream(cwd.path() / "Morrak.ini") << keysSection;
    make(std::move(args));
    codec = std::make_unique<KeyCodec>();
  }
  void TearDown() override {
    // The codec follows changes of the settings, so it goes before the fixture takes down what it
    // is bound to.
    codec.reset();
    MorrakFixture::TearDown();
  }
  // Null until withKeys() has run.
  std::unique_ptr<KeyCodec> codec;
};

TEST(KeyCodecText, ParsingTheSettingForm) {
  struct Case {
    const char* value;
    int32_t primary, secondary;
  };
  // Each half is judged by itself, so a damaged one gives 0 and leaves the other intact: c800zz00
  // keeps 0xC800, zz001100 keeps 0x1100. A half shorter than four digits counts as damaged, digits
  // after the eighth are ignored, and a sign or a blank is no digit.
  const Case cases[] = {
      {"c8001100", 0xC800, 0x1100},
      {"C8001100", 0xC800, 0x1100},
      {"c80", 0, 0},
      {"c800zz00", 0xC800, 0},
      {"zz001100", 0, 0x1100},
      {"c800", 0xC800, 0},
      {"c80011", 0xC800, 0},
      {"c8001100ffff", 0xC800, 0x1100},
      {"", 0, 0},
      {"-800", 0, 0},
      {"c800 100", 0xC800, 0},
  };
  for (const Case& c : cases) {
    const K::KeyPair p = K::parse(c.value);
    EXPECT_EQ(p.k[0], c.primary) << c.value;
    EXPECT_EQ(p.k[1], c.secondary) << c.value;
  }
  EXPECT_EQ(K::fetch("1d00", 0, 4), 0x1D00);
  // A range past the end of the text gives 0, as does a reversed one.
  EXPECT_EQ(K::fetch("1d00", 2, 6), 0);
  EXPECT_EQ(K::fetch("1d00", 3, 1), 0);
  // Ten hex digits need 40 bits, more than the int32_t result can hold.
  EXPECT_EQ(K::fetch("ffffffffff", 0, 10), 0);
}

TEST(KeyCodecText, CodesAndNames) {
  EXPECT_EQ(K::toCode(0x1D00), "1d00");
  EXPECT_EQ(K::toCode(0x0C02), "0c02");
  EXPECT_EQ(K::toCode(0x4801), "4801");
  // The output stays four digits wide even for a negative number, of which the low 16 bits remain.
  EXPECT_EQ(K::toCode(-1), "ffff");

  struct Name {
    int32_t code;
    const char* name;
  };
  // The digit keys run from 0x7800 for 1 up to 0x8000 for 9, and 0 follows as 0x8100. Mouse
  // buttons are told apart by a low byte of 02, and the right command key differs from the left by
  // its low byte alone.
  const Name names[] = {
      {0x1D00, "LEFT CONTROL"},
      {0x9D00, "RIGHT CONTROL"},
      {0x4800, "LEFT COMMAND"},
      {0x4801, "RIGHT COMMAND"},
      {0x2A00, "LEFT SHIFT"},
      {0x3600, "RIGHT SHIFT"},
      {0x3800, "LEFT ALT"},
      {0xB800, "RIGHT ALT"},
      {0xCB00, "CURSOR LEFT"},
      {0xC800, "CURSOR UP"},
      {0xCD00, "CURSOR RIGHT"},
      {0xD000, "CURSOR DOWN"},
      {0x0E00, "BACKSPACE"},
      {0x0F00, "TAB"},
      {0xD300, "DELETE"},
      {0x3900, "SPACE"},
      {0x3A00, "CAPS LOCK"},
      {0x1E00, "A"},
      {0x2C00, "Z"},
      {0x8100, "0"},
      {0x7800, "1"},
      {0x8000, "9"},
      {0x0C02, "MOUSE LEFT"},
      {0x0D02, "MOUSE RIGHT"},
      {0x0E02, "MOUSE MID"},
      {0x0F02, "MOUSE X1"},
      {0x1002, "MOUSE X2"},
      {0x0100, ""},
      {0, ""},
  };
  for (const Name& n : names) EXPECT_EQ(K::keyToStr(n.code).view(), n.name) << std::hex << n.code;
  // A key without a code is named with a question mark, whereas an unknown code gives an empty
  // name.
  EXPECT_EQ(K::keyToStr(Ev::K_F8).view(), "?");
  EXPECT_EQ(K::keyToStr(Ev::ButtonNone).view(), "?");
  EXPECT_EQ(K::keyToCode(Ev::K_F8), 0);
  EXPECT_EQ(K::keyToCode(Ev::K_RCommand), 0x4801);
  EXPECT_EQ(K::keyToCode(Ev::ButtonBack), 0x0F02);

  struct Value {
    const char* value;
    const char* text;
  };
  // The text joins the names with a comma, prints a code held twice only once, and leaves out a
  // half that is damaged or has no name, without a stray comma.
  const Value values[] = {
      {"1d000c02", "LEFT CONTROL, MOUSE LEFT"},
      {"1d001d00", "LEFT CONTROL"},
      {"01000000", ""},
      {"01001d00", "LEFT CONTROL"},
      {"1d00", "LEFT CONTROL"},
      {"1d0", ""},
      {"zz00", ""},
      {"zz001e00", "A"},
      {"1e00zz00", "A"},
      {"00000000", ""},
  };
  for (const Value& v : values) EXPECT_EQ(K::keysStr(v.value).view(), v.text) << v.value;
}

TEST_F(KeyCodecTest, DefaultBindingsAndFallBacks) {
  withKeys("");
  struct Case {
    Ev::KeyType k;
    K::Action action;
    K::Mapping mapping;
  };
  const Case cases[] = {
      {Ev::K_Up, K::Forward, K::Primary},
      {Ev::K_W, K::Forward, K::Secondary},
      // Keys without a code match keyEnd's empty secondary.
      {Ev::K_ESCAPE, K::Escape, K::Secondary},
      {Ev::K_K, K::K_K, K::Primary},
      {Ev::K_O, K::K_O, K::Primary},
      {Ev::K_F8, K::K_F8, K::Secondary},
      {Ev::K_0, K::WeaponMage10, K::Primary},
      {Ev::K_1, K::WeaponMele, K::Primary},
      {Ev::K_2, K::WeaponBow, K::Primary},
      {Ev::K_9, K::WeaponMage9, K::Primary},
      {Ev::K_Return, K::Idle, K::Secondary},
      {Ev::K_H, K::Heal, K::Primary},
      {Ev::K_LControl, K::ActionGeneric, K::Primary},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codec->tr(key(c.k)), c.action) << int(c.k);
    EXPECT_EQ(codec->mapping(key(c.k)), c.mapping) << int(c.k);
  }
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonLeft)), K::ActionGeneric);
  EXPECT_EQ(codec->mapping(mouse(Ev::ButtonLeft)), K::Secondary);
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonRight)), K::Parade);
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonMid)), K::Weapon);
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonBack)), K::Idle);
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonNone)), K::Idle);
  // 0x0100 is the primary code of keyEnd, which maps to Idle.
  EXPECT_EQ(codec->implTr(0x0100), (K::ActionMapping{K::Idle, K::Primary}));
}

TEST_F(KeyCodecTest, BindingsTakeTheirKeysFromTheFallBacks) {
  // 7800 is the 1 key, which otherwise draws the melee weapon. 2500 and 1800 are K and O, which
  // have actions of their own as long as no binding claims them.
  withKeys("[KEYS]\nkeyHeal=7800\nkeyPotion=25001800\nkeyUp=C8001100\nkeyShowMap=0f02\n");
  EXPECT_EQ(codec->tr(key(Ev::K_1)), K::Heal);
  EXPECT_EQ(codec->tr(key(Ev::K_K)), K::Potion);
  EXPECT_EQ(codec->tr(key(Ev::K_O)), K::Potion);
  EXPECT_EQ(codec->mapping(key(Ev::K_O)), K::Secondary);
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Forward);
  EXPECT_EQ(codec->tr(mouse(Ev::ButtonBack)), K::Map);
  // Escape ignores the bindings.
  codec->set("KEYS", "keyWeapon", 0);
  EXPECT_EQ(codec->tr(key(Ev::K_ESCAPE)), K::Escape);
}

TEST_F(KeyCodecTest, KeyEndWithTwoCodesLeavesUntabledKeysUnbound) {
  withKeys("");
  // The menu's sequence: a second code joins keyEnd, so it no longer holds a 0 secondary.
  codec->set("KEYS", "keyEnd", 0x4F00);
  EXPECT_EQ(keysValue("keyEnd"), "01004f00");
  // Nothing holds code 0 now, so the lookup ends in its default of Idle and Primary. With the
  // default keyEnd, the same code was found as a secondary, as the Return key shows in the test of
  // the defaults.
  EXPECT_EQ(codec->implTr(0), (K::ActionMapping{K::Idle, K::Primary}));
  EXPECT_EQ(codec->tr(key(Ev::K_Return)), K::Idle);
  // The action of F8 doesn't depend on keyEnd, while F1 has none and so ends as Idle.
  EXPECT_EQ(codec->tr(key(Ev::K_F8)), K::K_F8);
  EXPECT_EQ(codec->tr(key(Ev::K_F1)), K::Idle);
  // An empty slot never matches either.
  codec->clear("KEYS", "keyActionLeft");
  EXPECT_EQ(codec->tr(key(Ev::K_Insert)), K::Idle);
}

TEST_F(KeyCodecTest, SetMovesTheCodeAndClearUnbinds) {
  // 2300 is the H key, at first the secondary of keySneak.
  withKeys("[KEYS]\nkeySneak=2d002300\nkeyHeal=1900\n");
  int changes = 0;
  struct Count {
    int* n;
    void hit() { ++*n; }
  } count{&changes};
  // Bound only after withKeys(), so that just the writes made by set() are counted.
  morrak->onSettingsChanged.bind(&count, &Count::hit);
  codec->set("KEYS", "keyHeal", 0x2300);
  // Unbound at once, since count lives on the stack and the clear() below must not add to the
  // number.
  morrak->onSettingsChanged.ubind(&count, &Count::hit);
  EXPECT_EQ(keysValue("keySneak"), "2d00");
  EXPECT_EQ(keysValue("keyHeal"), "19002300");
  // One change for taking the code away from keySneak and one for adding it to keyHeal.
  EXPECT_EQ(changes, 2);
  // The codec has re-read both.
  EXPECT_EQ(codec->tr(key(Ev::K_H)), K::Heal);
  EXPECT_EQ(codec->mapping(key(Ev::K_H)), K::Secondary);
  EXPECT_EQ(codec->tr(key(Ev::K_X)), K::Sneak);

  codec->clear("KEYS", "keyHeal");
  EXPECT_EQ(keysValue("keyHeal"), "");
  EXPECT_EQ(codec->tr(key(Ev::K_H)), K::Idle);
}

TEST_F(KeyCodecTest, SetOnAFullBindingReplacesItsSecondary) {
  withKeys("[KEYS]\nkeyUp=c8001100\nkeyLook=abc\n");
  // The key-binding menu sets the pressed key without clearing first.
  codec->set("KEYS", "keyUp", 0x2500);
  // The primary stays and the new code takes the second place, so 1100, the W key, is no longer
  // bound.
  EXPECT_EQ(keysValue("keyUp"), "c8002500");
  EXPECT_EQ(codec->tr(key(Ev::K_K)), K::Forward);
  EXPECT_EQ(codec->mapping(key(Ev::K_K)), K::Secondary);
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Idle);
  // Setting the primary's own code keeps the binding whole.
  codec->set("KEYS", "keyUp", 0xC800);
  // The code is first taken out of the binding, which leaves 2500, and is then added behind it.
  // The two keys therefore swap places.
  EXPECT_EQ(keysValue("keyUp"), "2500c800");
  // A value too short to be a code does not become part of one.
  codec->set("KEYS", "keyLook", 0x1300);
  EXPECT_EQ(keysValue("keyLook"), "1300");
  EXPECT_EQ(codec->tr(key(Ev::K_R)), K::LookBack);
}

TEST_F(KeyCodecTest, FirstEditionLayouts) {
  // The argument selects the first edition, whose built-in layouts are used below.
  withKeys("", {"-q1"});
  codec->setDefaultKeysQ1();
  EXPECT_EQ(keysValue("keyUp"), "c800c700");
  EXPECT_EQ(keysValue("keySneak"), "1e003700");
  EXPECT_EQ(keysValue("keyShowLog"), "26003100");
  // The layout also empties the bindings it has no key for, so their defaults don't remain.
  for (const char* empty :
       {"keyHeal", "keyPotion", "keyLockTarget", "keyParade", "keyActionRight", "keyActionLeft"})
    EXPECT_EQ(keysValue(empty), "") << empty;
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Idle);
  EXPECT_EQ(codec->tr(key(Ev::K_A)), K::Sneak);

  codec->setDefaultKeysQ1Alt();
  EXPECT_EQ(keysValue("keyUp"), "c8001100");
  EXPECT_EQ(keysValue("keyShowStatus"), "3000");
  // Changing to the other layout leaves keyHeal empty as well.
  EXPECT_EQ(keysValue("keyHeal"), "");
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Forward);
  EXPECT_EQ(codec->mapping(key(Ev::K_W)), K::Secondary);

  // Without a preset section the first edition picks a layout by the preset's name.
  codec->setDefaultKeys("KEYSDEFAULT0");
  // The second code of keyUp tells the layouts apart: c700 in the first one, 1100 in the
  // alternative.
  EXPECT_EQ(keysValue("keyUp"), "c800c700");
  codec->setDefaultKeys("KEYSDEFAULT1");
  EXPECT_EQ(keysValue("keyUp"), "c8001100");
}

TEST_F(KeyCodecTest, PresetSectionsAreCopiedAndTheSecondEditionChangesNothingWithoutOne) {
  // The preset section sits in system/Morrak.ini, while withKeys() writes the current bindings to
  // a Morrak.ini of their own.
  folder.file("system/Morrak.ini", "[KEYSDEFAULT1]\nkeyUp=1100\nkeyHeal=2300\n");
  withKeys("[KEYS]\nkeyDown=d000\nkeyUp=c800\n");
  codec->setDefaultKeys("KEYSDEFAULT1");
  EXPECT_EQ(keysValue("keyUp"), "1100");
  EXPECT_EQ(keysValue("keyHeal"), "2300");
  // A preset replaces the bindings as a whole: keyDown is not in it, so its old value goes and the
  // Down key does nothing.
  EXPECT_EQ(keysValue("keyDown"), "");
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Forward);
  EXPECT_EQ(codec->tr(key(Ev::K_Down)), K::Idle);

  codec->setDefaultKeys("KEYSDEFAULT9");
  // No such section exists and this is not the first edition, so the earlier preset stays in
  // force.
  EXPECT_EQ(keysValue("keyUp"), "1100");
}

TEST_F(KeyCodecTest, DestroyedCodecNoLongerFollowsTheSettings) {
  withKeys("");
  codec.reset();
  // Would touch the destroyed codec if it were still bound.
  Morrak::settingsSetS("KEYS", "keyUp", "1100");
  // A new codec reads the settings as they are now. W comes out as the primary key, where the
  // defaults have it as the secondary, which proves that the value set in between was used.
  codec = std::make_unique<KeyCodec>();
  EXPECT_EQ(codec->tr(key(Ev::K_W)), K::Forward);
  EXPECT_EQ(codec->mapping(key(Ev::K_W)), K::Primary);
}

}  // namespace
