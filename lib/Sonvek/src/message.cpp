/*
 * Copies and frees messages with their counted references, and keeps them in a binary min-heap
 * until they are popped. The heap array holds pointers to items, so sifting swaps pointers and
 * never moves a message. Items are carved from chained blocks and pass between the heap and a free
 * list; popping and clearing return them there, and the blocks themselves go back to the allocator
 * in DmMessageQueue_free. A queue must go through DmMessageQueue_init before messages are added.
 */
#include "message.h"

#include "band.h"
#include "segment.h"
#include "style.h"
#include "util/array.h"

#include <cstring>

namespace {

struct ItemBlock {
  ItemBlock* next;
  DmMessageQueueItem items[DmInt_MESSAGE_QUEUE_GROWTH];
};

void releaseListed(DmMessage* message) {
  DmMessage_free(message);
}

}  // namespace

DM_ARRAY_DEFINE(DmMessageList, DmMessage, releaseListed)

extern "C" void DmMessage_copy(const DmMessage* source, DmMessage* destination, int64_t time) {
  if (source == nullptr || destination == nullptr) return;
  // The bytes bring the object pointer along, and the switch below then takes a reference for it.
  // Whatever the destination held is overwritten without a release, so a live message has to be
  // freed first.
  std::memcpy(static_cast<void*>(destination), source, sizeof(DmMessage));
  switch (destination->type) {
    case DmMessage_BAND:
      DmBand_retain(destination->band.band);
      break;
    case DmMessage_STYLE:
      DmStyle_retain(destination->style.style);
      break;
    case DmMessage_SEGMENT:
      DmSegment_retain(destination->segment.segment);
      break;
    default:
      break;
  }
  if (time >= 0) destination->time = uint32_t(time);
}

extern "C" void DmMessage_free(DmMessage* message) {
  if (message == nullptr) return;
  switch (message->type) {
    case DmMessage_BAND:
      DmBand_release(message->band.band);
      // Cleared so that freeing the same message again cannot give back the reference twice.
      message->band.band = nullptr;
      break;
    case DmMessage_STYLE:
      DmStyle_release(message->style.style);
      message->style.style = nullptr;
      break;
    case DmMessage_SEGMENT:
      // A null segment means "stop"; releasing it would only draw the null warning.
      if (message->segment.segment != nullptr) DmSegment_release(message->segment.segment);
      message->segment.segment = nullptr;
      break;
    default:
      break;
  }
}

namespace {

// Heap order: by time, then by the lower type number, so at tick 100 a note (0) leaves before a
// control change (1). Messages equal in both have no fixed order, not even that of insertion.
bool earlier(const DmMessage& a, const DmMessage& b) {
  if (a.time != b.time) return a.time < b.time;
  return uint32_t(a.type) < uint32_t(b.type);
}

DmResult addBlock(DmMessageQueue* queue) {
  auto* block = static_cast<ItemBlock*>(Dm_alloc(sizeof(ItemBlock)));
  if (block == nullptr) return DmResult_MEMORY_EXHAUSTED;
  block->next   = static_cast<ItemBlock*>(queue->blocks);
  queue->blocks = block;
  // Runs backwards so that the free list hands out the block's items from index 0 upwards.
  for (int i = DmInt_MESSAGE_QUEUE_GROWTH - 1; i >= 0; --i) {
    block->items[i].next = queue->free;
    queue->free          = &block->items[i];
  }
  return DmResult_SUCCESS;
}

// Adds a fixed 100 slots. The old array is freed after the copy, so a failed allocation leaves the
// queue as it was.
DmResult growHeap(DmMessageQueue* queue) {
  uint64_t capacity = queue->queue_capacity + DmInt_MESSAGE_QUEUE_GROWTH;
  auto* grown       = static_cast<DmMessageQueueItem**>(Dm_alloc(sizeof(DmMessageQueueItem*) * capacity));
  if (grown == nullptr) return DmResult_MEMORY_EXHAUSTED;
  if (queue->queue != nullptr)
    std::memcpy(grown, queue->queue, sizeof(DmMessageQueueItem*) * queue->queue_length);
  Dm_free(queue->queue);
  queue->queue          = grown;
  queue->queue_capacity = capacity;
  return DmResult_SUCCESS;
}

void siftUp(DmMessageQueue* queue, uint64_t at) {
  DmMessageQueueItem** heap = queue->queue;
  while (at > 0) {
    // Children of slot i sit at 2i + 1 and 2i + 2; slot 4 therefore climbs to 1 and then to 0.
    uint64_t parent = (at - 1) / 2;
    if (!earlier(heap[at]->data, heap[parent]->data)) break;
    DmMessageQueueItem* swap = heap[at];
    heap[at]                 = heap[parent];
    heap[parent]             = swap;
    at                       = parent;
  }
}

void siftDown(DmMessageQueue* queue, uint64_t at) {
  DmMessageQueueItem** heap = queue->queue;
  for (;;) {
    uint64_t left  = 2 * at + 1;
    uint64_t right = left + 1;
    if (left >= queue->queue_length) return;
    uint64_t child = left;
    // On a tie the right child is taken.
    if (right < queue->queue_length && !earlier(heap[left]->data, heap[right]->data)) child = right;
    if (!earlier(heap[child]->data, heap[at]->data)) return;
    DmMessageQueueItem* swap = heap[at];
    heap[at]                 = heap[child];
    heap[child]              = swap;
    at                       = child;
  }
}

}  // namespace

