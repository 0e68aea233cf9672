/*
 * Writes a MdlVisual to bytes with save, for a character and for a usable object, and reads it
 * back into another visual with load. The expected bytes are built by hand from the solver's and
 * the pose's own records, so the tests pin the order of the parts and not only the round trip. A
 * character's record brings its skeleton by name, which is why those tests register the model file
 * before loading; an object's record relies on setVisual having been called on the target. The
 * last tests feed load an empty entry, cut records and impossible values.
 */
#include "game/serialize.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/meshes/posefixture.h>
#include <game_kit/saves/archives.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using game_kit::PoseModel;
using A  = AnimationSolver;
using WS = WeaponState;

// Serves the tests in which no record has to find the skeleton by name. Visuals keep a pointer to
// its skeleton, so the returned PoseModel must stay alive as long as they do.
PoseModel model(std::string name) {
  return PoseModel(game_kit::loopAnims({"S_RUN", "S_RUNL", "S_1HRUN"}),
                   game_kit::namedHierarchy(game_kit::characterNodes()), std::move(name));
}

// The same model as files of the resource manager, which records load back by name.
const Skeleton* modelFile(game_kit::ModelFiles& files, const std::string& name) {
  return files.character(name, game_kit::loopAnims({"S_RUN", "S_RUNL", "S_1HRUN"}),
                         game_kit::namedHierarchy(game_kit::characterNodes()));
}

// Reads the entry bytes back through a serializer over an archive in memory.
void readEntry(const std::vector<uint8_t>& entry, const std::function<void(Serialize&)>& fn) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry("e");
    s.writeBytes(entry.data(), entry.size());
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  // The version is set by hand so that load expects the layout save has just written.
  fin.setVersion(Serialize::Current);
  // A failed ASSERT leaves only this helper: fn is then not run, and the calling test goes on with
  // the failure recorded.
  ASSERT_TRUE(fin.setEntry("e"));
  fn(fin);
}

// Names come in layer order, so comparing the result checks the number of layers and their order
// as well.
std::vector<std::string> playing(const MdlVisual& v) {
  std::vector<std::string> r;
  for (const auto& l : v.pose().layers()) r.push_back(l.seq->name);
  return r;
}

// Saves a character with a fight mode, an overlay and a running animation, then loads it into one
// that has no skeleton yet.
TEST(MdlVisualSaveTest, CharacterRecordInItsOrder) {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* humans = modelFile(files, "HUMANS");
  const Skeleton* fast   = modelFile(files, "HUMANS_FAST");
  ASSERT_NE(humans, nullptr);
  ASSERT_NE(fast, nullptr);
  World w("w");
  w.setTickCount(700);
  Npc npc(w, size_t(-1), "");
  MdlVisual& v = npc.visual;
  v.setVisual(humans);
  // The animation below is started with NoWeapon, so the mode in the record can only come from
  // this call and not from what is playing.
  v.setToFightMode(WS::W1H);
  // The overlay's time, 9000, lies well past the clock's 700, so it is still there when the record
  // is written and can be looked for after the load.
  v.addOverlay(fast, 9000);
  ASSERT_NE(v.startAnimAndGet(npc, A::Move, 0, WS::NoWeapon, WM_Run), nullptr);
  v.updateAnimation(&npc, nullptr, w, 0, true);

  const auto bytes = SavesKit::encoded([&](Serialize& s) { v.save(s, npc); });
  // The fight mode byte and the skeleton's name lead; the solver's and the pose's records follow.
  const auto expect = SavesKit::encoded([&](Serialize& s) {
    // W1H is stored as 2.
    s.write(uint8_t(2), humans->name());
    v.animationSolver().save(s);
    v.pose().save(s);
  });
  EXPECT_EQ(bytes, expect);
  ASSERT_EQ(bytes[0], 2u);

  // Loading names the skeleton through the character, then binds the attachments by name.
  Npc back(w, size_t(-1), "");
  // The sword is set while there is no skeleton, so it has no bone. That makes the later check on
  // ZS_RIGHTHAND prove that load did the binding.
  back.visual.setSword(MeshObjects::Mesh("SWORD"));
  ASSERT_EQ(back.visual.swordAttach().boneId, MdlVisual::noBone);
  readEntry(bytes, [&](Serialize& fin) { back.visual.load(fin, back); });
  EXPECT_EQ(back.visual.fightMode(), WS::W1H);
  EXPECT_EQ(back.visual.visualSkeleton(), humans);
  EXPECT_TRUE(back.visual.hasOverlay(fast));
  EXPECT_EQ(playing(back.visual), (std::vector<std::string>{"S_RUNL"}));
  EXPECT_EQ(back.visual.swordAttach().boneId, humans->findNode("ZS_RIGHTHAND", Skeleton::none));
  // Saving the loaded visual again must give the same bytes, which catches a saved value that load
  // drops or changes.
  EXPECT_EQ(SavesKit::encoded([&](Serialize& s) { back.visual.save(s, back); }), bytes);
}

