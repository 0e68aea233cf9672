/*
 * Keeps descriptor sets for reuse, one for each combination of set layout and bound resources.
 * inst() fits the layout to the bound arrays, gets the Vulkan layouts, then searches the list; on
 * a miss it makes a pool, allocates a set from it and fills it. The `syncDesc` mutex guards the
 * list. notifyDestroy() has to be called when a resource goes, or an entry would still refer to
 * it.
 */
#include "vbindlesscache.h"

#include "vdescriptorarray.h"
#include "vdescriptorcalls.h"
#include "vdescriptortype.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vpushdescriptor.h"
#include "vstruct.h"

#include <Vantor/exceptions/errors.h>

#include <new>
#include <system_error>

namespace Vantor::Detail {

namespace {
using R = ShaderReflection;

bool bit(uint32_t mask, uint32_t i) {
  return (mask & (1u << i)) != 0;
}

// The cast relies on the `array` bit, which marks the slots that hold a descriptor array. Null
// means that the slot is no array or has nothing bound.
const VDescriptorArray* arrayAt(const Bindings& b, uint32_t i) {
  if (!bit(b.array, i) || b.data[i] == nullptr) return nullptr;
  return static_cast<const VDescriptorArray*>(static_cast<const AbstractGraphicsApi::DescArray*>(b.data[i]));
}
}  // namespace

VBindlessCache::VBindlessCache(VDevice& d) : dev(d) {}

// Every entry has gone with its resources by now.
VBindlessCache::~VBindlessCache() = default;

// Returns a copy of the layout in which each runtime-sized binding has the length of its bound
// array.
R::LayoutDesc VBindlessCache::layoutFor(const R::LayoutDesc& layout, const Bindings& bindings) {
  R::LayoutDesc desc = layout;
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    const bool runtime = bit(desc.runtime, i);
    if (!runtime && !bit(bindings.array, i)) continue;
    const VDescriptorArray* arr = arrayAt(bindings, i);
    if (arr == nullptr) {
      // Only an array can say how large an unbounded binding is.
      if (runtime) throw std::system_error(GraphicsErrc::InvalidUniformBuffer);
      continue;
    }
    if (runtime) desc.count[i] = uint32_t(arr->size());
    // A copy longer than its binding would run on into the next ones.
    const uint32_t room = desc.count[i] == 0 ? 1 : desc.count[i];
    // A fixed binding of 4 rejects an array of 5. A runtime binding has just taken the array's own
    // size, so it passes.
    if (bit(desc.active, i) && arr->size() > room)
      throw std::system_error(GraphicsErrc::InvalidUniformBuffer);
  }
  return desc;
}

// Merges equal types: counts of 1 and 3 for one type become a single entry of 4. `sizes` needs
// room for one entry per binding, the worst case.
void VBindlessCache::addPoolSize(VkDescriptorPoolSize* sizes, size_t& count, uint32_t n,
                                 VkDescriptorType type) {
  for (size_t i = 0; i < count; ++i)
    if (sizes[i].type == type) {
      sizes[i].descriptorCount += n;
      return;
    }
  sizes[count++] = VkDescriptorPoolSize{type, n};
}

size_t VBindlessCache::poolSizes(const R::LayoutDesc& desc, VkDescriptorPoolSize out[MaxBindings]) {
  size_t n = 0;
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    if (desc.stage[i] == R::None || desc.bindings[i] > R::Tlas) continue;
    // Vulkan does not allow a pool size of zero descriptors, so an empty runtime array still
    // reserves one.
    const uint32_t cnt = (desc.count[i] == 0 && bit(desc.runtime, i)) ? 1 : desc.count[i];
    addPoolSize(out, n, cnt, descriptorType(desc.bindings[i]));
  }
  return n;
}

// The component mappings have to match too, because they are written into the descriptors along
// with the resources.
bool VBindlessCache::matches(VkDescriptorSetLayout cachedLay, const Bindings& cached,
                             VkDescriptorSetLayout lay, const Bindings& bindings) {
  if (cachedLay != lay || cached != bindings) return false;
  for (uint32_t i = 0; i < MaxBindings; ++i)
    if (cached.map[i] != bindings.map[i]) return false;
  return true;
}

VkDescriptorPool VBindlessCache::allocPool(const R::LayoutDesc& desc) {
  VkDescriptorPoolSize sizes[MaxBindings] = {};
  const size_t n                          = poolSizes(desc, sizes);
  auto info          = vkStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  // One set per pool lets an entry be dropped by destroying its pool, which frees the set with it.
  info.maxSets       = 1;
  info.poolSizeCount = uint32_t(n);
  info.pPoolSizes    = sizes;
  // A set whose layout uses update-after-bind can come only from a pool with this flag.
  if (desc.isUpdateAfterBind()) info.flags |= VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  vkAssert(dev.descriptorCalls->createPool(dev.device.impl, info, pool));
  return pool;
}

