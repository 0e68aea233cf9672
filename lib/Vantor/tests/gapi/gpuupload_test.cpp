/*
 * Covers uploads to device-local memory that cannot be mapped, which travel either inside the
 * command buffer or through a staging buffer, and the pool of recordings that carries them. The
 * device's data member gives out a recording, takes it back on submit, and lets go of the
 * resources it held when it is waited for. Fault counters in the allocator make the next
 * allocations or mappings fail, which sets off the error paths and also tells which way an upload
 * went.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>

#include <numeric>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

namespace {

// Device-local memory as a discrete GPU has it: requested without HOST_VISIBLE, it is not mapped.
struct GpuUpload : GpuTest {
  uint32_t extraMask() const override { return CapabilityMask::HostVisible; }

  Api::PBuffer deviceBuffer(size_t size) {
    return api().createBuffer(&device(), nullptr, size, MemUsage::StorageBuffer | MemUsage::Transfer,
                              BufferHeap::Device);
  }
};

TEST_F(GpuUpload, DeviceLocalUpdatesGoInlineOrThroughStagingAndReadBack) {
  struct Case {
    size_t offset, size;
    // Two faults are armed for these cases, since a staging allocation tries again after one
    // failure and a single fault would go unnoticed.
    bool inlined;
  };
  // An inline update needs an offset and a size that are multiples of 4. Size 6 and offset 3 break
  // that and go through staging; 65540 bytes at offset 0 stay inline despite their length.
  for (Case c : {Case{0, 6, false}, Case{4, 8, true}, Case{3, 70000, false}, Case{0, 65540, true}}) {
    auto buf = deviceBuffer(c.offset + c.size + 4);
    auto& vb = static_cast<VBuffer&>(*buf);
    ASSERT_FALSE(vb.isHostVisible());
    std::vector<uint8_t> data(c.size);
    std::iota(data.begin(), data.end(), uint8_t(c.size));
    // A staging allocation would run into the injected fault; the inline path never asks.
    if (c.inlined) device().allocator.faults.outOfMemory = 2;
    buf->update(data.data(), c.offset, c.size);
    // Cleared before the read, which needs a staging buffer of its own.
    device().allocator.faults.outOfMemory = 0;
    std::vector<uint8_t> out(c.size);
    buf->read(out.data(), c.offset, c.size);
    EXPECT_EQ(out, data) << c.offset << " " << c.size;
  }
}

TEST_F(GpuUpload, UpdateOutlivesTheLastHandle) {
  std::vector<uint32_t> data(1024, 0x5A5A5A5A);
  auto buf         = deviceBuffer(4096 + 2);
  Api::Buffer* raw = buf.get();
  buf->update(data.data(), 0, 4096);
  // Offset 1 rules out the inline path, so one transfer of each kind is holding the buffer now.
  buf->update(data.data(), 1, 2);
  EXPECT_GT(raw->counter.load(), 1u);
  // Drops the test's own reference. raw must not be used after this, as only the transfers still
  // keep the buffer alive.
  buf = Api::PBuffer();
  device().data->wait();
  // Every reference the transfers took is gone; the device tears down with validation silent.
  EXPECT_FALSE(device().data->waitsPending());
}

TEST_F(GpuUpload, DeviceLocalFillAndZeroInitialisation) {
  auto buf = deviceBuffer(16);
  auto& vb = static_cast<VBuffer&>(*buf);
  vb.fill(0x01020304u, 4, 8);
  vb.fill(0xFFFFFFFFu, 1, 3);  // unaligned on device memory: nothing happens
  uint32_t words[4] = {1, 1, 1, 1};
  std::vector<uint32_t> zero(4, 0);
  // Words 0 and 3 get a known zero and the fill sets words 1 and 2 again, so all four have a
  // defined value to compare.
  buf->update(zero.data(), 0, 4);
  buf->update(zero.data(), 12, 4);
  vb.fill(0x01020304u, 4, 8);
  buf->read(words, 0, sizeof(words));
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0x01020304u);
  EXPECT_EQ(words[2], 0x01020304u);
  EXPECT_EQ(words[3], 0u);
}

TEST_F(GpuUpload, IdlePoolIsCutToFour) {
  auto& dx = *device().data;
  std::vector<std::unique_ptr<TransferCmd<VCommandBuffer>>> taken;
  // All nine are out at the same time, so none can be handed out twice.
  for (int i = 0; i < 9; ++i) taken.push_back(dx.get());
  for (auto& c : taken) {
    c->begin();
    c->end();
    dx.submitAndWait(std::move(c));
  }
  EXPECT_EQ(dx.pooled(), 9u);
  EXPECT_FALSE(dx.waitsPending());
  auto one = dx.get();
  EXPECT_TRUE(one->holdRes.empty());
  // The cut happens on get and not when recordings come back: nine stay pooled until this request,
  // which leaves four.
  EXPECT_EQ(dx.pooled(), 4u);

  auto buf = deviceBuffer(64);
  DSharedPtr<Api::Buffer*> hold(buf.get());
  one->begin();
  one->hold(hold);
  one->end();
  dx.submit(std::move(one));
  EXPECT_TRUE(dx.waitsPending());
  const auto before = buf->counter.load();
  dx.wait();
  EXPECT_FALSE(dx.waitsPending());
  // Just one reference goes, the one the submitted recording held; buf and hold keep theirs.
  EXPECT_EQ(buf->counter.load(), before - 1);
}

TEST_F(GpuUpload, StagingRetriesOnceAfterWaiting) {
  auto& dx                              = *device().data;
  // One fault is used up by the first attempt and the second succeeds. Two faults outlast the
  // retry, and the error reaches the caller.
  device().allocator.faults.outOfMemory = 1;
  auto ok = dx.allocStagingMemory(nullptr, 16, MemUsage::Transfer, BufferHeap::Upload);
  EXPECT_NE(ok.impl, VkBuffer(VK_NULL_HANDLE));
  device().allocator.faults.outOfMemory = 2;
  try {
    dx.allocStagingMemory(nullptr, 16, MemUsage::Transfer, BufferHeap::Upload);
    ADD_FAILURE() << "the second failure passes on";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::OutOfVideoMemory));
  }
  device().allocator.faults.outOfMemory = 0;
  // No fault is armed here, so the error comes from the heap value itself.
  EXPECT_THROW(dx.allocStagingMemory(nullptr, 16, MemUsage::Transfer, BufferHeap(9)), std::system_error);
}

using GpuHostAccess = GpuTest;

TEST_F(GpuHostAccess, FailedMappingIsReportedNotIgnored) {
  auto buf         = device().allocator.alloc(nullptr, 16, MemUsage::Transfer, BufferHeap::Upload);
  uint8_t bytes[4] = {1, 2, 3, 4};
  for (int op = 0; op < 3; ++op) {
    // Armed again in each pass, because the operation before has used up its failure.
    device().allocator.faults.mapFailures = 1;
    try {
      if (op == 0) buf.update(bytes, 0, 4);
      if (op == 1) buf.read(bytes, 0, 4);
      if (op == 2) buf.fill(7, 0, 4);
      ADD_FAILURE() << op;
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::OutOfHostMemory)) << op;
    }
  }
}

}  // namespace
