/*
 * Checks how a world or a single character is packed into an archive in memory and restored from
 * it. WorldStateStorage is built from a small two-character world, loaded into a fresh one, and
 * also passed through an outer save file, where its archive is nested as one entry. The
 * HeroStorage tests save one character and put it into another world, with or without a player
 * already there. Entry names are checked through an external listing, and the tests that can do
 * without it check everything else first.
 */
#include <game/gamesession.h>
#include <game/serialize.h>
#include <game/worldstatestorage.h>
#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/saves/archives.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <Vantor/io/memreader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// python3's zipfile lists the entries. Where it cannot run (a Windows machine) a test checks the
// rest all the same and ends skipped.
constexpr const char* kNoPython = "no python3 with its zipfile module here to list the archive";

// Keeps the order of the listing and includes directory entries, so the expected vectors fix the
// order of writing as well as the names.
std::vector<std::string> namesOf(const std::vector<uint8_t>& zip) {
  std::vector<std::string> out;
  for (auto& e : SavesKit::pythonListing(zip)) out.push_back(e.name);
  return out;
}

// A world of two characters: the second targets the first and stands at a free point.
std::unique_ptr<World> smallWorld(const char* name = "OLDWORLD.ZEN") {
  auto w = std::make_unique<World>(name);
  w->addFreePoint({10, 0, 20}, {0, 0, 1}, "FP_CAMPFIRE");
  w->addStartPoint({1, 2, 3}, {1, 0, 0}, "START");
  Npc* a = w->addNpc(11, {5, 6, 7});
  Npc* b = w->addNpc(12, {8, 9, 10});
  b->setTarget(a);
  b->attachToPoint(w->findPoint("FP_CAMPFIRE", false));
  return w;
}

// A character model the save names, as files of the resource manager that loads it back by that
// name; it plays the given loops.
struct ShelvedModel {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  // Calls into files while the object is being constructed, so files has to stay declared above
  // it.
  const Skeleton* model = files.character("HUMANS", game_kit::loopAnims({"S_RUN", "S_JUMP", "S_WALK"}),
                                          game_kit::namedHierarchy(game_kit::characterNodes()));
  // ASSERT_NE leaves only the function it stands in and needs a void return type. A null model
  // therefore ends this call, and the calling test carries on with its failure recorded.
  void play(Npc& n, const char* name) const {
    ASSERT_NE(model, nullptr);
    n.setVisual(model);
    n.visual.startAnimAndGet(n, name, 0, BS_NONE);
  }
};

// Gives the sequence names in layer order, so comparing with a vector of one name also proves that
// nothing else is playing.
std::vector<std::string> playing(const Npc& n) {
  std::vector<std::string> r;
  for (const auto& l : n.visual.pose().layers()) r.push_back(l.seq->name);
  return r;
}

TEST(WorldStateStorage, HoldsACompleteArchiveOfTheWorld) {
  auto w = smallWorld();
  const WorldStateStorage st(*w);
  EXPECT_EQ(st.name, "OLDWORLD.ZEN");
  EXPECT_FALSE(st.isEmpty());
  const bool listed = SavesKit::pythonListingAvailable();
  if (listed)
    EXPECT_EQ(
        namesOf(st.storage),
        (std::vector<std::string>{
            "worlds/", "worlds/OLDWORLD.ZEN/", "worlds/OLDWORLD.ZEN/world", "worlds/OLDWORLD.ZEN/version",
            "worlds/OLDWORLD.ZEN/npc/", "worlds/OLDWORLD.ZEN/npc/0/", "worlds/OLDWORLD.ZEN/npc/0/data",
            "worlds/OLDWORLD.ZEN/npc/0/visual", "worlds/OLDWORLD.ZEN/npc/1/",
            "worlds/OLDWORLD.ZEN/npc/1/data", "worlds/OLDWORLD.ZEN/npc/1/visual", "worlds/OLDWORLD.ZEN/items",
            "worlds/OLDWORLD.ZEN/triggerEvents", "worlds/OLDWORLD.ZEN/routines"}));
  EXPECT_TRUE(WorldStateStorage().isEmpty());

  // Restored into a new world of that name, references between its characters come back.
  World back("OLDWORLD.ZEN");
  // The free point has to exist before the load, because a character's point is stored by name and
  // looked up in the world being loaded.
  back.addFreePoint({10, 0, 20}, {0, 0, 1}, "FP_CAMPFIRE");
  Vantor::MemReader in(st.storage);
  Serialize fin(in);
  // Starts from a version that differs from the current one, so the check after the load shows
  // that the version stored in the archive replaced it.
  fin.setVersion(40);
  back.load(fin);
  EXPECT_EQ(fin.version(), Serialize::Version::Current);
  ASSERT_EQ(back.npcCount(), 2u);
  EXPECT_EQ(back.npcById(1)->target(), back.npcById(0));
  EXPECT_EQ(back.npcById(1)->currentFp, back.findPoint("FP_CAMPFIRE", false));
  // Exactly one use shows that loading took the point again for the second character and did not
  // count it twice.
  EXPECT_EQ(back.findPoint("FP_CAMPFIRE", false)->useCount, 1u);
  EXPECT_EQ(back.npcById(0)->position(), (Vantor::Vec3{5, 6, 7}));
  EXPECT_EQ(back.npcById(0)->instanceSymbol(), 11u);
  // GTEST_SKIP returns from the test at once, so it has to stay behind the other checks.
  if (!listed) GTEST_SKIP() << kNoPython;
}

