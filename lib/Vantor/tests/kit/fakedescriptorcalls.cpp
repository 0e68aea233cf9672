/*
 * Pool, set and sampler creation first take a queued result: an error ends the call, while a
 * queued success or an empty queue lets it go on to a made-up handle or to the base class.
 * Samplers go to the base class even when fabricating. Fabricated set layouts and pipeline layouts
 * are looked up first, so equal requests get equal handles. The code here only appends to the
 * record vectors, so they keep the order of the calls.
 */
#include "fakedescriptorcalls.h"

#include <Vantor/gapi/vulkan/vsetlayoutcache.h>

#include <algorithm>
#include <stdexcept>

namespace vantor_kit {

namespace {
// `taken` tells an empty queue from a queued VK_SUCCESS, as both return VK_SUCCESS.
VkResult take(std::deque<VkResult>& q, bool& taken) {
  taken = !q.empty();
  if (!taken) return VK_SUCCESS;
  const VkResult r = q.front();
  q.pop_front();
  return r;
}
}  // namespace

VkResult FakeDescriptorCalls::createPool(VkDevice dev, const VkDescriptorPoolCreateInfo& info,
                                         VkDescriptorPool& out) {
  bool injected    = false;
  const VkResult r = take(poolResults, injected);
  // An injected error leaves `out` untouched and adds nothing to `pools`, which therefore lists
  // only pools that were made.
  if (injected && r != VK_SUCCESS) return r;
  if (fabricate) {
    out = fake<VkDescriptorPool>();
  } else {
    const VkResult real = VDescriptorCalls::createPool(dev, info, out);
    if (real != VK_SUCCESS) return real;
  }
  // The sizes are copied because pPoolSizes points to memory of the caller that may be gone when a
  // test looks at the record.
  pools.push_back(
      Pool{out, info.flags, info.maxSets, {info.pPoolSizes, info.pPoolSizes + info.poolSizeCount}});
  return VK_SUCCESS;
}

void FakeDescriptorCalls::destroyPool(VkDevice dev, VkDescriptorPool pool) {
  destroyedPools.push_back(pool);
  if (!fabricate) VDescriptorCalls::destroyPool(dev, pool);
}

VkResult FakeDescriptorCalls::resetPool(VkDevice dev, VkDescriptorPool pool) {
  resetPools.push_back(pool);
  return fabricate ? VK_SUCCESS : VDescriptorCalls::resetPool(dev, pool);
}

VkResult FakeDescriptorCalls::allocateSet(VkDevice dev, const VkDescriptorSetAllocateInfo& info,
                                          VkDescriptorSet& out) {
  bool injected = false;
  VkResult r    = take(allocateResults, injected);
  // A queued VK_SUCCESS still has to produce a set, so it takes the same way as an empty queue,
  // and in forwarding mode the driver's own result replaces it.
  if (!injected || r == VK_SUCCESS) {
    if (fabricate) {
      out = fake<VkDescriptorSet>();
      r   = VK_SUCCESS;
    } else {
      r = VDescriptorCalls::allocateSet(dev, info, out);
    }
  }
  // Failed attempts are recorded too, with their result, unlike failed pools.
  allocations.push_back(Allocation{info.descriptorPool, r});
  return r;
}

void FakeDescriptorCalls::updateSets(VkDevice dev, uint32_t writeCount, const VkWriteDescriptorSet* writes,
                                     uint32_t copyCount, const VkCopyDescriptorSet* copies) {
  Update u;
  for (uint32_t i = 0; i < writeCount; ++i) {
    Write w;
    // The struct is copied with the caller's pointers in it. Once the call is over, read `image`
    // and `buffer` rather than wx.pImageInfo and wx.pBufferInfo.
    w.wx = writes[i];
    if (writes[i].pImageInfo != nullptr)
      w.image.assign(writes[i].pImageInfo, writes[i].pImageInfo + writes[i].descriptorCount);
    if (writes[i].pBufferInfo != nullptr)
      w.buffer.assign(writes[i].pBufferInfo, writes[i].pBufferInfo + writes[i].descriptorCount);
    u.writes.push_back(std::move(w));
  }
  u.copies.assign(copies, copies + copyCount);
  updates.push_back(std::move(u));
  if (!fabricate) VDescriptorCalls::updateSets(dev, writeCount, writes, copyCount, copies);
}

VkResult FakeDescriptorCalls::createSampler(VkDevice dev, const VkSamplerCreateInfo& info, VkSampler& out) {
  bool injected    = false;
  const VkResult r = take(samplerResults, injected);
  if (injected && r != VK_SUCCESS) return r;
  ++samplersCreated;
  return VDescriptorCalls::createSampler(dev, info, out);
}

VkDescriptorSetLayout FakeDescriptorCalls::setLayout(Vantor::Detail::VDevice& dev, const LayoutDesc& desc) {
  if (!fabricate) return VDescriptorCalls::setLayout(dev, desc);
  // The handle is the index in `setLayouts` plus one: the first layout gets 1, so no handle equals
  // VK_NULL_HANDLE and layoutOf can turn it back into an index.
  for (size_t i = 0; i < setLayouts.size(); ++i)
    if (Vantor::Detail::VSetLayoutCache::sameKey(setLayouts[i], desc))
      return reinterpret_cast<VkDescriptorSetLayout>(uintptr_t(i + 1));
  setLayouts.push_back(desc);
  return reinterpret_cast<VkDescriptorSetLayout>(uintptr_t(setLayouts.size()));
}

VkPipelineLayout FakeDescriptorCalls::pipelineLayout(Vantor::Detail::VDevice& dev, const PushBlock& pb,
                                                     VkDescriptorSetLayout lay) {
  if (!fabricate) return VDescriptorCalls::pipelineLayout(dev, pb, lay);
  for (auto& p : pipelineLayouts)
    if (p.lay == lay && p.pb.size == pb.size && p.pb.stage == pb.stage) return p.handle;
  pipelineLayouts.push_back(PipelineLayout{pb, lay, fake<VkPipelineLayout>()});
  return pipelineLayouts.back().handle;
}

const FakeDescriptorCalls::LayoutDesc& FakeDescriptorCalls::layoutOf(VkDescriptorSetLayout lay) const {
  const size_t i = size_t(reinterpret_cast<uintptr_t>(lay));
  // Valid handles run from 1 to setLayouts.size(), so with two layouts 0 and 3 both throw.
  if (i == 0 || i > setLayouts.size()) throw std::out_of_range("not a fabricated set layout");
  return setLayouts[i - 1];
}

// The result points into `pools`, so a later createPool can invalidate it. Destroyed pools are
// still found; ask isDestroyed about those.
const FakeDescriptorCalls::Pool* FakeDescriptorCalls::poolOf(VkDescriptorPool p) const {
  for (auto& x : pools)
    if (x.handle == p) return &x;
  return nullptr;
}

bool FakeDescriptorCalls::isDestroyed(VkDescriptorPool p) const {
  return std::find(destroyedPools.begin(), destroyedPools.end(), p) != destroyedPools.end();
}

}  // namespace vantor_kit
