/*
 * Turns requests for buffers and images into Vulkan objects bound to pages of device memory, and
 * copies host data into and out of the mappable ones. An allocation creates the object, asks for
 * its memory requirements, picks a memory type, has the page allocator place it and then binds it;
 * the page allocator draws raw memory from the provider. setDevice has to run first, because
 * allocation and host access use the handles it stores. Resources that share a page share its
 * VkDeviceMemory, which can be mapped only once at a time, so binding and mapping hold that page's
 * mutex.
 */
#include "vallocator.h"
#include "vstruct.h"

#include "vbuffer.h"
#include "vcapabilitymask.h"
#include "vdevice.h"
#include "vdevicecaps.h"
#include "vtexture.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/formats/pixmap.h>

#include <cstring>
#include <system_error>

namespace Vantor::Detail {

namespace {
// Takes one injected fault if any is left. A lost compare-exchange reloads `v`, so the count stops
// at zero and n faults fail exactly n calls, even from several threads.
bool takeFault(std::atomic<uint32_t>& n) {
  uint32_t v = n.load(std::memory_order_relaxed);
  while (v > 0)
    if (n.compare_exchange_weak(v, v - 1, std::memory_order_relaxed)) return true;
  return false;
}
// Shared by all allocators in the process. Relaxed order is enough because only the number itself
// matters; it guards no other data.
std::atomic<uint32_t> idCounter{0};

// All bits of `bit` have to be set, so a combined mask matches only in full.
bool has(MemUsage u, MemUsage bit) {
  return (u & bit) == bit;
}

// Failed binds and maps end here too, so callers see the same error code whatever the VkResult
// was.
[[noreturn]] void throwHostMemory() {
  throw std::system_error(GraphicsErrc::OutOfHostMemory);
}

// The sampling mask also demands blits, which a format can lack while it still copies, clears and
// samples: lavapipe cannot blit into the packed 11-11-10 float format that the GI probes and the
// coloured shadows are stored and then cleared and sampled in. Such an image takes what its format
// does offer.
VkImageUsageFlags copyAndSampleUsage(VkPhysicalDevice gpu, VkFormat format) {
  VkFormatProperties fp{};
  vkGetPhysicalDeviceFormatProperties(gpu, format, &fp);
  // Only the optimal-tiling features count, because the images are created with
  // VK_IMAGE_TILING_OPTIMAL.
  const VkFormatFeatureFlags f = fp.optimalTilingFeatures;
  VkImageUsageFlags usage      = 0;
  if (f & VK_FORMAT_FEATURE_TRANSFER_SRC_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  if (f & VK_FORMAT_FEATURE_TRANSFER_DST_BIT) usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
  if (f & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
  return usage;
}
}  // namespace

// The block kept by free() still belongs to the provider, so the device has to be alive while one
// is held.
VAllocator::Provider::~Provider() {
  if (lastFree != VK_NULL_HANDLE) vkFreeMemory(device->device.impl, lastFree, nullptr);
}

// Hands back the block kept by free() if size and type both match exactly. Otherwise that block is
// released before the driver is asked, so its memory can serve the new request. A refusal by the
// driver comes back as a null handle, not as an exception.
VkDeviceMemory VAllocator::Provider::alloc(size_t size, uint32_t typeId) {
  if (lastFree != VK_NULL_HANDLE) {
    if (lastType == typeId && lastSize == size) {
      VkDeviceMemory m = lastFree;
      // Ownership passes to the caller; a slot left filled would hand out the same memory twice.
      lastFree         = VK_NULL_HANDLE;
      return m;
    }
    vkFreeMemory(device->device.impl, lastFree, nullptr);
    lastFree = VK_NULL_HANDLE;
  }
  VkMemoryAllocateInfo info{};
  info.sType           = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  info.allocationSize  = size;
  info.memoryTypeIndex = typeId;
  VkMemoryAllocateFlagsInfoKHR flags =
      vkStruct<VkMemoryAllocateFlagsInfoKHR>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO_KHR);
  // A buffer with device-address usage may be bound only to memory allocated with this flag. The
  // provider is told just a size and a type, not what will be placed in the block, so each block
  // gets the flag when the device has the feature.
  if (device->props.hasDeviceAddress) {
    flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT_KHR;
    info.pNext  = &flags;
  }
  VkDeviceMemory m = VK_NULL_HANDLE;
  if (vkAllocateMemory(device->device.impl, &info, nullptr, &m) != VK_SUCCESS) return VK_NULL_HANDLE;
  return m;
}

// Keeps the block for a matching alloc() and releases the one kept before, so at most one unused
// block is held. Freeing a 64 MB block and then asking for 64 MB of the same type needs no driver
// call.
void VAllocator::Provider::free(VkDeviceMemory m, size_t size, uint32_t typeId) {
  if (lastFree != VK_NULL_HANDLE) vkFreeMemory(device->device.impl, lastFree, nullptr);
  lastFree = m;
  lastType = typeId;
  lastSize = size;
}

// `provider` is declared before `allocator`, so it is built first and destroyed after it; keep
// that order, as the allocator works through it.
VAllocator::VAllocator() : allocator(provider) {}

VAllocator::~VAllocator() = default;

// `dev` and `provider.device` are null until this has run.
void VAllocator::setDevice(VDevice& d) {
  dev             = d.device.impl;
  provider.device = &d;
  samplers.setDevice(d);
}

VkSampler VAllocator::updateSampler(const Sampler& s) {
  return samplers.get(s);
}

// Hands out the 32 bits in turn: counter 0 gives bit 0, 31 gives bit 31 and 32 gives bit 0 again.
// Two resources can therefore share an id, and equal bits do not prove that they are the same. The
// counter's own wrap keeps the rotation intact, since 2^32 is a multiple of 32.
NonUniqResId VAllocator::nextId() {
  const uint32_t n = idCounter.fetch_add(1, std::memory_order_relaxed);
  return NonUniqResId(1u << (n % 32));
}

// A plain vertex, index or uniform buffer gets I_None and takes no number from the rotation, which
// leaves more distinct bits for the rest.
NonUniqResId VAllocator::bufferId(MemUsage usage) {
  if (has(usage, MemUsage::Transfer) || has(usage, MemUsage::StorageBuffer) ||
      has(usage, MemUsage::AsStorage))
    return nextId();
  return I_None;
}

VkBufferUsageFlags VAllocator::bufferUsage(MemUsage usage, bool rayQuery, bool deviceAddress) {
  VkBufferUsageFlags f = 0;
  if (has(usage, MemUsage::Transfer))
    f |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  if (has(usage, MemUsage::VertexBuffer)) f |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
  if (has(usage, MemUsage::IndexBuffer)) f |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
  // Uniform buffers can be bound as storage buffers too.
  if (has(usage, MemUsage::UniformBuffer))
    f |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  // A storage buffer may also supply indirect arguments and, with ray query, the geometry for an
  // acceleration structure build.
  if (has(usage, MemUsage::StorageBuffer)) {
    f |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    if (rayQuery) f |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
  }
  // These uses belong to acceleration structures, so without ray query a request for them adds
  // nothing here.
  if (rayQuery) {
    if (has(usage, MemUsage::ScratchBuffer)) f |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (has(usage, MemUsage::AsStorage)) f |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (has(usage, MemUsage::VertexBuffer) || has(usage, MemUsage::IndexBuffer))
      f |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
  }
  if (has(usage, MemUsage::Indirect)) f |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
  // Has to agree with the flag that Provider::alloc puts on its memory; both follow
  // hasDeviceAddress.
  if (deviceAddress) f |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT_KHR;
  return f;
}

// Fills `out` in order of preference and returns how many entries are valid; alloc() moves on to
// the next one when a type does not exist or has no room.
size_t VAllocator::memoryCandidates(BufferHeap heap, MemUsage usage, VkMemoryPropertyFlags out[2]) {
  switch (heap) {
    case BufferHeap::Device:
      out[0] = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
      return 1;
    case BufferHeap::Upload:
      // These try memory that is both local to the GPU and writable by the host, then plain
      // host-visible memory. The uniform test is an equality, so UniformBuffer combined with
      // Transfer gets the single candidate below unless StorageBuffer is set as well.
      if (usage == MemUsage::UniformBuffer || has(usage, MemUsage::StorageBuffer)) {
        out[0] = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        out[1] = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        return 2;
      }
      out[0] = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
      return 1;
    case BufferHeap::Readback:
      out[0] = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
      return 1;
  }
  return 0;
}

// Vulkan flushes and invalidates non-coherent memory in whole atoms, so the start is rounded down
// and the end up. With offset 100, size 50 and atom 64, the range starts at 64, `shift` is 36 and
// the size is (50 + 36 + 63) / 64 * 64 = 128, which covers bytes 64 to 191.
VAllocator::MappedRange VAllocator::alignRange(size_t offset, size_t size, size_t atom) {
  // An atom of 0 would divide by zero below.
  if (atom < 1) atom = 1;
  MappedRange r;
  r.offset = VkDeviceSize(offset / atom * atom);
  r.shift  = offset - size_t(r.offset);
  r.size   = VkDeviceSize((size + r.shift + atom - 1) / atom * atom);
  return r;
}

namespace {
// Leaves the dedicated flags alone, so they keep their default of false on the path without the
// extended query.
void copyRequirements(VAllocator::MemRequirements& out, const VkMemoryRequirements& rq) {
  out.size           = size_t(rq.size);
  out.alignment      = size_t(rq.alignment);
  out.memoryTypeBits = rq.memoryTypeBits;
}
}  // namespace

void VAllocator::getMemoryRequirements(MemRequirements& out, VkBuffer buf) {
  auto& d = *provider.device;
  if (d.props.hasMemRq2 && d.vkGetBufferMemoryRequirements2 != nullptr) {
    VkMemoryDedicatedRequirementsKHR ded =
        vkStruct<VkMemoryDedicatedRequirementsKHR>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS_KHR);
    VkMemoryRequirements2KHR rq =
        vkStruct<VkMemoryRequirements2KHR>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2_KHR);
    // The driver fills `ded` only when it is chained here.
    if (d.props.hasDedicatedAlloc) rq.pNext = &ded;
    VkBufferMemoryRequirementsInfo2KHR info =
        vkStruct<VkBufferMemoryRequirementsInfo2KHR>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2_KHR);
    info.buffer = buf;
    d.vkGetBufferMemoryRequirements2(dev, &info, &rq);
    copyRequirements(out, rq.memoryRequirements);
    // A preference or a demand sets `dedicated`; only a demand sets `dedicatedRq`, which lets the
    // page allocator tell the two apart.
    out.dedicated      = ded.prefersDedicatedAllocation || ded.requiresDedicatedAllocation;
    out.dedicatedRq    = ded.requiresDedicatedAllocation;
    return;
  }
  VkMemoryRequirements rq{};
  vkGetBufferMemoryRequirements(dev, buf, &rq);
  copyRequirements(out, rq);
}