// A visual that never got a skeleton saves mode 0 and an empty name, with both inner records still
// behind them.
TEST(MdlVisualSaveTest, EmptySkeletonNameBindsNothing) {
  World w("w");
  Npc npc(w, size_t(-1), "");
  const auto bytes = SavesKit::encoded([&](Serialize& s) { npc.visual.save(s, npc); });
  const auto expect = SavesKit::encoded([&](Serialize& s) {
    s.write(uint8_t(0), std::string_view());
    npc.visual.animationSolver().save(s);
    npc.visual.pose().save(s);
  });
  EXPECT_EQ(bytes, expect);

  // The model is there by its name; the empty name finds nothing.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* humans = modelFile(files, "HUMANS");
  ASSERT_NE(humans, nullptr);
  Npc back(w, size_t(-1), "");
  // The target starts with a skeleton and a bound sword, so the checks after the load can tell
  // what is reset (the skeleton) from what is left alone (the bone index).
  back.visual.setVisual(humans);
  back.visual.setSword(MeshObjects::Mesh("SWORD"));
  const size_t hand = back.visual.swordAttach().boneId;
  ASSERT_NE(hand, MdlVisual::noBone);
  readEntry(bytes, [&](Serialize& fin) { back.visual.load(fin, back); });
  EXPECT_EQ(back.visual.visualSkeleton(), nullptr);
  EXPECT_EQ(back.visual.swordAttach().boneId, hand) << "no skeleton to bind against";
  EXPECT_FALSE(back.visual.pose().hasAnim());
}

// Passing an Interactive instead of an Npc selects the shorter record: the solver's bytes come
// first, with nothing in front of them.
TEST(MdlVisualSaveTest, UsableObjectRecordHasNoModeNorName) {
  const PoseModel chest = model("CHEST");
  World w("w");
  w.setTickCount(50);
  Interactive mob;
  MdlVisual v;
  v.setVisual(chest.skeleton());
  // The mode is set to show that it is not saved: the loaded visual still reports NoWeapon, as the
  // record carries no Bow.
  v.setToFightMode(WS::Bow);
  ASSERT_NE(v.startAnimAndGet("S_RUN", 50, false), nullptr);
  const auto bytes = SavesKit::encoded([&](Serialize& s) { v.save(s, mob); });
  const auto expect = SavesKit::encoded([&](Serialize& s) {
    v.animationSolver().save(s);
    v.pose().save(s);
  });
  EXPECT_EQ(bytes, expect);

  // The object has set its model up again before it reads: the record only restores the pose.
  MdlVisual back;
  back.setVisual(chest.skeleton());
  readEntry(bytes, [&](Serialize& fin) { back.load(fin, mob); });
  EXPECT_EQ(playing(back), (std::vector<std::string>{"S_RUN"}));
  EXPECT_EQ(back.fightMode(), WS::NoWeapon);
  EXPECT_EQ(back.visualSkeleton(), chest.skeleton());
}

