/*
 * Tests reference counting of messages and the message queue, a binary heap of item pointers
 * ordered by time and then by type. A message built here merely borrows its band; copying it or
 * adding it to the queue takes a reference, while freeing, popping or clearing gives one back. The
 * Queue wrapper pairs init with free and drains messages by repeated get and pop. Several tests
 * look into the heap array and the block chain directly, so they depend on the layout as well as
 * on the order.
 */
#include <sonvek/message.h>
#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek_kit/testheap.h>

#include <gtest/gtest.h>

namespace {

using namespace sonvek_kit;

// The rest of the message is zeroed, so band and segment pointers are null and such messages can
// be freed or popped for any type.
DmMessage message(DmMessageType type, uint32_t time = 0) {
  DmMessage m{};
  m.type = type;
  m.time = time;
  return m;
}

// Takes no reference: the band's count stays as it was and the caller must keep the band alive.
DmMessage bandMessage(DmBand* band) {
  DmMessage m = message(DmMessage_BAND);
  m.band.band = band;
  return m;
}

struct Queue {
  Queue() { EXPECT_EQ(DmMessageQueue_init(&q), DmResult_SUCCESS); }
  ~Queue() { DmMessageQueue_free(&q); }
  // (time, type) of every message, in pop order; empties the queue.
  std::vector<std::pair<uint32_t, DmMessageType>> drain() {
    std::vector<std::pair<uint32_t, DmMessageType>> order;
    DmMessage top;
    while (DmMessageQueue_get(&q, &top)) {
      // get hands out the message without a reference of its own, so what is needed is read before
      // pop releases the entry.
      order.emplace_back(top.time, top.type);
      DmMessageQueue_pop(&q);
    }
    return order;
  }
  DmMessageQueue q;
};

TEST(DmMessage, CopyAndFreeCountReferences) {
  DmBand* band = nullptr;
  ASSERT_EQ(DmBand_create(&band), DmResult_SUCCESS);
  DmMessage source = bandMessage(band);
  source.time      = 5;
  DmMessage copy;
  DmMessage_copy(&source, &copy, -1);
  EXPECT_EQ(copy.time, 5u) << "a negative time keeps the source's";
  EXPECT_EQ(band->reference_count, 2u);
  // The copy overwrites its target without releasing what that held, so the count rises to 3 here.
  // The first free below brings it to 2 and the second finds no band. The reference left over from
  // the first copy is the one the list takes over further down.
  DmMessage_copy(&source, &copy, 0);
  EXPECT_EQ(copy.time, 0u);
  DmMessage_free(&copy);
  DmMessage_free(&copy);
  EXPECT_EQ(band->reference_count, 2u) << "a freed message holds no band any more";
  // A null on either side is accepted and leaves the band's count alone.
  DmMessage_copy(nullptr, &copy, 0);
  DmMessage_copy(&source, nullptr, 0);

  DmMessageList list;
  DmMessageList_init(&list);
  ASSERT_EQ(DmMessageList_add(&list, source), DmResult_SUCCESS);
  EXPECT_EQ(band->reference_count, 2u) << "the list takes over the reference handed in";
  DmMessageList_free(&list);
  EXPECT_EQ(band->reference_count, 1u);
  DmBand_release(band);

  DmMessage stop = message(DmMessage_SEGMENT);
  DmMessage_free(&stop);  // a null segment means stop and is skipped
}

TEST(DmMessageQueue, OrderAndConflicts) {
  struct Add {
    DmMessageType type;
    uint32_t time;
    DmQueueConflictResolution resolution;
  };
  struct Case {
    const char* what;
    std::vector<Add> adds;
    std::vector<std::pair<uint32_t, DmMessageType>> order;
  };
  // Messages of the same type conflict when their times differ by less than 10 ticks in either
  // direction. In the tempo case 9 is dropped against 0, while 0xFFFFFFFF stays: an unsigned
  // difference would wrap to 1 and wrongly count as close.
  const Case cases[] = {
      {"same tick leaves in type order",
       {{DmMessage_CONTROL, 100, DmQueueConflict_APPEND}, {DmMessage_NOTE, 100, DmQueueConflict_APPEND}},
       {{100, DmMessage_NOTE}, {100, DmMessage_CONTROL}}},
      {"replace overwrites a command within 9 ticks",
       {{DmMessage_COMMAND, 5, DmQueueConflict_APPEND}, {DmMessage_COMMAND, 0, DmQueueConflict_REPLACE}},
       {{0, DmMessage_COMMAND}}},
      {"keep drops the new one within 9 ticks",
       {{DmMessage_COMMAND, 9, DmQueueConflict_APPEND}, {DmMessage_COMMAND, 0, DmQueueConflict_KEEP}},
       {{9, DmMessage_COMMAND}}},
      {"10 ticks apart are no conflict",
       {{DmMessage_COMMAND, 10, DmQueueConflict_APPEND}, {DmMessage_COMMAND, 0, DmQueueConflict_KEEP}},
       {{0, DmMessage_COMMAND}, {10, DmMessage_COMMAND}}},
      {"earlier queued times conflict too, without unsigned wrap",
       {{DmMessage_TEMPO, 0, DmQueueConflict_APPEND},
        {DmMessage_TEMPO, 9, DmQueueConflict_KEEP},
        {DmMessage_TEMPO, 0xFFFFFFFFu, DmQueueConflict_KEEP}},
       {{0, DmMessage_TEMPO}, {0xFFFFFFFFu, DmMessage_TEMPO}}},
      {"another type is no conflict",
       {{DmMessage_NOTE, 3, DmQueueConflict_APPEND}, {DmMessage_CONTROL, 3, DmQueueConflict_KEEP}},
       {{3, DmMessage_NOTE}, {3, DmMessage_CONTROL}}},
      {"append never merges",
       {{DmMessage_NOTE, 3, DmQueueConflict_APPEND}, {DmMessage_NOTE, 3, DmQueueConflict_APPEND}},
       {{3, DmMessage_NOTE}, {3, DmMessage_NOTE}}},
  };
  for (const Case& c : cases) {
    Queue queue;
    for (const Add& a : c.adds) {
      // The time 12345 must not show up in any result, because the time passed to add replaces the
      // message's own.
      DmMessage m = message(a.type, 12345);
      ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, a.time, a.resolution), DmResult_SUCCESS) << c.what;
    }
    EXPECT_EQ(queue.drain(), c.order) << c.what;
  }
}