void VAllocator::getImgMemoryRequirements(MemRequirements& out, VkImage img) {
  auto& d = *provider.device;
  if (d.props.hasMemRq2 && d.vkGetImageMemoryRequirements2 != nullptr) {
    VkMemoryDedicatedRequirementsKHR ded =
        vkStruct<VkMemoryDedicatedRequirementsKHR>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS_KHR);
    VkMemoryRequirements2KHR rq =
        vkStruct<VkMemoryRequirements2KHR>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2_KHR);
    if (d.props.hasDedicatedAlloc) rq.pNext = &ded;
    VkImageMemoryRequirementsInfo2KHR info =
        vkStruct<VkImageMemoryRequirementsInfo2KHR>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2_KHR);
    info.image = img;
    d.vkGetImageMemoryRequirements2(dev, &info, &rq);
    copyRequirements(out, rq.memoryRequirements);
    out.dedicated      = ded.prefersDedicatedAllocation || ded.requiresDedicatedAllocation;
    out.dedicatedRq    = false;
    return;
  }
  VkMemoryRequirements rq{};
  vkGetImageMemoryRequirements(dev, img, &rq);
  copyRequirements(out, rq);
}

// The atom size goes into the placement alignment beside the resource's own, because host access
// to a page flushes and invalidates whole atoms.
VAllocator::Allocation VAllocator::allocMemory(const MemRequirements& rq, uint32_t heapId, uint32_t typeId,
                                               bool hostVisible) {
  const size_t align =
      Allocator::placementAlignment(rq.alignment, provider.device->props.nonCoherentAtomSize);
  return allocator.place(rq.size, align, heapId, typeId, hostVisible, rq.dedicated, rq.dedicatedRq);
}