TEST(MdlVisualSaveTest, AnEmptyEntryLeavesTheModelAsItIs) {
  // Earlier saves kept no record of the visual: the character keeps the model its body gives it.
  const PoseModel humans = model("HUMANS");
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.visual.setVisual(humans.skeleton());
  npc.visual.setToFightMode(WS::Bow);
  ASSERT_NE(npc.visual.startAnimAndGet(npc, "S_RUN", 0, BS_STAND), nullptr);
  Interactive mob;
  MdlVisual obj;
  obj.setVisual(humans.skeleton());
  // The entry is named but nothing is written to it, so setEntry returns false on reading. Both
  // loads are called in that state and must change nothing.
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { s.setEntry("e"); });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  EXPECT_FALSE(fin.setEntry("e"));
  npc.visual.load(fin, npc);
  obj.load(fin, mob);
  EXPECT_EQ(npc.visual.fightMode(), WS::Bow);
  EXPECT_EQ(npc.visual.visualSkeleton(), humans.skeleton());
  EXPECT_EQ(playing(npc.visual), (std::vector<std::string>{"S_RUN"}));
  EXPECT_EQ(obj.visualSkeleton(), humans.skeleton());
}

// Whatever is wrong with the bytes, load has to end in a std::runtime_error or, for an unknown
// mode, in a usable default.
TEST(MdlVisualSaveTest, DamagedRecordsFailInTheSerializer) {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* humans = modelFile(files, "HUMANS");
  ASSERT_NE(humans, nullptr);
  World w("w");
  Npc npc(w, size_t(-1), "");
  npc.visual.setVisual(humans);
  ASSERT_NE(npc.visual.startAnimAndGet(npc, "S_RUN", 0, BS_STAND), nullptr);
  const auto bytes = SavesKit::encoded([&](Serialize& s) { npc.visual.save(s, npc); });
  // One mode byte, four bytes of name length and the name itself: for "HUMANS" that is 1 + 4 + 6 =
  // 11.
  const size_t nameEnd = 1 + 4 + humans->name().size();
  // The cuts fall after the mode byte, inside the name length, right behind the name, two bytes
  // further on, and one byte before the end.
  for (const size_t cut : {size_t(1), size_t(3), nameEnd, nameEnd + 2, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    // Each cut gets fresh targets, since a load that throws may already have changed part of its
    // visual.
    Npc back(w, size_t(-1), "");
    readEntry(part, [&](Serialize& fin) { EXPECT_THROW(back.visual.load(fin, back), std::runtime_error); });
    Interactive mob;
    MdlVisual obj;
    // The object overload expects no mode or name, so it takes these bytes for the solver's record
    // from the first one on and must fail as well.
    readEntry(part, [&](Serialize& fin) { EXPECT_THROW(obj.load(fin, mob), std::runtime_error); });
  }
  // A skeleton name too long for the bytes left fails before anything is sized by it.
  std::vector<uint8_t> huge = {0, 0xff, 0xff, 0xff, 0x7f};
  Npc back(w, size_t(-1), "");
  // After mode 0 the length reads, low byte first, as 2147483647, with not one byte of name behind
  // it.
  readEntry(huge, [&](Serialize& fin) { EXPECT_THROW(back.visual.load(fin, back), std::runtime_error); });
  // A fight mode no save writes reads as no weapon.
  auto odd = bytes;
  // Only the mode byte changes, so the name and the records behind it stay in place and the
  // skeleton must still be found.
  odd[0]   = 200;
  Npc other(w, size_t(-1), "");
  readEntry(odd, [&](Serialize& fin) { other.visual.load(fin, other); });
  EXPECT_EQ(other.visual.fightMode(), WS::NoWeapon);
  EXPECT_EQ(other.visual.visualSkeleton(), humans);
}

}  // namespace