extern "C" DmResult DmMessageQueue_init(DmMessageQueue* queue) {
  if (queue == nullptr) return DmResult_INVALID_ARGUMENT;
  std::memset(queue, 0, sizeof *queue);
  if (addBlock(queue) != DmResult_SUCCESS) return DmResult_MEMORY_EXHAUSTED;
  if (growHeap(queue) != DmResult_SUCCESS) {
    DmMessageQueue_free(queue);
    return DmResult_MEMORY_EXHAUSTED;
  }
  return DmResult_SUCCESS;
}

extern "C" void DmMessageQueue_free(DmMessageQueue* queue) {
  if (queue == nullptr) return;
  // Items on the free list hold no references, so freeing the messages still in the heap is enough
  // before the blocks go.
  for (uint64_t i = 0; i < queue->queue_length; ++i) DmMessage_free(&queue->queue[i]->data);
  Dm_free(queue->queue);
  auto* block = static_cast<ItemBlock*>(queue->blocks);
  while (block != nullptr) {
    ItemBlock* next = block->next;
    Dm_free(block);
    block = next;
  }
  std::memset(queue, 0, sizeof *queue);
}

extern "C" DmResult DmMessageQueue_add(DmMessageQueue* queue, const DmMessage* message, uint32_t time,
                                       DmQueueConflictResolution resolution) {
  if (queue == nullptr || message == nullptr) return DmResult_INVALID_ARGUMENT;
  if (resolution != DmQueueConflict_APPEND) {
    for (uint64_t i = 0; i < queue->queue_length; ++i) {
      DmMessage* queued = &queue->queue[i]->data;
      // Signed 64-bit arithmetic keeps an earlier queued time from wrapping. A message of the same
      // type up to 9 ticks away conflicts: with one queued at 100, a new one at 109 conflicts and
      // one at 110 does not. KEEP then drops the new message and still reports success.
      int64_t distance  = int64_t(queued->time) - int64_t(time);
      if (queued->type != message->type || distance > 9 || distance < -9) continue;
      if (resolution == DmQueueConflict_REPLACE) {
        // The item keeps its heap place, as replacing never reorders the queue.
        DmMessage_free(queued);
        DmMessage_copy(message, queued, time);
      }
      return DmResult_SUCCESS;
    }
  }
  // Both allocations come before an item is taken, so running out of memory leaves the queued
  // messages untouched.
  if (queue->queue_length == queue->queue_capacity && growHeap(queue) != DmResult_SUCCESS)
    return DmResult_MEMORY_EXHAUSTED;
  if (queue->free == nullptr && addBlock(queue) != DmResult_SUCCESS) return DmResult_MEMORY_EXHAUSTED;
  DmMessageQueueItem* item = queue->free;
  queue->free              = item->next;
  item->next               = nullptr;
  DmMessage_copy(message, &item->data, time);
  queue->queue[queue->queue_length] = item;
  siftUp(queue, queue->queue_length++);
  return DmResult_SUCCESS;
}

extern "C" bool DmMessageQueue_get(DmMessageQueue* queue, DmMessage* out) {
  if (queue == nullptr || out == nullptr || queue->queue_length == 0) return false;
  // The copy borrows the queue's reference. A caller that needs the object after
  // DmMessageQueue_pop must take its own reference before popping.
  std::memcpy(static_cast<void*>(out), &queue->queue[0]->data, sizeof(DmMessage));
  return true;
}

extern "C" void DmMessageQueue_pop(DmMessageQueue* queue) {
  if (queue == nullptr || queue->queue_length == 0) return;
  DmMessageQueueItem* root = queue->queue[0];
  DmMessage_free(&root->data);
  root->next      = queue->free;
  queue->free     = root;
  // The last leaf fills the root and sinks to its place. With a single message this assigns the
  // slot to itself, and siftDown returns at once because the length is now 0.
  queue->queue[0] = queue->queue[--queue->queue_length];
  siftDown(queue, 0);
}

extern "C" void DmMessageQueue_clear(DmMessageQueue* queue) {
  if (queue == nullptr) return;
  for (uint64_t i = 0; i < queue->queue_length; ++i) {
    DmMessage_free(&queue->queue[i]->data);
    queue->queue[i]->next = queue->free;
    queue->free           = queue->queue[i];
  }
  queue->queue_length = 0;
}