// With `mem` null the buffer is only bound and its content stays undefined. Data can be given only
// with a host-visible memory type, since it is written through a mapping.
void VAllocator::commit(VkDeviceMemory memory, std::mutex& mmapSync, VkBuffer dest, size_t offset,
                        const void* mem, size_t size) {
  std::lock_guard<std::mutex> guard(mmapSync);
  if (vkBindBufferMemory(dev, dest, memory, offset) != VK_SUCCESS) throwHostMemory();
  if (mem == nullptr) return;
  const auto range = alignRange(offset, size, provider.device->props.nonCoherentAtomSize);
  void* data       = nullptr;
  if (vkMapMemory(dev, memory, range.offset, range.size, 0, &data) != VK_SUCCESS) throwHostMemory();
  // `shift` skips the bytes that rounding put in front of the buffer; they may belong to a
  // neighbour in the page.
  std::memcpy(static_cast<uint8_t*>(data) + range.shift, mem, size);
  VkMappedMemoryRange mr = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
  mr.memory              = memory;
  mr.offset              = range.offset;
  mr.size                = range.size;
  // Memory is requested as host-visible, not as coherent, so without the flush the GPU might not
  // see the write.
  vkFlushMappedMemoryRanges(dev, 1, &mr);
  vkUnmapMemory(dev, memory);
}

