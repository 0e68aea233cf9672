// Releasing what records hold of each other: chains as long as a file has records, freed without
// recursion whatever links them, and rings that a file closes through references, freed with the
// archive or the world that read them.
#include "world_support.h"

#include <skarda/cutscene_library.h>
#include <skarda/vobs/mob.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>
#include <skarda/world/world.h>
#include <skarda_kit/cutscene_writer.h>
#include <skarda_kit/log_capture.h>
#include <skarda_kit/npc_writer.h>
#include <skarda_kit/record_samples.h>
#include <skarda_kit/world_builder.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {
using namespace skarda;
using namespace skarda_kit;

// Builds four kinds of chain, 100,000 records each, and lets go of the head. If releasing one
// record released the next from inside its own destructor, the nested calls could exhaust the
// stack, so a regression may appear as a crash and not as a failed expectation.
TEST(RecordRelease, LongChainsOfTriggersRelease) {
  // Each record takes the chain so far and returns the new head; the head alone holds the rest.
  using Link = std::function<std::shared_ptr<VirtualObject>(std::shared_ptr<VirtualObject>, int)>;
  // Moves the old head into the new trigger, which leaves the chain with one owner; the other
  // cases reuse this lambda for their trigger links.
  const auto trigger = [](std::shared_ptr<VirtualObject> head, int) -> std::shared_ptr<VirtualObject> {
    auto next         = std::make_shared<VTrigger>();
    next->s_other_vob = std::move(head);
    return next;
  };
  struct Case {
    const char* label;
    Link link;
  };
  const Case cases[] = {
      {"each trigger's other object the trigger before", trigger},
      {"trigger lists and script triggers",
       [](std::shared_ptr<VirtualObject> head, int i) -> std::shared_ptr<VirtualObject> {
         // Declared as the common base so one assignment below serves both classes. Odd steps give
         // a script trigger and even steps a list, so neighbouring links differ in type.
         std::shared_ptr<VTrigger> next;
         if (i % 2 == 0) {
           next = std::make_shared<VTriggerList>();
         } else {
           next = std::make_shared<VTriggerScript>();
         }
         next->s_other_vob = std::move(head);
         return next;
       }},
      {"triggers whose other object holds the next one as a child",
       [trigger](std::shared_ptr<VirtualObject> head, int i) -> std::shared_ptr<VirtualObject> {
         // Step 1 wraps the first trigger as a child of a plain object, step 2 makes a trigger
         // pointing at that object, and so on. Release therefore has to cross from children to
         // s_other_vob and back at each link.
         if (i % 2 == 0) return trigger(std::move(head), i);
         auto parent = std::make_shared<VirtualObject>();
         parent->children.push_back(std::move(head));
         return parent;
       }},
      {"triggers naming containers that hold the next one",
       [trigger](std::shared_ptr<VirtualObject> head, int i) -> std::shared_ptr<VirtualObject> {
         // A cycle of three: step 1 puts the trigger under an item, step 2 puts that item in a
         // container, step 3 points a trigger at the container.
         if (i % 3 == 0) return trigger(std::move(head), i);
         if (i % 3 == 1) {
           auto item = std::make_shared<VItem>();
           item->children.push_back(std::move(head));
           return item;
         }
         auto container = std::make_shared<VContainer>();
         // The static cast is valid only because this branch always follows the one that returned
         // a VItem. Changing the order of the branches or the loop's starting index would break
         // that.
         container->s_items.push_back(std::static_pointer_cast<VItem>(std::move(head)));
         return container;
       }},
  };
  // Counts the records including the first trigger, so the loop below adds 99,999 links.
  constexpr int length = 100000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::shared_ptr<VirtualObject> head = std::make_shared<VTrigger>();
    // Watches the first record without owning it. That record sits at the far end of the finished
    // chain, held only by the link after it, so it cannot expire until release has worked through
    // the links in between.
    const std::weak_ptr<VirtualObject> tail = head;
    for (int i = 1; i < length; ++i) head = c.link(std::move(head), i);
    head.reset();
    EXPECT_TRUE(tail.expired());
  }
}

/// A character whose enemy is the character itself.
ArchiveObjectNode character_naming_itself(std::uint32_t index) {
  NpcFixture f;
  // Spreads child indexes by character: index 5 gives 500, well clear of the indexes 1 to 5 that
  // the world test uses for its records.
  f.first_child_index = index * 100;
  // The reference carries the same index the character is written under, and that closes the ring.
  f.enemy             = [index](bool, bool) { return archive_reference(index, "enemy"); };
  return npc_object(f, true, true, index);
}

// Follows one link of a trigger. A null record or one that is not a trigger yields null, so calls
// can be nested: on a broken ring other_of(other_of(r)) gives null and compares unequal to r.
std::shared_ptr<VirtualObject> other_of(const std::shared_ptr<Object>& record) {
  const auto trigger = std::dynamic_pointer_cast<VTrigger>(record);
  return trigger != nullptr ? trigger->s_other_vob : nullptr;
}