TEST(WorldStateStorage, SaveFileRoundTripKeepsTheBytes) {
  auto w = smallWorld();
  const WorldStateStorage st(*w);
  const auto zip    = SavesKit::writeArchive([&](Serialize& s) { st.save(s); });
  const bool listed = SavesKit::pythonListingAvailable();
  if (listed) {
    const auto list = SavesKit::pythonListing(zip);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "worlds/");
    EXPECT_EQ(list[1].name, "worlds/OLDWORLD.ZEN.zip");
    // The extra four bytes are the 32-bit count written in front of the nested archive.
    EXPECT_EQ(list[1].size, st.storage.size() + 4);
  }

  WorldStateStorage back;
  back.name = "oldworld.zen";  // looked up ignoring case, as names come from the header
  Vantor::MemReader in(zip);
  Serialize fin(in);
  back.load(fin);
  EXPECT_EQ(back.storage, st.storage);
  if (!listed) GTEST_SKIP() << kNoPython;
}

TEST(WorldStateStorage, LoadFailures) {
  // The second case claims 0x7fffffff bytes, which is 2147483647, with three present; the last
  // claims 4 with three present. Both have to fail with the same message as a missing entry.
  const struct {
    const char* what;
    std::vector<uint8_t> entry;  // empty: the entry is absent
  } cases[] = {
      {"missing entry", {}},
      {"count beyond the bytes", {0xff, 0xff, 0xff, 0x7f, 1, 2, 3}},
      {"short by one byte", {4, 0, 0, 0, 1, 2, 3}},
  };
  for (auto& c : cases) {
    const auto zip = SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("worlds/W.zip");
      s.writeBytes(c.entry.data(), c.entry.size());
    });
    WorldStateStorage st;
    st.name = "W";
    Vantor::MemReader in(zip);
    Serialize fin(in);
    try {
      st.load(fin);
      ADD_FAILURE() << c.what;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "unable to read save-game file") << c.what;
    }
    // A failed load has to leave the storage empty, so that a partly read archive is not mistaken
    // for a saved world.
    EXPECT_TRUE(st.isEmpty()) << c.what;
  }
}

TEST(WorldStateStorage, CompareNameIgnoresCaseOnly) {
  WorldStateStorage st;
  st.name = "NEWWORLD.ZEN";
  // The unequal names cover one character too few, one too many, a zero in place of the letter O,
  // and an empty name, so neither a prefix nor a similar name counts as a match.
  const struct {
    const char* name;
    bool equal;
  } cases[] = {{"newworld.zen", true},
               {"NewWorld.Zen", true},
               {"NEWWORLD.ZEN", true},
               {"NEWWORLD.ZE", false},
               {"NEWWORLD.ZENN", false},
               {"NEWW0RLD.ZEN", false},
               {"", false}};
  for (auto& c : cases) EXPECT_EQ(st.compareName(c.name), c.equal) << c.name;
  // In Latin-1 the bytes c4 and e4 are the two cases of one letter. They still count as different
  // here, while the ASCII letters after them are folded.
  st.name = "\xc4RA";
  EXPECT_TRUE(st.compareName("\xc4ra"));
  EXPECT_FALSE(st.compareName("\xe4ra")) << "C tolower leaves bytes above 127 alone";
}

