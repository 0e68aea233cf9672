/*
 * Stands in for a set of Vulkan creation functions, forwards each call to the loader and counts
 * what was created. A call from the engine reaches the definition here, which looks up the
 * loader's function on first use, passes the arguments on unchanged and, on VK_SUCCESS, raises the
 * counter of its kind. The counters are shared by the whole process and are not reset here, so a
 * caller who wants the objects made by one step compares total() before and after it. Destruction
 * is not tracked: the figures are objects made, not objects alive.
 */
#include "vkobjectcounter.h"

#include "vkloaderfunction.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdlib>

namespace {

// Index into both counts and kNames. A new kind goes before K_Count, with its name at the same
// position in kNames and a wrapper below that raises it.
enum Kind {
  K_vkCreateImage,
  K_vkCreateImageView,
  K_vkCreateBuffer,
  K_vkAllocateMemory,
  K_vkCreateFramebuffer,
  K_vkCreateRenderPass,
  K_vkCreateGraphicsPipelines,
  K_vkCreateComputePipelines,
  K_vkCreatePipelineLayout,
  K_vkCreateDescriptorSetLayout,
  K_vkCreateDescriptorPool,
  K_vkCreateSampler,
  K_vkCreateShaderModule,
  K_vkCreateSemaphore,
  K_vkCreateFence,
  K_vkCreateEvent,
  K_vkCreateCommandPool,
  K_Count,
};

// The order must be that of Kind, otherwise report() puts a count under the wrong name. The array
// size is fixed by K_Count, so a missing name would compile and leave a null pointer at the end,
// from which report() could not build a string.
const char* const kNames[K_Count] = {"vkCreateImage",
                                     "vkCreateImageView",
                                     "vkCreateBuffer",
                                     "vkAllocateMemory",
                                     "vkCreateFramebuffer",
                                     "vkCreateRenderPass",
                                     "vkCreateGraphicsPipelines",
                                     "vkCreateComputePipelines",
                                     "vkCreatePipelineLayout",
                                     "vkCreateDescriptorSetLayout",
                                     "vkCreateDescriptorPool",
                                     "vkCreateSampler",
                                     "vkCreateShaderModule",
                                     "vkCreateSemaphore",
                                     "vkCreateFence",
                                     "vkCreateEvent",
                                     "vkCreateCommandPool"};
// Static storage starts these at zero before any wrapper can run. They are atomic because Vulkan
// objects may be created from several threads at once.
std::atomic<uint64_t> counts[K_Count];

// The loader's own function, which this program's definition forwards to.
template <class Fn>
Fn next(const char* name) {
  // The cast is unchecked: Fn has to be the PFN type that belongs to the name, or the call goes
  // through a wrong signature. A missing function aborts inside the lookup, so the result is not
  // null.
  return reinterpret_cast<Fn>(vantor_test::vulkanLoaderFunction(name));
}

}  // namespace

namespace vantor_test {

// Each counter is read atomically but the sum is no snapshot: an object created by another thread
// during the loop may or may not be included. Compare totals when no other thread is creating
// objects.
uint64_t VkObjectCounter::total() {
  uint64_t n = 0;
  for (auto& c : counts) n += c.load();
  return n;
}

// Kinds appear in the order of Kind, one per line. Three images and one fence give "vkCreateImage
// 3" and then "vkCreateFence 1"; if nothing was counted the string is empty.
std::string VkObjectCounter::report() {
  std::string r;
  for (int i = 0; i < K_Count; ++i)
    if (counts[i].load() != 0) r += std::string(kNames[i]) + " " + std::to_string(counts[i].load()) + "\n";
  return r;
}

}  // namespace vantor_test

extern "C" {

// The pattern for all the wrappers below. The name, C linkage and signature have to match the
// Vulkan prototype exactly, since that is what makes the engine's calls resolve to this
// definition.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateImage(VkDevice d, const VkImageCreateInfo* i,
                                             const VkAllocationCallbacks* a, VkImage* o) {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together. Later calls skip the lookup.
  static const auto real = next<PFN_vkCreateImage>("vkCreateImage");
  const VkResult r       = real(d, i, a, o);
  // Counted after the forwarded call, because a failed creation leaves no object to count.
  if (r == VK_SUCCESS) counts[K_vkCreateImage] += 1;
  return r;
}

// Views are counted apart from their images, so an image with two views adds 1 to the image
// counter and 2 here.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateImageView(VkDevice d, const VkImageViewCreateInfo* i,
                                                 const VkAllocationCallbacks* a, VkImageView* o) {
  static const auto real = next<PFN_vkCreateImageView>("vkCreateImageView");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateImageView] += 1;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateBuffer(VkDevice d, const VkBufferCreateInfo* i,
                                              const VkAllocationCallbacks* a, VkBuffer* o) {
  static const auto real = next<PFN_vkCreateBuffer>("vkCreateBuffer");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateBuffer] += 1;
  return r;
}

// Counts allocations and not bytes: one large block adds 1, just as a small one does. Buffers and
// images placed in an existing block do not add to this counter.
VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice d, const VkMemoryAllocateInfo* i,
                                                const VkAllocationCallbacks* a, VkDeviceMemory* o) {
  static const auto real = next<PFN_vkAllocateMemory>("vkAllocateMemory");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkAllocateMemory] += 1;
  return r;
}