TEST(DmMessageQueue, ReplaceKeepsTheHeapPlace) {
  Queue queue;
  for (uint32_t t : {0u, 100u, 200u}) {
    DmMessage m = message(DmMessage_COMMAND);
    ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, t, DmQueueConflict_APPEND), DmResult_SUCCESS);
  }
  // Adding in rising order leaves the heap array as 0, 100, 200, so index 1 is the entry at 100.
  // The new time 95 lies 5 ticks away and overwrites that entry in place; 95 still sorts after the
  // root at 0, so the heap order holds.
  DmMessageQueueItem* second = queue.q.queue[1];
  DmMessage m                = message(DmMessage_COMMAND);
  m.command.command          = DmCommand_FILL;
  ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, 95, DmQueueConflict_REPLACE), DmResult_SUCCESS);
  EXPECT_EQ(queue.q.queue_length, 3u);
  EXPECT_EQ(queue.q.queue[1], second);
  EXPECT_EQ(second->data.time, 95u);
  EXPECT_EQ(second->data.command.command, DmCommand_FILL);
}

TEST(DmMessageQueue, PopsInTimeOrderAndGrowsInSteps) {
  Queue queue;
  EXPECT_EQ(queue.q.queue_capacity, 100u);
  for (uint32_t i = 0; i < 250; ++i) {
    DmMessage m = message(DmMessageType(i % 9));
    // 7919 and 1000 share no factor, so the 250 times all differ and the pop order does not hang
    // on how ties are broken.
    ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, (i * 7919u) % 1000u, DmQueueConflict_APPEND),
              DmResult_SUCCESS);
  }
  // Capacity grows by 100 at a time: 100, 200, then 300 for the 250 messages, with one storage
  // block per step.
  EXPECT_EQ(queue.q.queue_capacity, 300u);
  int blocks = 0;
  // The first pointer-sized word of each block links to the next, and null ends the chain.
  for (void** block = static_cast<void**>(queue.q.blocks); block != nullptr;
       block        = static_cast<void**>(*block))
    ++blocks;
  EXPECT_EQ(blocks, 3);
  auto order = queue.drain();
  ASSERT_EQ(order.size(), 250u);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// Among equal messages this tie rule decides which leaves first, so a change to the comparison