// Reads each ring directly from an archive, with no world to own it. Records that hold each other
// by shared_ptr never reach a count of zero by themselves, so the test checks that they outlive
// the caller's pointer and end when the archive does.
TEST(RecordRings, RingsReadWithoutAnOwnerGoWithTheirArchive) {
  struct Case {
    const char* label;
    ArchiveObjectNode record;
    /// Whether the record read closes the ring the file describes.
    std::function<bool(const std::shared_ptr<Object>&)> closed;
  };
  // Index 1 is both the context's own index and the one its stage refers to, so the record points
  // back at itself.
  ContextFixture context;
  context.index = 1;
  context.save  = true;
  context.stage = archive_reference(1, "stage");
  const Case cases[] = {
      {"a character whose enemy is itself", character_naming_itself(1),
       [](const std::shared_ptr<Object>& r) { return std::static_pointer_cast<VNpc>(r)->enemy == r; }},
      {"a cut-scene context staged on itself", context_object(context),
       [](const std::shared_ptr<Object>& r) { return std::static_pointer_cast<CutsceneContext>(r)->stage == r; }},
      {"two saved triggers naming each other", saved_trigger_object(1, saved_trigger_object(2, archive_reference(1))),
       [](const std::shared_ptr<Object>& r) { return other_of(other_of(r)) == r; }},
  };
  for (const auto& c : cases) {
    for (const auto encoding : all_encodings) {
      SCOPED_TRACE(std::string(c.label) + ", " + encoding_name(encoding));
      const LogCapture quiet;
      // Declared outside both blocks so it can be queried after the record pointer, and later the
      // archive, have gone out of scope.
      std::weak_ptr<Object> watch;
      {
        auto o = world_test::open(encoding, {c.record}, true);
        {
          const auto record = o->read_object(GameVersion::MORRAK_2);
          // Stops the test on a failed read, because the closed checks cast and dereference the
          // record without testing for null.
          ASSERT_NE(record, nullptr);
          EXPECT_TRUE(c.closed(record));
          watch = record;
        }
        EXPECT_FALSE(watch.expired());  // the archive still resolves references to it
      }
      EXPECT_TRUE(watch.expired());
    }
  }
}

// Puts three rings in one saved world: sibling triggers 1 and 2 naming each other, object 3 whose
// child trigger 4 names its parent, and character 5 who is its own enemy. The second ring runs
// through children one way and s_other_vob the other.
TEST(RecordRings, RingsOfAWorldStayWhileItLivesAndGoWithIt) {
  for (const auto encoding : all_encodings) {
    SCOPED_TRACE(encoding_name(encoding));
    WorldFixture w;
    w.encoding  = encoding;
    w.save_game = true;
    VobRecord parent;
    parent.vob_name       = "PARENT";
    parent.save_game      = true;
    parent.second_edition = true;
    // Indexes must be distinct across the whole file, since a reference finds its record by index
    // alone; reference 3 has to mean the parent and nothing else.
    w.add(vob_tree_child({{saved_trigger_object(1, saved_trigger_object(2, archive_reference(1))), {}, std::nullopt},
                          {vob_object(parent, 3), {{saved_trigger_object(4, archive_reference(3)), {}, std::nullopt}},
                           std::nullopt}}));
    w.end_marker();
    // The count matches the single character record added next; the two have to change together.
    w.add(ArchiveEntry::integer("npcCount", 1));
    w.add(character_naming_itself(5));
    w.add(ArchiveEntry::integer("NoOfEntries", 0));
    w.add(ArchiveEntry::boolean("spawningEnabled", false));
    w.add(ArchiveEntry::integer("spawnFlags", 0));
    const auto bytes = w.write();

    const LogCapture quiet;
    // One watcher per ring is enough to show a leak, since a ring left closed keeps its watched
    // member alive.
    std::weak_ptr<Object> pair;
    std::weak_ptr<Object> parent_of_trigger;
    std::weak_ptr<Object> character;
    {
      const auto r = world_test::reader(bytes);
      // Owns the loaded records for this block; its destruction at the closing brace is what has
      // to free the rings.
      World world;
      world.load(r.get(), GameVersion::MORRAK_2);
      // The archive is gone; what the world holds keeps its links all the same.
      ASSERT_EQ(world.world_vobs.size(), 2u);
      EXPECT_EQ(other_of(other_of(world.world_vobs[0])), world.world_vobs[0]);
      ASSERT_EQ(world.world_vobs[1]->children.size(), 1u);
      EXPECT_EQ(other_of(world.world_vobs[1]->children[0]), world.world_vobs[1]);
      ASSERT_EQ(world.npcs.size(), 1u);
      EXPECT_EQ(world.npcs[0]->enemy, world.npcs[0]);
      // Taken while the world is still alive, after the links have been confirmed; otherwise an
      // expired pointer could simply mean that the ring was never read.
      pair              = world.world_vobs[0];
      parent_of_trigger = world.world_vobs[1];
      character         = world.npcs[0];
    }
    // No strong pointer remains outside the world, so a watcher still alive here would mean its
    // ring was not opened.
    EXPECT_TRUE(pair.expired());
    EXPECT_TRUE(parent_of_trigger.expired());
    EXPECT_TRUE(character.expired());
  }
}
}  // namespace
