/*
 * Builds a bottom-level ray tracing acceleration structure on the GPU from vertex and index
 * buffers. The constructor sizes the build, allocates storage and scratch memory, creates the
 * handle and then submits the build without waiting for it. The submitted command therefore holds
 * shares in the counted inputs, the scratch buffer and the structure itself, which keeps them
 * alive until the upload pool clears them.
 */
#include "vaccelerationstructure.h"

#include "vblasbuildctx.h"
#include "vcommandbuffer.h"
#include "vdevice.h"
#include "vkassert.h"

#include <Vantor/exceptions/errors.h>

#include <system_error>

namespace Vantor::Detail {

namespace {
// Buffers of counted handles are held until the build has run; one nobody counts is its owner's to
// keep alive.
void holdIfShared(VAccelerationStructure::Cmd& cmd, AbstractGraphicsApi::Buffer* b) {
  if (b == nullptr || b->counter.load(std::memory_order_acquire) == 0) return;
  DSharedPtr<AbstractGraphicsApi::Buffer*> p(b);
  cmd.hold(p);
}
}  // namespace

VAccelerationStructure::VAccelerationStructure(VDevice& dx, const AbstractGraphicsApi::RtGeometry* geom,
                                               size_t count)
    : owner(dx) {
  VBlasBuildCtx ctx;
  for (size_t i = 0; i < count; ++i) {
    const auto& g = geom[i];
    // Both buffers are dereferenced here, so neither pointer may be null.
    ctx.pushGeometry(dx, static_cast<const VBuffer&>(*g.vbo), g.vboSz, g.stride,
                     static_cast<const VBuffer&>(*g.ibo), g.iboSz, g.ioffset, g.icls);
  }
  const auto sizes = ctx.buildSizes(dx);
  if (sizes.accelerationStructureSize == 0) throw std::system_error(GraphicsErrc::UnsupportedExtension);

  data =
      dx.allocator.alloc(nullptr, sizes.accelerationStructureSize, MemUsage::AsStorage, BufferHeap::Device);
  // This allocation goes through the upload engine, which on exhausted video memory waits for
  // pending uploads and tries once more. The counted pointer lets the scratch outlive this
  // constructor.
  DSharedPtr<AbstractGraphicsApi::Buffer*> scratch(new VBuffer(dx.data->allocStagingMemory(
      nullptr, sizes.buildScratchSize, MemUsage::ScratchBuffer, BufferHeap::Device)));
  impl = create(dx, data, sizes.accelerationStructureSize, VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR);
  try {
    auto cmd = dx.data->get();
    cmd->begin(SyncHint::NoPendingReads);
    for (size_t i = 0; i < count; ++i) {
      holdIfShared(*cmd, geom[i].vbo);
      holdIfShared(*cmd, geom[i].ibo);
    }
    cmd->hold(scratch);
    cmd->buildBlas(impl, data, ctx, *scratch);
    cmd->end();
    submitHoldingSelf(dx, cmd, *this);
  } catch (...) {
    // A throwing constructor never runs its own destructor, so the raw handle must be destroyed
    // here.
    dx.vkDestroyAccelerationStructure(dx.device.impl, impl, nullptr);
    throw;
  }
}

VAccelerationStructure::~VAccelerationStructure() {
  if (impl != VK_NULL_HANDLE) owner.vkDestroyAccelerationStructure(owner.device.impl, impl, nullptr);
}

VkDeviceAddress VAccelerationStructure::toDeviceAddress(VDevice& dx) const {
  VkAccelerationStructureDeviceAddressInfoKHR info{};
  info.sType                 = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR;
  info.accelerationStructure = impl;
  return dx.vkGetAccelerationStructureDeviceAddress(dx.device.impl, &info);
}

VkAccelerationStructureKHR VAccelerationStructure::create(VDevice& dx, const VBuffer& data, VkDeviceSize size,
                                                          VkAccelerationStructureTypeKHR type) {
  VkAccelerationStructureCreateInfoKHR info{};
  info.sType                     = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
  info.createFlags               = 0;
  // The structure lives inside this buffer from offset 0, so the buffer has to outlive the handle.
  info.buffer                    = data.impl;
  info.offset                    = 0;
  info.size                      = size;
  info.type                      = type;
  info.deviceAddress             = 0;
  VkAccelerationStructureKHR ret = VK_NULL_HANDLE;
  vkAssert(dx.vkCreateAccelerationStructure(dx.device.impl, &info, nullptr, &ret));
  return ret;
}

void VAccelerationStructure::submitHoldingSelf(VDevice& dx, std::unique_ptr<Cmd>& cmd,
                                               AbstractGraphicsApi::AccelerationStructure& self) {
  // Room first, so that taking the share cannot fail halfway.
  cmd->holdRes.reserve(cmd->holdRes.size() + 1);
  {
    // The inner scope drops the local share before submission. A count starting at 0 goes to 1
    // here, to 2 with the hold and back to 1, the command's own.
    DSharedPtr<AbstractGraphicsApi::AccelerationStructure*> me(&self);
    cmd->hold(me);
  }
  try {
    // The pool takes the command by rvalue reference, so if the device's submit throws, ownership
    // is still here and the handler can destroy it.
    dx.data->submit(std::move(cmd));
  } catch (...) {
    // The command dies unsubmitted; its share must not delete an object whose constructor is
    // still running (the failing constructor frees it).
    self.counter.fetch_add(1, std::memory_order_relaxed);
    cmd.reset();
    // Lowering the raw counter deletes nothing: the count goes 1, 2, 1 and 0 across the handler.
    self.counter.fetch_sub(1, std::memory_order_relaxed);
    throw;
  }
}

}  // namespace Vantor::Detail