void VAllocator::commit(VkDeviceMemory memory, std::mutex& mmapSync, VkImage dest, size_t offset) {
  std::lock_guard<std::mutex> guard(mmapSync);
  if (vkBindImageMemory(dev, dest, memory, offset) != VK_SUCCESS) throwHostMemory();
}

// Creates the buffer, then tries the memory candidates in order until one can hold it.
// OutOfVideoMemory is thrown when none can; a failed bind or map throws at once and does not try
// the next candidate.
VBuffer VAllocator::alloc(const void* mem, size_t size, MemUsage usage, BufferHeap heap) {
  auto& d = *provider.device;
  VkMemoryPropertyFlags candidates[2];
  const size_t candidateCount = memoryCandidates(heap, usage, candidates);
  // Tested before a Vulkan object exists, so there is nothing to undo. An unknown heap fails first
  // and uses up no injected fault.
  if (candidateCount == 0 || takeFault(faults.outOfMemory))
    throw std::system_error(GraphicsErrc::OutOfVideoMemory);

  VBuffer ret;
  ret.nonUniqId = bufferId(usage);

  VkBufferCreateInfo info{};
  info.sType       = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size        = size;
  info.usage       = bufferUsage(usage, d.props.raytracing.rayQuery, d.props.hasDeviceAddress);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  vkAssert(vkCreateBuffer(dev, &info, nullptr, &ret.impl));
  // From here `ret` destroys the buffer, and returns its memory once placed, if anything throws.
  ret.alloc = this;

  MemRequirements rq;
  getMemoryRequirements(rq, ret.impl);
  // The scratch address of a build must be a multiple of this device limit, which the buffer's
  // memory requirements need not reflect. A reported alignment of 16 with a limit of 128 becomes
  // 128; a larger one is kept, and as both are powers of two it satisfies both.
  if (has(usage, MemUsage::ScratchBuffer) &&
      rq.alignment < d.props.accelerationStructureScratchOffsetAlignment)
    rq.alignment = d.props.accelerationStructureScratchOffsetAlignment;

  for (size_t i = 0; i < candidateCount; ++i) {
    const auto idx = d.memoryTypeIndex(rq.memoryTypeBits, candidates[i], VK_IMAGE_TILING_LINEAR);
    // No memory type allowed for this buffer has the wanted properties.
    if (idx.typeId == uint32_t(-1)) continue;
    Allocation a = allocMemory(rq, idx.heapId, idx.typeId, idx.hostVisible);
    if (a.page == nullptr) continue;
    // Stored before commit(), so that a throw there gives the memory back together with the
    // buffer.
    ret.page = a;
    commit(a.page->memory, a.page->mmapSync, ret.impl, a.offset, mem, size);
    return ret;
  }
  throw std::system_error(GraphicsErrc::OutOfVideoMemory);
}