// A framebuffer that is found in a cache and reused does not come through here, so a steady count
// across frames shows that the reuse works.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateFramebuffer(VkDevice d, const VkFramebufferCreateInfo* i,
                                                   const VkAllocationCallbacks* a, VkFramebuffer* o) {
  static const auto real = next<PFN_vkCreateFramebuffer>("vkCreateFramebuffer");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateFramebuffer] += 1;
  return r;
}

// Covers the original entry point. vkCreateRenderPass2 is a function of its own and is not counted
// by this wrapper.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateRenderPass(VkDevice d, const VkRenderPassCreateInfo* i,
                                                  const VkAllocationCallbacks* a, VkRenderPass* o) {
  static const auto real = next<PFN_vkCreateRenderPass>("vkCreateRenderPass");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateRenderPass] += 1;
  return r;
}

// One call can create several pipelines, so the array length n is forwarded along with the cache
// and also decides how much is counted.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateGraphicsPipelines(VkDevice d, VkPipelineCache c, uint32_t n,
                                                         const VkGraphicsPipelineCreateInfo* i,
                                                         const VkAllocationCallbacks* a, VkPipeline* o) {
  static const auto real = next<PFN_vkCreateGraphicsPipelines>("vkCreateGraphicsPipelines");
  const VkResult r       = real(d, c, n, i, a, o);
  // Adds the number of pipelines and not of calls: a successful batch with n = 3 adds 3.
  if (r == VK_SUCCESS) counts[K_vkCreateGraphicsPipelines] += n;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateComputePipelines(VkDevice d, VkPipelineCache c, uint32_t n,
                                                        const VkComputePipelineCreateInfo* i,
                                                        const VkAllocationCallbacks* a, VkPipeline* o) {
  static const auto real = next<PFN_vkCreateComputePipelines>("vkCreateComputePipelines");
  const VkResult r       = real(d, c, n, i, a, o);
  // Counts by batch length, as for graphics pipelines.
  if (r == VK_SUCCESS) counts[K_vkCreateComputePipelines] += n;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreatePipelineLayout(VkDevice d, const VkPipelineLayoutCreateInfo* i,
                                                      const VkAllocationCallbacks* a, VkPipelineLayout* o) {
  static const auto real = next<PFN_vkCreatePipelineLayout>("vkCreatePipelineLayout");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreatePipelineLayout] += 1;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateDescriptorSetLayout(VkDevice d,
                                                           const VkDescriptorSetLayoutCreateInfo* i,
                                                           const VkAllocationCallbacks* a,
                                                           VkDescriptorSetLayout* o) {
  static const auto real = next<PFN_vkCreateDescriptorSetLayout>("vkCreateDescriptorSetLayout");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateDescriptorSetLayout] += 1;
  return r;
}

// A pool adds 1 whatever number of sets it has room for.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateDescriptorPool(VkDevice d, const VkDescriptorPoolCreateInfo* i,
                                                      const VkAllocationCallbacks* a, VkDescriptorPool* o) {
  static const auto real = next<PFN_vkCreateDescriptorPool>("vkCreateDescriptorPool");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateDescriptorPool] += 1;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateSampler(VkDevice d, const VkSamplerCreateInfo* i,
                                               const VkAllocationCallbacks* a, VkSampler* o) {
  static const auto real = next<PFN_vkCreateSampler>("vkCreateSampler");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateSampler] += 1;
  return r;
}

// Counts modules and not pipelines, so a module shared by several pipelines adds 1 in all.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateShaderModule(VkDevice d, const VkShaderModuleCreateInfo* i,
                                                    const VkAllocationCallbacks* a, VkShaderModule* o) {
  static const auto real = next<PFN_vkCreateShaderModule>("vkCreateShaderModule");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateShaderModule] += 1;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateSemaphore(VkDevice d, const VkSemaphoreCreateInfo* i,
                                                 const VkAllocationCallbacks* a, VkSemaphore* o) {
  static const auto real = next<PFN_vkCreateSemaphore>("vkCreateSemaphore");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateSemaphore] += 1;
  return r;
}

// Resetting a fence and using it again makes no new object and leaves this count alone.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateFence(VkDevice d, const VkFenceCreateInfo* i,
                                             const VkAllocationCallbacks* a, VkFence* o) {
  static const auto real = next<PFN_vkCreateFence>("vkCreateFence");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateFence] += 1;
  return r;
}

VKAPI_ATTR VkResult VKAPI_CALL vkCreateEvent(VkDevice d, const VkEventCreateInfo* i,
                                             const VkAllocationCallbacks* a, VkEvent* o) {
  static const auto real = next<PFN_vkCreateEvent>("vkCreateEvent");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateEvent] += 1;
  return r;
}

// Adds 1 per pool, however many command buffers are later allocated from it.
VKAPI_ATTR VkResult VKAPI_CALL vkCreateCommandPool(VkDevice d, const VkCommandPoolCreateInfo* i,
                                                   const VkAllocationCallbacks* a, VkCommandPool* o) {
  static const auto real = next<PFN_vkCreateCommandPool>("vkCreateCommandPool");
  const VkResult r       = real(d, i, a, o);
  if (r == VK_SUCCESS) counts[K_vkCreateCommandPool] += 1;
  return r;
}

}  // extern "C"
