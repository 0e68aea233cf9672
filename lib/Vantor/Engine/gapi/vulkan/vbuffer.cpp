/*
 * Moves bytes in and out of a Vulkan buffer along one of two paths. Host-visible memory is reached
 * through the allocator, while other memory goes through a command buffer taken from the device.
 * Uploads and fills are submitted without waiting, so whatever they use must be held by the
 * command buffer; a read waits, because its caller needs the bytes on return.
 */
#include "vbuffer.h"

#include "vcommandbuffer.h"
#include "vdevice.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>
#include <utility>

namespace Vantor::Detail {

// The source loses its allocator, and that alone makes its destructor do nothing.
VBuffer::VBuffer(VBuffer&& other) noexcept
    : impl(other.impl), nonUniqId(other.nonUniqId), alloc(other.alloc), page(other.page) {
  other.impl  = VK_NULL_HANDLE;
  other.alloc = nullptr;
  other.page  = {};
}

// After the swap the old buffer of this object lives in the source and is released when the source
// dies.
VBuffer& VBuffer::operator=(VBuffer&& other) noexcept {
  std::swap(impl, other.impl);
  std::swap(nonUniqId, other.nonUniqId);
  std::swap(alloc, other.alloc);
  std::swap(page, other.page);
  return *this;
}

VBuffer::~VBuffer() {
  if (alloc == nullptr) return;
  // Cached descriptor sets that name this buffer have to go before its handle is destroyed.
  alloc->device()->bindless.notifyDestroy(this);
  if (impl != VK_NULL_HANDLE) vkDestroyBuffer(alloc->device()->device.impl, impl, nullptr);
  if (page.page != nullptr) alloc->free(page);
}

namespace {
// A mapping that fails must not pass as a finished write or read.
void mapped(bool ok) {
  if (!ok) throw std::system_error(GraphicsErrc::OutOfHostMemory);
}

// The transfer holds a handle-owned buffer, so the copy completes even if the last handle goes
// first. A buffer nobody counts (a member, a local) is its owner's to keep alive.
template <class Cmd>
void holdIfShared(Cmd& cmd, AbstractGraphicsApi::Buffer* b) {
  if (b->counter.load(std::memory_order_acquire) == 0) return;
  DSharedPtr<AbstractGraphicsApi::Buffer*> p(b);
  cmd.hold(p);
}
}  // namespace

void VBuffer::update(const void* data, size_t offset, size_t size) {
  if (isHostVisible()) {
    mapped(alloc->update(*this, data, offset, size));
    return;
  }
  auto& dev = *alloc->device();
  auto& dx  = *dev.data;
  // Offset 8 with size 16 is copied straight from memory by the command buffer; offset 6 or size
  // 10 takes the staging buffer below.
  if (offset % 4 == 0 && size % 4 == 0) {
    auto cmd = dx.get();
    cmd->begin();
    holdIfShared(*cmd, this);
    cmd->copy(*this, offset, data, size);
    cmd->end();
    dx.submit(std::move(cmd));
    return;
  }
  VBuffer staging   = dx.allocStagingMemory(data, size, MemUsage::Transfer, BufferHeap::Upload);
  staging.nonUniqId = I_None;
  // The staging buffer moves to a counted heap object so that it can outlive this function, which
  // returns before the copy has run.
  DSharedPtr<Buffer*> stage(new VBuffer(std::move(staging)));
  auto cmd = dx.get();
  cmd->begin();
  holdIfShared(*cmd, this);
  cmd->hold(stage);
  cmd->copy(*this, offset, *stage, 0, size);
  cmd->end();
  dx.submit(std::move(cmd));
}

void VBuffer::read(void* out, size_t offset, size_t size) {
  if (isHostVisible()) {
    mapped(alloc->read(*this, out, offset, size));
    return;
  }
  auto& dx      = *alloc->device()->data;
  // A local staging buffer is enough here, since submitAndWait returns after the copy and the
  // bytes are then read from it.
  VBuffer stage = dx.allocStagingMemory(nullptr, size, MemUsage::Transfer, BufferHeap::Readback);
  auto cmd      = dx.get();
  cmd->begin();
  cmd->copy(stage, 0, *this, offset, size);
  cmd->end();
  dx.submitAndWait(std::move(cmd));
  mapped(stage.alloc->read(stage, out, 0, size));
}

void VBuffer::fill(uint32_t value, size_t offset, size_t size) {
  if (isHostVisible()) {
    mapped(alloc->fill(*this, value, offset, size));
    return;
  }
  // Vulkan fills whole 4-byte words, so offset 2 or size 6 records nothing.
  if (offset % 4 != 0 || size % 4 != 0) return;
  auto& dx = *alloc->device()->data;
  auto cmd = dx.get();
  cmd->begin(SyncHint::NoPendingReads);
  holdIfShared(*cmd, this);
  cmd->fill(*this, offset, value, size);
  cmd->end();
  dx.submit(std::move(cmd));
}

VkDeviceAddress VBuffer::toDeviceAddress(VDevice& dev) const {
  VkBufferDeviceAddressInfo info{};
  info.sType  = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
  info.buffer = impl;
  return dev.vkGetBufferDeviceAddress(dev.device.impl, &info);
}

}  // namespace Vantor::Detail
