/*
 * Checks how the device hands out its fixed set of fence slots, how fences are waited on from one
 * or more threads, and how a recording of many chunks reaches the queue. The timeline tests use a
 * gate: a blocked recording stays pending until open is called, so the test decides which slots
 * are busy. A gate has to be opened before its work is waited for without a limit, or the wait
 * never ends. The submission tests let each chunk write one word and read the words back.
 */
#include "gputest.h"

#include <Vantor/exceptions/exception.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Clock = std::chrono::steady_clock;

namespace {

using GpuTimeline = GpuTest;
using Recordings  = std::vector<std::unique_ptr<VCommandBuffer>>;

TEST_F(GpuTimeline, A33rdSubmissionWaitsForASlotAndReusesIt) {
  vantor_kit::SubmissionGate gate(device());
  Recordings blocked;
  std::vector<std::shared_ptr<VFence>> fences;
  // Fills all slots with work that cannot finish. The timeline starts empty, so the ids come out
  // as 0, 1, 2 and so on.
  for (uint32_t i = 0; i < VDevice::MaxFences; ++i) {
    blocked.push_back(gate.blockedRecording());
    fences.push_back(device().submit(*blocked.back()));
    EXPECT_EQ(fences.back()->id, i);
  }
  // Lets go of the test's references, so that the fences are no longer held from outside when a
  // slot is reused.
  fences.clear();
  auto extra = gate.emptyRecording();
  // This submit is expected to block, so it runs on a thread of its own; a time-out after 150 ms
  // means it is still waiting for a slot.
  auto late  = std::async(std::launch::async, [&] { return device().submit(*extra); });
  EXPECT_EQ(late.wait_for(std::chrono::milliseconds(150)), std::future_status::timeout);
  gate.open();
  auto fence = late.get();
  // Which blocked recording finishes first is not fixed, so only the range of the id is checked.
  EXPECT_LT(fence->id, VDevice::MaxFences);
  fence->wait();
  for (auto& t : device().timeline.timepoint) EXPECT_NE(t, nullptr);
}

TEST_F(GpuTimeline, AHeldFenceIsDetachedWhenEveryOtherSlotIsBusy) {
  vantor_kit::SubmissionGate gate(device());
  Recordings rec;
  std::vector<std::shared_ptr<VFence>> held;
  for (uint32_t i = 0; i < VDevice::MaxFences; ++i) {
    rec.push_back(gate.emptyRecording());
    held.push_back(device().submit(*rec.back()));
  }
  // All the work is done now, but each fence still has a holder, so the next submission has to
  // take a slot away from one of them.
  for (auto& f : held) f->wait();
  auto again = gate.emptyRecording();
  auto fresh = device().submit(*again);
  EXPECT_EQ(fresh->id, 0u);
  EXPECT_NE(fresh.get(), held[0].get());
  // The former holder keeps its object, but without a Vulkan fence in it.
  EXPECT_EQ(held[0]->fence, VkFence(VK_NULL_HANDLE));
  const auto start = Clock::now();
  // With no handle left to wait on, a detached fence counts as signalled, so both calls have to
  // return at once.
  held[0]->wait();
  EXPECT_TRUE(held[0]->wait(0));
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(50));
  fresh->wait();
}

TEST_F(GpuTimeline, TimedWaits) {
  vantor_kit::SubmissionGate gate(device());
  auto rec = gate.blockedRecording();
  auto f   = device().submit(*rec);
  // Nothing can signal while the gate is shut, so a limit of 0 and one of 20 ms both run out;
  // after open and a full wait the same kind of call succeeds.
  EXPECT_FALSE(f->wait(0));
  EXPECT_FALSE(f->wait(uint64_t(20)));
  gate.open();
  f->wait();
  EXPECT_TRUE(f->wait(0));
  EXPECT_TRUE(f->wait(uint64_t(5)));
}

TEST_F(GpuTimeline, ATimedWaitEndsOnTimeWhileOtherFencesSignal) {
  vantor_kit::SubmissionGate early(device());
  vantor_kit::SubmissionGate never(device());
  Recordings rec;
  std::vector<std::shared_ptr<VFence>> others;
  for (int i = 0; i < 5; ++i) {
    rec.push_back(early.blockedRecording());
    others.push_back(device().submit(*rec.back()));
  }
  rec.push_back(never.blockedRecording());
  auto target = device().submit(*rec.back());
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    early.open();
  });
  const auto start   = Clock::now();
  const bool done    = target->wait(uint64_t(100));
  const auto elapsed = Clock::now() - start;
  opener.join();
  EXPECT_FALSE(done);
  // The lower bound catches a wait that the other fences' signals cut short at about 30 ms, the
  // upper one a wait that runs far past its limit. 95 instead of 100 leaves room for timer
  // rounding.
  EXPECT_GE(elapsed, std::chrono::milliseconds(95));
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
  for (auto& o : others) EXPECT_TRUE(o->wait(0));
  // The target's work has to finish before its recording and the gate are destroyed.
  never.open();
  target->wait();
}