// Shared end of both image paths: creates, places and binds the image, then makes its views.
// Images use device-local memory only, with no second candidate.
VTexture VAllocator::allocImage(const VkImageCreateInfo& info, uint32_t mip, TextureFormat frm,
                                bool imageStore) {
  VTexture ret;
  ret.nonUniqId = nextId();
  ret.alloc     = this;
  vkAssert(vkCreateImage(dev, &info, nullptr, &ret.impl));

  MemRequirements rq;
  getImgMemoryRequirements(rq, ret.impl);
  const auto idx = provider.device->memoryTypeIndex(rq.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT,
                                                    VK_IMAGE_TILING_OPTIMAL);
  if (idx.typeId == uint32_t(-1)) throwHostMemory();
  // Images are not mapped by the host, hence `false` for hostVisible.
  ret.page = allocMemory(rq, idx.heapId, idx.typeId, false);
  if (ret.page.page == nullptr) throwHostMemory();
  commit(ret.page.page->memory, ret.page.page->mmapSync, ret.impl, ret.page.offset);

  ret.format         = info.format;
  ret.mipCnt         = mip;
  ret.is3D           = info.imageType == VK_IMAGE_TYPE_3D;
  ret.isStorageImage = imageStore;
  ret.isFilterable   = provider.device->props.hasFilteredFormat(frm);
  // Has to come after the bind, because Vulkan allows a view only of an image that already has
  // memory.
  ret.createViews(dev);
  return ret;
}

// Takes only the size and format from `pm`. The pixels are not uploaded here, so the image content
// is undefined on return.
VTexture VAllocator::alloc(const Pixmap& pm, uint32_t mip, VkFormat format) {
  VkImageCreateInfo info{};
  info.sType       = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType   = VK_IMAGE_TYPE_2D;
  info.format      = format;
  info.extent      = {pm.w(), pm.h(), 1};
  info.mipLevels   = mip;
  info.arrayLayers = 1;
  info.samples     = VK_SAMPLE_COUNT_1_BIT;
  info.tiling      = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  info.sharingMode   = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return allocImage(info, mip, pm.format(), false);
}

VTexture VAllocator::alloc(uint32_t w, uint32_t h, uint32_t d, uint32_t mip, TextureFormat frm,
                           bool imageStore) {
  const auto& p = provider.device->props;
  VkImageCreateInfo info{};
  info.sType       = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  // A depth of 0 asks for a 2D image, while a depth of 1 gives a 3D image with one slice.
  info.imageType   = d > 0 ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format      = nativeFormat(frm);
  info.extent      = {w, h, d > 0 ? d : 1};
  info.mipLevels   = mip;
  info.arrayLayers = 1;
  info.samples     = VK_SAMPLE_COUNT_1_BIT;
  info.tiling      = VK_IMAGE_TILING_OPTIMAL;
  if (p.hasSamplerFormat(frm))
    info.usage |=
        VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
  else
    info.usage |= copyAndSampleUsage(provider.device->physicalDevice, info.format);
  // Attachment use is not a parameter: an image whose format allows it can be rendered to. Storage
  // use has to be asked for.
  if (p.hasAttachFormat(frm)) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
  if (p.hasDepthFormat(frm)) info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
  if (imageStore) info.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
  info.sharingMode   = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  return allocImage(info, mip, frm, imageStore);
}