// shows up here even though times still come out sorted.
TEST(DmMessageQueue, SiftDownTakesTheRightChildOnTies) {
  Queue queue;
  // Heap after adding: [0 NOTE, 5 NOTE(a), 5 NOTE(b)]; popping the root compares the two children.
  for (uint32_t t : {0u, 5u, 5u}) {
    DmMessage m = message(DmMessage_NOTE);
    m.note.note = uint8_t(queue.q.queue_length);
    ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, t, DmQueueConflict_APPEND), DmResult_SUCCESS);
  }
  // Items are told apart by address, so the pointer is fetched before pop rearranges the array.
  DmMessageQueueItem* right = queue.q.queue[2];
  DmMessageQueue_pop(&queue.q);
  // The last entry (the right child) moved to the root; nothing beats it, so it stays.
  EXPECT_EQ(queue.q.queue[0], right);
  // With four entries the tie is between two children and the last entry sifts down to the right.
  Queue four;
  for (uint32_t t : {0u, 5u, 5u, 9u}) {
    DmMessage m = message(DmMessage_NOTE);
    ASSERT_EQ(DmMessageQueue_add(&four.q, &m, t, DmQueueConflict_APPEND), DmResult_SUCCESS);
  }
  DmMessageQueueItem* rightChild = four.q.queue[2];
  // The entry at 9 moves to the root and loses to both children at 5; the right one must rise.
  DmMessageQueue_pop(&four.q);
  EXPECT_EQ(four.q.queue[0], rightChild);
}

TEST(DmMessageQueue, EmptyNullClearAndFailures) {
  Queue queue;
  DmMessage out;
  EXPECT_FALSE(DmMessageQueue_get(&queue.q, &out));
  EXPECT_FALSE(DmMessageQueue_get(nullptr, &out));
  EXPECT_FALSE(DmMessageQueue_get(&queue.q, nullptr));
  // Popping an empty or a null queue does nothing.
  DmMessageQueue_pop(&queue.q);
  DmMessageQueue_pop(nullptr);
  DmMessage m = message(DmMessage_NOTE);
  EXPECT_EQ(DmMessageQueue_add(nullptr, &m, 0, DmQueueConflict_APPEND), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmMessageQueue_add(&queue.q, nullptr, 0, DmQueueConflict_APPEND), DmResult_INVALID_ARGUMENT);
  EXPECT_EQ(DmMessageQueue_init(nullptr), DmResult_INVALID_ARGUMENT);

  DmBand* band = nullptr;
  ASSERT_EQ(DmBand_create(&band), DmResult_SUCCESS);
  DmMessage b = bandMessage(band);
  ASSERT_EQ(DmMessageQueue_add(&queue.q, &b, 3, DmQueueConflict_APPEND), DmResult_SUCCESS);
  EXPECT_EQ(band->reference_count, 2u) << "the queue holds its own reference";
  ASSERT_TRUE(DmMessageQueue_get(&queue.q, &out));
  EXPECT_EQ(band->reference_count, 2u) << "get takes none";
  // Remembered to show that clear releases the messages but goes on using the same block.
  auto* blocks = queue.q.blocks;
  DmMessageQueue_clear(&queue.q);
  EXPECT_EQ(band->reference_count, 1u);
  EXPECT_EQ(queue.q.queue_length, 0u);
  EXPECT_EQ(queue.q.blocks, blocks) << "clearing keeps the storage";
  EXPECT_EQ(queue.q.queue_capacity, 100u);

  // Fill the first block and the heap array, then let each growth fail.
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, i * 20, DmQueueConflict_APPEND), DmResult_SUCCESS);
  {
    ScopedAllocationFailure fail(1);
    EXPECT_EQ(DmMessageQueue_add(&queue.q, &m, 5000, DmQueueConflict_APPEND), DmResult_MEMORY_EXHAUSTED);
  }
  EXPECT_EQ(queue.q.queue_length, 100u);
  {
    // Lets the first growth succeed and fails the second. The length must stay at 100, and the add
    // after this scope must work with whatever the failed attempts left.
    ScopedAllocationFailure fail(2);
    EXPECT_EQ(DmMessageQueue_add(&queue.q, &m, 5000, DmQueueConflict_APPEND), DmResult_MEMORY_EXHAUSTED);
  }
  EXPECT_EQ(queue.q.queue_length, 100u);
  ASSERT_EQ(DmMessageQueue_add(&queue.q, &m, 5000, DmQueueConflict_APPEND), DmResult_SUCCESS);
  EXPECT_EQ(queue.q.queue_length, 101u);
  DmBand_release(band);

  // Init makes at least two allocations, and the loss of either must be reported. A queue whose
  // init failed is not passed to DmMessageQueue_free.
  for (uint64_t n : {1u, 2u}) {
    DmMessageQueue failing;
    ScopedAllocationFailure fail(n);
    EXPECT_EQ(DmMessageQueue_init(&failing), DmResult_MEMORY_EXHAUSTED) << n;
  }
}

}  // namespace
