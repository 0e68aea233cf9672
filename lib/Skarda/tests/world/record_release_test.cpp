// Releasing what records hold of each other: chains as long as a file has records, freed without
// recursion whatever links them.
#include <skarda/vobs/mob.h>
#include <skarda/vobs/npc.h>
#include <skarda/vobs/trigger.h>
#include <skarda/world/vob.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {
using namespace skarda;

TEST(RecordRelease, LongChainsOfTriggersRelease) {
  // Each record takes the chain so far and returns the new head; the head alone holds the rest.
  using Link = std::function<std::shared_ptr<VirtualObject>(std::shared_ptr<VirtualObject>, int)>;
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
         if (i % 2 == 0) return trigger(std::move(head), i);
         auto parent = std::make_shared<VirtualObject>();
         parent->children.push_back(std::move(head));
         return parent;
       }},
      {"triggers naming containers that hold the next one",
       [trigger](std::shared_ptr<VirtualObject> head, int i) -> std::shared_ptr<VirtualObject> {
         if (i % 3 == 0) return trigger(std::move(head), i);
         if (i % 3 == 1) {
           auto item = std::make_shared<VItem>();
           item->children.push_back(std::move(head));
           return item;
         }
         auto container = std::make_shared<VContainer>();
         container->s_items.push_back(std::static_pointer_cast<VItem>(std::move(head)));
         return container;
       }},
  };
  constexpr int length = 100000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::shared_ptr<VirtualObject> head = std::make_shared<VTrigger>();
    const std::weak_ptr<VirtualObject> tail = head;
    for (int i = 1; i < length; ++i) head = c.link(std::move(head), i);
    head.reset();
    EXPECT_TRUE(tail.expired());
  }
}
}  // namespace