// `offset` counts from the start of the buffer, and dest.page.offset adds the buffer's place in
// its page. The buffer must be placed in host-visible memory and hold offset + size bytes; nothing
// here checks that. On false the buffer is unchanged.
bool VAllocator::update(VBuffer& dest, const void* mem, size_t offset, size_t size) {
  Page& page       = *dest.page.page;
  const auto range = alignRange(dest.page.offset + offset, size, provider.device->props.nonCoherentAtomSize);
  std::lock_guard<std::mutex> guard(page.mmapSync);
  void* data = nullptr;
  // An injected fault skips the map call, so there is nothing to unmap on this return.
  if (takeFault(faults.mapFailures) ||
      vkMapMemory(dev, page.memory, range.offset, range.size, 0, &data) != VK_SUCCESS)
    return false;
  std::memcpy(static_cast<uint8_t*>(data) + range.shift, mem, size);
  VkMappedMemoryRange mr = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
  mr.memory              = page.memory;
  mr.offset              = range.offset;
  mr.size                = range.size;
  vkFlushMappedMemoryRanges(dev, 1, &mr);
  vkUnmapMemory(dev, page.memory);
  return true;
}

// Maps and flushes as update() does, but repeats a 32-bit value.
bool VAllocator::fill(VBuffer& dest, uint32_t value, size_t offset, size_t size) {
  Page& page       = *dest.page.page;
  const auto range = alignRange(dest.page.offset + offset, size, provider.device->props.nonCoherentAtomSize);
  std::lock_guard<std::mutex> guard(page.mmapSync);
  void* data = nullptr;
  if (takeFault(faults.mapFailures) ||
      vkMapMemory(dev, page.memory, range.offset, range.size, 0, &data) != VK_SUCCESS)
    return false;
  auto* at = static_cast<uint8_t*>(data) + range.shift;
  // Only whole words are written: a size of 10 fills 8 bytes and leaves the last 2 as they were.
  for (size_t i = 0; i + 4 <= size; i += 4) std::memcpy(at + i, &value, 4);
  VkMappedMemoryRange mr = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
  mr.memory              = page.memory;
  mr.offset              = range.offset;
  mr.size                = range.size;
  vkFlushMappedMemoryRanges(dev, 1, &mr);
  vkUnmapMemory(dev, page.memory);
  return true;
}

// `mem` is left untouched when this returns false. The GPU work that writes the buffer must have
// finished before the call.
bool VAllocator::read(VBuffer& src, void* mem, size_t offset, size_t size) {
  Page& page       = *src.page.page;
  const auto range = alignRange(src.page.offset + offset, size, provider.device->props.nonCoherentAtomSize);
  std::lock_guard<std::mutex> guard(page.mmapSync);
  void* data = nullptr;
  if (takeFault(faults.mapFailures) ||
      vkMapMemory(dev, page.memory, range.offset, range.size, 0, &data) != VK_SUCCESS)
    return false;
  VkMappedMemoryRange mr = vkStruct<VkMappedMemoryRange>(VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
  mr.memory              = page.memory;
  mr.offset              = range.offset;
  mr.size                = range.size;
  // Comes before the copy, the reverse of a write: it makes the GPU's writes visible to the host,
  // which could otherwise read stale cache contents.
  vkInvalidateMappedMemoryRanges(dev, 1, &mr);
  std::memcpy(mem, static_cast<uint8_t*>(data) + range.shift, size);
  vkUnmapMemory(dev, page.memory);
  return true;
}

// The reset handle has a null page, which is what free(VTexture&) tests, so the same allocation is
// not freed twice.
void VAllocator::free(Allocation& a) {
  allocator.free(a);
  a = Allocation{};
}

// Accepts a texture at any stage of construction, since views, image and memory are each skipped
// when null. The order matters: views go before their image, and the image before the memory it is
// bound to.
void VAllocator::free(VTexture& t) {
  if (t.imgView != VK_NULL_HANDLE) t.destroyViews(dev);
  if (t.impl != VK_NULL_HANDLE) {
    vkDestroyImage(dev, t.impl, nullptr);
    t.impl = VK_NULL_HANDLE;
  }
  if (t.page.page != nullptr) free(t.page);
}

}  // namespace Vantor::Detail