TEST(HeroStorage, SavesOneCharacterUnderTheEmptyWorldName) {
  if (!SavesKit::pythonListingAvailable()) GTEST_SKIP() << kNoPython;
  auto w = smallWorld();
  GameSession::HeroStorage hero;
  // Old contents that save has to replace; if it appended instead, the result would start with
  // these three bytes.
  hero.storage = {1, 2, 3};
  // The character has index 1 in its own world but is stored as npc/0, since it is the only one in
  // this archive. The world part of the path is "_", the name Serialize reports without a context.
  hero.save(*w->npcById(1));
  EXPECT_EQ(namesOf(hero.storage),
            (std::vector<std::string>{"worlds/", "worlds/_/", "worlds/_/npc/", "worlds/_/npc/0/",
                                      "worlds/_/npc/0/data", "worlds/_/npc/0/visual"}));
}

TEST(HeroStorage, EmptyStorageLeavesTheWorldAlone) {
  auto w = smallWorld();
  GameSession::HeroStorage().putToWorld(*w, "FP_CAMPFIRE");
  EXPECT_EQ(w->npcCount(), 2u);
  EXPECT_EQ(w->npcPlayer(), nullptr);
}

TEST(HeroStorage, PutsTheCharacterIntoAWorldWithoutPlayer) {
  const ShelvedModel shelved;
  auto old  = smallWorld();
  Npc* from = old->npcById(1);
  // The jump, the InAir state and the speed set here are what arrival in the new world has to
  // clear.
  shelved.play(*from, "S_JUMP");
  from->mvAlgo.setState(MoveAlgo::InAir);
  from->speed = {1, 1, 1};
  GameSession::HeroStorage hero;
  hero.save(*from);

  World w("NEWWORLD.ZEN");
  const WayPoint& fp = w.addFreePoint({100, 50, 25}, {0, 0, -1}, "FP_ARRIVAL");
  // Takes index 0, the index that the hero's target had in the old world. A reference carried over
  // by index would wrongly resolve to this character instead of null.
  w.addNpc(1, {});
  hero.putToWorld(w, "FP_ARRIVAL");
  Npc* p = w.npcPlayer();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(w.npcCount(), 2u);
  EXPECT_EQ(p->aiPolicy, NpcProcessPolicy::Player);
  EXPECT_EQ(p->instanceSymbol(), 12u);
  EXPECT_EQ(p->target(), nullptr) << "references to other characters come back null";
  EXPECT_EQ(p->currentFp, &fp);
  EXPECT_EQ(fp.useCount, 1u);
  EXPECT_EQ(p->position(), fp.position());
  EXPECT_EQ(p->direction(), fp.direction());
  EXPECT_EQ(playing(*p), std::vector<std::string>{"S_RUN"}) << "the jump ends in the idle stance";
  EXPECT_EQ(p->speed, Vantor::Vec3{});
  // Row 3 of the matrix holds the translation. Checking it as well as position() shows that the
  // transform was rebuilt after the move and does not keep the old place.
  const auto m = p->transform();
  EXPECT_EQ((Vantor::Vec3{m.at(3, 0), m.at(3, 1), m.at(3, 2)}), fp.position())
      << "the model stands there too";
  EXPECT_FALSE(p->durtyTranform);
}

TEST(HeroStorage, LoadsIntoTheRestoredPlayer) {
  const ShelvedModel shelved;
  auto old = smallWorld();
  // A walk differs from the idle S_RUN, so the final check can tell an animation that was kept
  // from one that was reset.
  shelved.play(*old->npcById(0), "S_WALK");
  GameSession::HeroStorage hero;
  hero.save(*old->npcById(0));

  World w("OLDWORLD.ZEN");
  const WayPoint& start = w.addStartPoint({-1, -2, -3}, {0, 1, 0}, "START");
  // The placeholder player has symbol 99. Finding 11 behind the same pointer later shows that the
  // saved state was loaded into the existing object and no second player was added.
  Npc* restored         = w.insertPlayer(std::make_unique<Npc>(w, 99, ""), "");
  hero.putToWorld(w, "NO_SUCH_POINT");
  EXPECT_EQ(w.npcPlayer(), restored);
  EXPECT_EQ(w.npcCount(), 1u);
  EXPECT_EQ(restored->instanceSymbol(), 11u);
  EXPECT_EQ(restored->currentFp, &start) << "a missing way point places the player at the start point";
  EXPECT_EQ(restored->position(), start.position());
  EXPECT_EQ(playing(*restored), std::vector<std::string>{"S_WALK"}) << "on the ground the animation stays";
}

}  // namespace