// Returns a null handle on failure instead of asserting; inst() turns that into std::bad_alloc
// after its cleanup.
VkDescriptorSet VBindlessCache::allocDescSet(VkDescriptorPool pool, VkDescriptorSetLayout lay) {
  auto info           = vkStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
  info.descriptorPool = pool;
  info.descriptorSetCount = 1;
  info.pSetLayouts        = &lay;
  VkDescriptorSet set     = VK_NULL_HANDLE;
  if (dev.descriptorCalls->allocateSet(dev.device.impl, info, set) != VK_SUCCESS) return VK_NULL_HANDLE;
  return set;
}

// Resources are written directly, while descriptor arrays are copied from the set they already
// have. `info` has to live until updateSets, since the writes can point into it.
void VBindlessCache::initDescriptorSet(VkDescriptorSet set, const Bindings& bindings,
                                       const R::LayoutDesc& desc) {
  VkWriteDescriptorSet wx[MaxBindings];
  WriteInfo info[MaxBindings];
  VkCopyDescriptorSet cx[MaxBindings];
  uint32_t nw = 0, nc = 0;
  for (uint32_t i = 0; i < MaxBindings; ++i) {
    if (!bit(desc.active, i)) continue;
    if (bit(bindings.array, i)) {
      const VDescriptorArray* arr = arrayAt(bindings, i);
      if (arr == nullptr || arr->size() == 0) continue;
      cx[nc]                 = vkStruct<VkCopyDescriptorSet>(VK_STRUCTURE_TYPE_COPY_DESCRIPTOR_SET);
      cx[nc].srcSet          = arr->set();
      cx[nc].srcBinding      = 0;
      cx[nc].srcArrayElement = 0;
      cx[nc].dstSet          = set;
      cx[nc].dstBinding      = i;
      cx[nc].dstArrayElement = 0;
      cx[nc].descriptorCount = uint32_t(arr->size());
      ++nc;
      continue;
    }
    VPushDescriptor::write(dev, wx[nw], info[nw], i, desc.bindings[i], bindings.data[i], bindings.offset[i],
                           bindings.map[i], bindings.smp[i]);
    // Nothing to write for this binding; `nw` stays put, so the next one reuses the slot.
    if (wx[nw].descriptorCount == 0) continue;
    wx[nw].dstSet = set;
    ++nw;
  }
  dev.descriptorCalls->updateSets(dev.device.impl, nw, wx, nc, cx);
}

VBindlessCache::Inst VBindlessCache::inst(const R::PushBlock& pb, const R::LayoutDesc& layout,
                                          const Bindings& bindings) {
  const R::LayoutDesc desc = layoutFor(layout, bindings);
  Inst ret;
  ret.dLay = dev.descriptorCalls->setLayout(dev, desc);
  ret.pLay = dev.descriptorCalls->pipelineLayout(dev, pb, ret.dLay);
  // Making the placeholder buffer can destroy a half-made buffer, which takes the lock below.
  if (!dev.props.hasRobustness2) dev.dummySsbo();

  std::lock_guard<std::mutex> guard(syncDesc);
  for (auto& d : descriptors)
    if (matches(d.dLay, d.bindings, ret.dLay, bindings)) {
      ret.set = d.set;
      return ret;
    }

  // The entry is added before it is filled, so a failure to grow the list leaves no pool to clean
  // up.
  descriptors.emplace_back();
  DSet& d    = descriptors.back();
  d.dLay     = ret.dLay;
  d.bindings = bindings;
  try {
    d.pool = allocPool(desc);
    d.set  = allocDescSet(d.pool, d.dLay);
    if (d.set == VK_NULL_HANDLE) throw std::bad_alloc();
    initDescriptorSet(d.set, bindings, desc);
  } catch (...) {
    // Destroying the pool frees a set already taken from it. The entry is then removed, or a later
    // lookup could match a half-made one.
    if (d.pool != VK_NULL_HANDLE) dev.descriptorCalls->destroyPool(dev.device.impl, d.pool);
    descriptors.pop_back();
    throw;
  }
  ret.set = d.set;
  return ret;
}

// Drops every entry that uses `res`. The GPU must be done with their sets, as their pools are
// destroyed at once.
void VBindlessCache::notifyDestroy(const AbstractGraphicsApi::NoCopy* res) {
  std::lock_guard<std::mutex> guard(syncDesc);
  for (size_t i = 0; i < descriptors.size();) {
    if (!descriptors[i].bindings.contains(res)) {
      ++i;
      continue;
    }
    dev.descriptorCalls->destroyPool(dev.device.impl, descriptors[i].pool);
    // The last entry fills the gap and `i` stays, so the moved entry is checked too: removing
    // entry 0 of 3 puts entry 2 there, and index 0 is tested again.
    if (i + 1 != descriptors.size()) descriptors[i] = descriptors.back();
    descriptors.pop_back();
  }
}

size_t VBindlessCache::size() {
  std::lock_guard<std::mutex> guard(syncDesc);
  return descriptors.size();
}

}  // namespace Vantor::Detail
