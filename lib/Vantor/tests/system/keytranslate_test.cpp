#include <Vantor/system/systemapi.h>
#include <Vantor/ui/event.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Vantor {

// Saves the translation tables and puts them back, so a test may load tables of its own.
struct SystemApiTestAccess {
  using Pair = SystemApi::TranslateKeyPair;
  SystemApiTestAccess() : saved(SystemApi::m) {}
  ~SystemApiTestAccess() { SystemApi::m = saved; }
  SystemApi::Data saved;
};

}  // namespace Vantor

using namespace Vantor;

namespace {

using Pair = SystemApi::TranslateKeyPair;

TEST(KeyTranslation, TablesRangesAndFirstMatch) {
  SystemApiTestAccess keep;
  const Pair table[] = {
      {0x10, Event::K_ESCAPE},
      {0x20, Event::K_0},
      {0x40, Event::K_A},
      {0x70, Event::K_F1},
      {0x45, Event::K_Return},  // inside the letter range: the exact pair wins
      {0, 0},                   // the end; nothing after it counts
      {0x99, Event::K_Tab},
  };
  SystemApi::setupKeyTranslate(table, 12);

  struct Case {
    std::uint64_t code;
    int key;
  };
  const Case cases[] = {
      {0x10, Event::K_ESCAPE},          {0x20, Event::K_0},     {0x29, Event::K_9},
      {0x2A, Event::K_NoKey},           {0x40, Event::K_A},     {0x44, Event::K_E},
      {0x45, Event::K_Return},          {0x46, Event::K_G},     {0x59, Event::K_Z},
      {0x5A, Event::K_NoKey},           {0x70, Event::K_F1},    {0x7B, Event::K_F12},
      {0x7C, Event::K_NoKey},           {0x99, Event::K_NoKey}, {0, Event::K_NoKey},
      {0x10000 + 0x10, Event::K_NoKey},
  };
  for (const Case& c : cases) EXPECT_EQ(SystemApi::translateKey(c.code), c.key) << std::hex << c.code;

  // A second call replaces every table.
  const Pair other[] = {{0x30, Event::K_A}, {0, 0}};
  SystemApi::setupKeyTranslate(other, 24);
  EXPECT_EQ(SystemApi::translateKey(0x10), Event::K_NoKey);
  EXPECT_EQ(SystemApi::translateKey(0x20), Event::K_NoKey);
  EXPECT_EQ(SystemApi::translateKey(0x70), Event::K_NoKey);
  EXPECT_EQ(SystemApi::translateKey(0x30), Event::K_A);
  EXPECT_EQ(SystemApi::translateKey(0x49), Event::K_Z);
}

TEST(KeyTranslation, SumsWrapAtTheWidthOfTheKeyType) {
  SystemApiTestAccess keep;
  // A function range longer than the key types that follow F1: the sum wraps modulo 256.
  const Pair table[] = {{0x100, Event::K_F1}, {0, 0}};
  SystemApi::setupKeyTranslate(table, 300);
  EXPECT_EQ(SystemApi::translateKey(0x100 + 231), (Event::K_F1 + 231) & 0xFF);
  EXPECT_EQ(SystemApi::translateKey(0x100 + 232), (Event::K_F1 + 232) & 0xFF);
  EXPECT_EQ(SystemApi::translateKey(0x100 + 299), (Event::K_F1 + 299) & 0xFF);
  EXPECT_EQ(SystemApi::translateKey(0x100 + 300), Event::K_NoKey);
}

}  // namespace
