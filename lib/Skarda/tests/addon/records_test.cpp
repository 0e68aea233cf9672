// The records as values: their fresh state, copies of a character, the sub-choices of a dialogue
// entry and the flag tests.
#include <skarda/addon/script_classes.h>
#include <skarda/script.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {
using namespace skarda;

// Members of these enumerations are stored by the script layer as 32-bit ints, with the element
// counts of their fields; the one-byte enumerations are read from ints by the game, never bound.
static_assert(DaedalusBindable<FightAiMove, 6> && !DaedalusBindable<FightAiMove, 1>);
static_assert(DaedalusBindable<NpcFlag, 1> && DaedalusBindable<NpcType, 1> && DaedalusBindable<ItemFlag, 1>);
static_assert(DaedalusBindable<MenuFlag, 1> && DaedalusBindable<MenuItemFlag, 1> &&
              DaedalusBindable<MenuItemType, 1>);
static_assert(DaedalusBindable<MusicTransitionType, 1> && DaedalusBindable<MusicTransitionEffect, 1>);
static_assert(!DaedalusBindable<NpcFlag, 5> && !DaedalusBindable<MenuItemType, 10>);

static_assert(std::is_copy_constructible_v<IInfoChoice> && std::is_move_constructible_v<IInfoChoice> &&
              std::is_move_assignable_v<IInfoChoice>);

/// Sets what the virtual machine and the game set on a record they create.
template <typename R>
struct Placed : R {
  Placed(std::uint32_t index, void* owner) {
    this->_m_symbol_index = index;
    this->_m_type         = &typeid(R);
    this->user_ptr        = owner;
  }
};

template <typename R>
class FreshRecord : public ::testing::Test {};
using Records =
    ::testing::Types<INpc, IItem, IInfo, IMission, IItemReact, IFocus, ISpell, IFightAi, IGuildValues,
                     IEffectBase, IParticleEffect, IParticleEffectEmitKey, ISoundEffect, ISoundSystem,
                     IMusicSystem, IMusicTheme, IMusicJingle, ICamera, IMenu, IMenuItem, ISvm>;
TYPED_TEST_SUITE(FreshRecord, Records);

TYPED_TEST(FreshRecord, IsUnplacedAndItsOwnDataBlock) {
  static_assert(std::is_copy_constructible_v<TypeParam> && std::is_move_constructible_v<TypeParam>);
  const TypeParam r{};
  EXPECT_EQ(r.symbol_index(), 0xFFFFFFFFU);
  EXPECT_EQ(r.user_ptr, nullptr);
  EXPECT_EQ(r.instance_type(), nullptr);
  // Member offsets are taken from the record's address, so data() must be that address.
  EXPECT_EQ(static_cast<const void*>(r.data()), static_cast<const void*>(&r));
}

TEST(NpcCopy, KeepsIdentityAndOwnsItsStrings) {
  int owner = 0;
  Placed<INpc> npc(42, &owner);
  npc.name[0]                       = "a name long enough to live outside the string object";
  npc.attribute[NpcAttribute::MANA] = 17;
  npc.aivar[99]                     = -3;
  npc.flags                         = NpcFlag::IMMORTAL;
  npc.effect                        = "SPELLFX";

  INpc copy = npc;
  EXPECT_EQ(copy.symbol_index(), 42U);
  EXPECT_EQ(copy.instance_type(), &typeid(INpc));
  EXPECT_EQ(copy.user_ptr, &owner);
  EXPECT_EQ(copy.name[0], npc.name[0]);
  EXPECT_EQ(copy.attribute[NpcAttribute::MANA], 17);
  EXPECT_EQ(copy.aivar[99], -3);
  EXPECT_EQ(copy.flags, NpcFlag::IMMORTAL);

  copy.name[0] += " changed";
  copy.effect.clear();
  EXPECT_EQ(npc.name[0], "a name long enough to live outside the string object");
  EXPECT_EQ(npc.effect, "SPELLFX");

  // Put back after a transformation: the original record takes every value of the copy.
  INpc back = std::move(copy);
  EXPECT_EQ(back.symbol_index(), 42U);
  EXPECT_EQ(back.user_ptr, &owner);
  static_cast<INpc&>(npc) = back;
  EXPECT_EQ(npc.name[0], "a name long enough to live outside the string object changed");
  EXPECT_TRUE(npc.effect.empty());
}

std::vector<std::string> texts(const IInfo& info) {
  std::vector<std::string> t;
  for (const IInfoChoice& c : info.choices) t.push_back(c.text);
  return t;
}

TEST(InfoChoices, NewestFirstAndRemovedByIndex) {
  IInfo info;
  EXPECT_TRUE(info.choices.empty());

  IInfoChoice a{"A", 10};
  info.add_choice(a);
  ASSERT_EQ(info.choices.size(), 1U);
  EXPECT_EQ(info.choices[0].text, "A");
  EXPECT_EQ(info.choices[0].function, 10);
  a.text = "changed after adding";  // the list holds its own copy

  info.add_choice({"B", 11});
  info.add_choice({"C", 12});
  EXPECT_EQ(texts(info), (std::vector<std::string>{"C", "B", "A"}));

  info.remove_choice(1);
  EXPECT_EQ(texts(info), (std::vector<std::string>{"C", "A"}));
  EXPECT_EQ(info.choices[1].function, 10);

  // An index past the end is ignored rather than erasing outside the list.
  for (std::size_t bad : {std::size_t{2}, std::size_t{1000}, static_cast<std::size_t>(-1)}) {
    info.remove_choice(bad);
    EXPECT_EQ(texts(info), (std::vector<std::string>{"C", "A"}));
  }
  info.remove_choice(0);
  info.remove_choice(0);
  EXPECT_TRUE(info.choices.empty());
  info.remove_choice(0);
  EXPECT_TRUE(info.choices.empty());
}

template <typename Flag>
struct FlagCase {
  std::uint32_t a;
  std::uint32_t b;
  bool shared;
};

template <typename Flag>
void expect_flag_test(const std::vector<FlagCase<Flag>>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(static_cast<Flag>(c.a) & static_cast<Flag>(c.b), c.shared) << c.a << " & " << c.b;
}

TEST(Flags, AndTellsWhetherABitIsShared) {
  expect_flag_test<NpcFlag>(
      {{1 | 4, 4, true}, {1, 2, false}, {0, 0, false}, {0, 8, false}, {0xF0, 0x80, true}});
  expect_flag_test<MenuFlag>({{2 | 32, 32 | 64, true}, {1, 2, false}, {0, 0, false}, {64, 0, false}});
  expect_flag_test<MenuItemFlag>(
      {{4, 4, true}, {32768, 16384, false}, {0, 0, false}, {0x10000, 0x10000, true}, {1 | 2, 4 | 8, false}});
}
}  // namespace