TEST_F(GpuTimeline, ASlotWithAnErrorIsNeverReused) {
  vantor_kit::SubmissionGate gate(device());
  auto first = gate.emptyRecording();
  device().submit(*first)->wait();
  // A loss put in by hand: slot 0 now looks as if its last submission had lost the device.
  device().timeline.timepoint[0]->status = VK_ERROR_DEVICE_LOST;
  for (int i = 0; i < 3; ++i) {
    auto rec = gate.emptyRecording();
    auto f   = device().submit(*rec);
    EXPECT_NE(f->id, 0u);
    f->wait();
  }
  // Waiting on the broken slot's fence reports the loss.
  EXPECT_THROW(device().timeline.timepoint[0]->wait(), DeviceLostException);
  // Taken back so that the made-up loss does not outlive the test body.
  device().timeline.timepoint[0]->status = VK_SUCCESS;
}

TEST_F(GpuTimeline, OtherThreadsSubmitWhileAFenceIsWaitedOn) {
  vantor_kit::SubmissionGate early(device());
  vantor_kit::SubmissionGate never(device());
  Recordings rec;
  // Their fences are not kept; these four only supply the signals that occur during the wait.
  for (int i = 0; i < 4; ++i) {
    rec.push_back(early.blockedRecording());
    device().submit(*rec.back());
  }
  rec.push_back(never.blockedRecording());
  auto target = device().submit(*rec.back());
  auto extra  = early.emptyRecording();

  std::atomic<bool> waiting{false};
  // The waiter is ended by opening the gate, never by its own time-out: on a loaded machine the
  // submitter may take most of its deadline, and a waiter that gave up first failed the test.
  auto waiter = std::async(std::launch::async, [&] {
    waiting = true;
    return target->wait(uint64_t(60000));
  });
  while (!waiting) std::this_thread::yield();
  // The flag is set just before the call to wait, so it does not prove that the waiter is inside;
  // the pause gives it time to get there.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  auto submitter = std::async(std::launch::async, [&] { return device().submit(*extra); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The signals end the waiter's pass; between passes the submitter gets the timeline.
  early.open();
  EXPECT_EQ(submitter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // The gate named never is still shut, so the waiter must still be waiting although the
  // submission went through.
  EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  never.open();
  EXPECT_TRUE(waiter.get());
  submitter.get()->wait();
}

struct GpuSubmission : GpuTest {
  // Chunk i writes only word i, so a chunk that was dropped shows up as a wrong word. For a count
  // of 3 the two rounds leave 1, 2, 3 and then 1001, 1002, 1003; the added 1000 keeps the second
  // round from passing on the values of the first.
  void fillChunks(size_t count) {
    auto buf = device().allocator.alloc(nullptr, count * 4, MemUsage::Transfer, BufferHeap::Readback);
    VCommandBuffer cmd(device(), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    for (int round = 0; round < 2; ++round) {
      cmd.begin(SyncHint::NoPendingReads);
      for (size_t i = 0; i < count; ++i) {
        // The recording starts with a chunk already open, so count chunks take count - 1 calls.
        if (i > 0) cmd.newChunk();
        vkCmdFillBuffer(cmd.impl, buf.impl, i * 4, 4, uint32_t(i + 1 + round * 1000));
      }
      cmd.end();
      ASSERT_EQ(cmd.chunks.size(), count);
      device().submit(cmd)->wait();
      std::vector<uint32_t> out(count);
      buf.read(out.data(), 0, count * 4);
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], uint32_t(i + 1 + round * 1000)) << i;
    }
    // The next recording starts over in the first command buffer; the others went back.
    VkCommandBuffer first = cmd.chunks[0].impl;
    cmd.begin();
    EXPECT_TRUE(cmd.chunks.empty());
    EXPECT_EQ(cmd.impl, first);
    cmd.end();
    device().submit(cmd)->wait();
  }
};

TEST_F(GpuSubmission, AllChunksInOrderBeyondTheStackArray) {
  fillChunks(3);
  fillChunks(70);
}

struct GpuSubmissionPlain : GpuSubmission {
  // With this capability masked the device has no vkQueueSubmit2, and the same fill has to go
  // through the older submit.
  uint32_t extraMask() const override { return CapabilityMask::Sync2; }
};

TEST_F(GpuSubmissionPlain, AllChunksThroughThePlainSubmit) {
  EXPECT_EQ(device().vkQueueSubmit2, nullptr);
  fillChunks(70);
}

}  // namespace
