/*
 * Runs shader modules against three host-mapped storage buffers and hands the results back as
 * plain words. The constructor builds the buffers, layouts and descriptor sets once and ends in
 * reset(); dispatch() and draw() build a pipeline for a single call, record between begin() and
 * submit(), and return only after the device has finished, so the mapped words can be read
 * straight away. The buffers carry over from call to call: what a dispatch leaves in the heap is
 * what a later draw reads, and counters go back to zero only through reset().
 */
#include "meshemulationhost.h"
#include "renderingpass.h"

#include <Vantor/gapi/vulkan/vkassert.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vantor_kit {

using Vantor::Detail::vkAssert;

namespace {

// Words before the descriptors of the descriptor block.
constexpr size_t DescriptorHead = 3;

// Makes a layout with bindings 0 to count - 1, one storage buffer each, all visible to the same
// stages. A count of 0 is valid and gives a layout without bindings.
VkDescriptorSetLayout storageLayout(VkDevice device, uint32_t count, VkShaderStageFlags stages) {
  std::vector<VkDescriptorSetLayoutBinding> b(count);
  for (uint32_t i = 0; i < count; ++i) {
    b[i].binding         = i;
    b[i].descriptorType  = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    b[i].descriptorCount = 1;
    b[i].stageFlags      = stages;
  }
  VkDescriptorSetLayoutCreateInfo info{};
  info.sType        = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
  info.bindingCount = count;
  info.pBindings    = b.data();
  VkDescriptorSetLayout layout = VK_NULL_HANDLE;
  vkAssert(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout));
  return layout;
}

// The position in the array is the set number the shader uses, so the order of the two arguments
// matters. There are no push constant ranges, so a module run with this layout cannot use push
// constants.
VkPipelineLayout pipelineLayout(VkDevice device, VkDescriptorSetLayout set0, VkDescriptorSetLayout set1) {
  const VkDescriptorSetLayout sets[] = {set0, set1};
  VkPipelineLayoutCreateInfo info{};
  info.sType          = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
  info.setLayoutCount = 2;
  info.pSetLayouts    = sets;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  vkAssert(vkCreatePipelineLayout(device, &info, nullptr, &layout));
  return layout;
}

}  // namespace

MeshEmulationHost::MeshEmulationHost(Vantor::Detail::VDevice& dev, uint32_t heapWords, uint32_t maxDescriptors)
    : dev(dev), device(dev.device.impl), queue(dev.graphicsQueue->impl) {
  const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
  buffers[0]                     = makeBuffer(8, usage);
  // Each descriptor takes three words after the head: the default of 64 gives 3 + 3 * 64 = 195
  // words. The heap buffer below has one extra word in front for the grow counter. Widening to
  // size_t comes before the arithmetic.
  buffers[1]                     = makeBuffer(DescriptorHead + 3 * size_t(maxDescriptors), usage);
  buffers[2]                     = makeBuffer(1 + size_t(heapWords), usage);

  VkCommandPoolCreateInfo poolInfo{};
  poolInfo.sType            = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  poolInfo.flags            = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  // Command buffers from this pool may only go to a queue of the same family, which is the one
  // submit() uses.
  poolInfo.queueFamilyIndex = dev.graphicsQueue->family;
  vkAssert(vkCreateCommandPool(device, &poolInfo, nullptr, &pool));

  // The shaders' buffers sit at set 1, so set 0 still needs a layout to hold its place; this one
  // has no bindings.
  emptyLayout   = storageLayout(device, 0, 0);
  computeLayout = storageLayout(device, 3, VK_SHADER_STAGE_COMPUTE_BIT);
  vertexLayout  = storageLayout(device, 1, VK_SHADER_STAGE_VERTEX_BIT);
  computePipeLayout = pipelineLayout(device, emptyLayout, computeLayout);
  vertexPipeLayout  = pipelineLayout(device, emptyLayout, vertexLayout);

  // Three descriptors for the compute set and one for the vertex set. The empty set uses none but
  // still counts towards maxSets. Adding a binding to a layout means raising this number too.
  VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4};
  VkDescriptorPoolCreateInfo dp{};
  dp.sType         = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  dp.maxSets       = 3;
  dp.poolSizeCount = 1;
  dp.pPoolSizes    = &size;
  vkAssert(vkCreateDescriptorPool(device, &dp, nullptr, &descriptorPool));
  // The sets come back in the order of this array, which the three assignments after the
  // allocation rely on.
  const VkDescriptorSetLayout layouts[] = {computeLayout, vertexLayout, emptyLayout};
  VkDescriptorSet sets[3]               = {};
  VkDescriptorSetAllocateInfo alloc{};
  alloc.sType              = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
  alloc.descriptorPool     = descriptorPool;
  alloc.descriptorSetCount = 3;
  alloc.pSetLayouts        = layouts;
  vkAssert(vkAllocateDescriptorSets(device, &alloc, sets));
  computeSet = sets[0];
  vertexSet  = sets[1];
  emptySet   = sets[2];

  VkDescriptorBufferInfo infos[4] = {};
  VkWriteDescriptorSet writes[4]  = {};
  for (uint32_t i = 0; i < 4; ++i) {
    // Writes 0 to 2 put buffers 0 to 2 at the same binding of the compute set. Write 3 puts buffer
    // 2 at binding 0 of the vertex set, again from offset 0, so the vertex shader finds the grow
    // counter in word 0 and the heap from word 1.
    const Buffer& b = buffers[i < 3 ? i : 2];
    infos[i]        = VkDescriptorBufferInfo{b.buffer, 0, VK_WHOLE_SIZE};
    writes[i].sType           = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[i].dstSet          = i < 3 ? computeSet : vertexSet;
    writes[i].dstBinding      = i < 3 ? i : 0;
    writes[i].descriptorCount = 1;
    writes[i].descriptorType  = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[i].pBufferInfo     = &infos[i];
  }
  vkUpdateDescriptorSets(device, 4, writes, 0, nullptr);
  // Fresh device memory has undefined contents, so the counters and the pattern are set before the
  // first use.
  reset();
}

// The descriptor sets are not freed one by one, as they go with their pool. The buffers they refer
// to are destroyed last, once the device is idle.
MeshEmulationHost::~MeshEmulationHost() {
  vkDeviceWaitIdle(device);
  vkDestroyPipelineLayout(device, computePipeLayout, nullptr);
  vkDestroyPipelineLayout(device, vertexPipeLayout, nullptr);
  vkDestroyDescriptorPool(device, descriptorPool, nullptr);
  for (auto l : {emptyLayout, computeLayout, vertexLayout}) vkDestroyDescriptorSetLayout(device, l, nullptr);
  vkDestroyCommandPool(device, pool, nullptr);
  for (auto& b : buffers) destroy(b);
}

// Writes through the mapped pointers, so it must not overlap work on the device; submit() waits
// for its own work, which keeps calls from one thread in order.
void MeshEmulationHost::reset() {
  std::fill_n(buffers[0].words, buffers[0].count, 0u);
  std::fill_n(buffers[1].words, buffers[1].count, Pattern);
  // The head is zeroed after the whole block has been filled, since the other order would put the
  // pattern over the counters. The grow word of the heap buffer is handled the same way.
  std::fill_n(buffers[1].words, DescriptorHead, 0u);
  std::fill_n(buffers[2].words, buffers[2].count, Pattern);
  buffers[2].words[0] = 0;
}

// Returns the first memory type that the resource allows and that has all of the wanted flags. Bit
// i of bits stands for type i: with bits = 6 only types 1 and 2 are considered. Flags of 0 accept
// whichever allowed type comes first.
uint32_t MeshEmulationHost::memoryType(uint32_t bits, VkMemoryPropertyFlags flags) const {
  VkPhysicalDeviceMemoryProperties props{};
  vkGetPhysicalDeviceMemoryProperties(dev.physicalDevice, &props);
  for (uint32_t i = 0; i < props.memoryTypeCount; ++i)
    if ((bits & (1u << i)) != 0 && (props.memoryTypes[i].propertyFlags & flags) == flags) return i;
  throw std::runtime_error("no memory type for the mesh emulation host");
}

// Gives each buffer its own allocation and keeps it mapped until destroy(). The word count must
// not be 0, as Vulkan does not allow a buffer of size 0; draw() therefore makes no index buffer
// for an empty list.
MeshEmulationHost::Buffer MeshEmulationHost::makeBuffer(size_t words, VkBufferUsageFlags usage) {
  Buffer b;
  b.count = words;
  VkBufferCreateInfo info{};
  info.sType       = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size        = words * sizeof(uint32_t);
  info.usage       = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  vkAssert(vkCreateBuffer(device, &info, nullptr, &b.buffer));
  VkMemoryRequirements req{};
  vkGetBufferMemoryRequirements(device, b.buffer, &req);
  VkMemoryAllocateInfo alloc{};
  alloc.sType           = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize  = req.size;
  // Host-coherent memory needs no explicit flush or invalidate, which is why the words can be read
  // and written directly elsewhere in this class.
  alloc.memoryTypeIndex = memoryType(req.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                             VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  vkAssert(vkAllocateMemory(device, &alloc, nullptr, &b.mem));
  vkAssert(vkBindBufferMemory(device, b.buffer, b.mem, 0));
  void* mapped = nullptr;
  vkAssert(vkMapMemory(device, b.mem, 0, VK_WHOLE_SIZE, 0, &mapped));
  b.words = static_cast<uint32_t*>(mapped);
  return b;
}

void MeshEmulationHost::destroy(Buffer& b) {
  // Destroying a null buffer or freeing null memory does nothing, but unmapping needs a real
  // handle, hence the check. Assigning an empty Buffer afterwards makes a second call harmless.
  if (b.mem != VK_NULL_HANDLE) vkUnmapMemory(device, b.mem);
  vkDestroyBuffer(device, b.buffer, nullptr);
  vkFreeMemory(device, b.mem, nullptr);
  b = Buffer{};
}

// The size is given to Vulkan in bytes, not words. The caller owns the module and destroys it.
VkShaderModule MeshEmulationHost::shader(const std::vector<uint32_t>& words) {
  VkShaderModuleCreateInfo info{};
  info.sType    = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
  info.codeSize = words.size() * sizeof(uint32_t);
  info.pCode    = words.data();
  VkShaderModule m = VK_NULL_HANDLE;
  vkAssert(vkCreateShaderModule(device, &info, nullptr, &m));
  return m;
}

// Returns a command buffer that is already recording. Pass it to submit() exactly once, which ends
// it, runs it and frees it.
VkCommandBuffer MeshEmulationHost::begin() {
  VkCommandBufferAllocateInfo alloc{};
  alloc.sType              = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  alloc.commandPool        = pool;
  alloc.level              = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  alloc.commandBufferCount = 1;
  VkCommandBuffer cmd      = VK_NULL_HANDLE;
  vkAssert(vkAllocateCommandBuffers(device, &alloc, &cmd));
  VkCommandBufferBeginInfo info{};
  info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
  info.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkAssert(vkBeginCommandBuffer(cmd, &info));
  return cmd;
}

// Blocks until the device has run the commands. The handle is no longer valid afterwards.
void MeshEmulationHost::submit(VkCommandBuffer cmd) {
  // Whatever the shaders wrote becomes visible to the mapped words.
  VkMemoryBarrier toHost{};
  toHost.sType         = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  toHost.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                       nullptr, 0, nullptr);
  vkAssert(vkEndCommandBuffer(cmd));
  VkFenceCreateInfo fi{};
  fi.sType      = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  VkFence fence = VK_NULL_HANDLE;
  vkAssert(vkCreateFence(device, &fi, nullptr, &fence));
  VkSubmitInfo si{};
  si.sType              = VK_STRUCTURE_TYPE_SUBMIT_INFO;
  si.commandBufferCount = 1;
  si.pCommandBuffers    = &cmd;
  {
    // The queue belongs to the device object and Vulkan wants submissions to one queue serialised,
    // so its own mutex is taken. The lock ends before the wait, so other threads can submit
    // meanwhile.
    std::lock_guard<std::mutex> guard(dev.graphicsQueue->sync);
    vkAssert(vkQueueSubmit(queue, 1, &si, fence));
  }
  // The fence and the command buffer are in use until this returns, so neither may be released
  // earlier.
  vkAssert(vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX));
  vkDestroyFence(device, fence, nullptr);
  vkFreeCommandBuffers(device, pool, 1, &cmd);
}

// Builds the pipeline anew for each call from the module's entry point "main". The buffers are not
// reset first, so counters go on from where the previous dispatch left them. With groupsX of 0 no
// workgroup runs.
void MeshEmulationHost::dispatch(const std::vector<uint32_t>& module, uint32_t groupsX) {
  VkShaderModule m = shader(module);
  VkComputePipelineCreateInfo info{};
  info.sType        = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage.sType  = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage  = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module = m;
  info.stage.pName  = "main";
  info.layout       = computePipeLayout;
  VkPipeline pipe   = VK_NULL_HANDLE;
  vkAssert(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipe));

  VkCommandBuffer cmd = begin();
  // Orders the host's writes, such as those of reset(), before the shader's reads and writes of
  // the buffers.
  VkMemoryBarrier fromHost{};
  fromHost.sType         = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  fromHost.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
  fromHost.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &fromHost, 0,
                       nullptr, 0, nullptr);
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, pipe);
  const VkDescriptorSet sets[] = {emptySet, computeSet};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_COMPUTE, computePipeLayout, 0, 2, sets, 0, nullptr);
  vkCmdDispatch(cmd, groupsX, 1, 1);
  submit(cmd);
  // submit() has already waited, so the pipeline and module are no longer in use.
  vkDestroyPipeline(device, pipe, nullptr);
  vkDestroyShaderModule(device, m, nullptr);
}

// Creates every object for one image and destroys it again before returning. A non-empty index
// list makes firstVertex and vertexCount irrelevant. Pixels come row by row, so (x, y) is at y *
// width + x: in an image 4 wide, (1, 2) is element 9.
std::vector<uint32_t> MeshEmulationHost::draw(const std::vector<uint32_t>& vertexModule,
                                              const std::vector<uint32_t>& fragmentModule,
                                              VkPrimitiveTopology topology, const std::vector<uint32_t>& indices,
                                              uint32_t width, uint32_t height, uint32_t firstVertex,
                                              uint32_t vertexCount) {
  const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
  VkImageCreateInfo ii{};
  ii.sType         = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  ii.imageType     = VK_IMAGE_TYPE_2D;
  ii.format        = format;
  ii.extent        = {width, height, 1};
  ii.mipLevels     = 1;
  ii.arrayLayers   = 1;
  ii.samples       = VK_SAMPLE_COUNT_1_BIT;
  ii.tiling        = VK_IMAGE_TILING_OPTIMAL;
  ii.usage         = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  ii.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkImage image    = VK_NULL_HANDLE;
  vkAssert(vkCreateImage(device, &ii, nullptr, &image));
  VkMemoryRequirements req{};
  vkGetImageMemoryRequirements(device, image, &req);
  VkMemoryAllocateInfo alloc{};
  alloc.sType           = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  alloc.allocationSize  = req.size;
  // The host never maps the image, so no property flags are asked for; its pixels reach the host
  // through the readback buffer.
  alloc.memoryTypeIndex = memoryType(req.memoryTypeBits, 0);
  VkDeviceMemory imageMem = VK_NULL_HANDLE;
  vkAssert(vkAllocateMemory(device, &alloc, nullptr, &imageMem));
  vkAssert(vkBindImageMemory(device, image, imageMem, 0));
  VkImageViewCreateInfo vi{};
  vi.sType            = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
  vi.image            = image;
  vi.viewType         = VK_IMAGE_VIEW_TYPE_2D;
  vi.format           = format;
  vi.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  VkImageView view    = VK_NULL_HANDLE;
  vkAssert(vkCreateImageView(device, &vi, nullptr, &view));

  // One RGBA8 pixel is four bytes, exactly one word, so the word count equals the pixel count.
  Buffer readback = makeBuffer(size_t(width) * height, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  Buffer indexBuf;
  if (!indices.empty()) {
    indexBuf = makeBuffer(indices.size(), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    std::copy(indices.begin(), indices.end(), indexBuf.words);
  }

  RenderingPass pass(width, height);
  pass.colour(view, format, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);

  VkShaderModule vs = shader(vertexModule);
  VkShaderModule fs = shader(fragmentModule);
  VkPipelineShaderStageCreateInfo stages[2] = {};
  for (int i = 0; i < 2; ++i) {
    stages[i].sType  = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    stages[i].stage  = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    stages[i].module = i == 0 ? vs : fs;
    stages[i].pName  = "main";
  }
  VkPipelineVertexInputStateCreateInfo vin{};
  // No vertex bindings or attributes are declared: the vertex module fetches its data from the
  // heap at set 1.
  vin.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  VkPipelineInputAssemblyStateCreateInfo ia{};
  ia.sType    = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  ia.topology = topology;
  VkViewport viewport{0, 0, float(width), float(height), 0, 1};
  VkRect2D scissor{{0, 0}, {width, height}};
  VkPipelineViewportStateCreateInfo vp{};
  vp.sType         = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  vp.viewportCount = 1;
  vp.pViewports    = &viewport;
  vp.scissorCount  = 1;
  vp.pScissors     = &scissor;
  VkPipelineRasterizationStateCreateInfo rs{};
  rs.sType       = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rs.polygonMode = VK_POLYGON_MODE_FILL;
  // Without culling, the winding of the triangles does not affect the result.
  rs.cullMode    = VK_CULL_MODE_NONE;
  rs.lineWidth   = 1;
  VkPipelineMultisampleStateCreateInfo ms{};
  ms.sType                = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  ms.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  VkPipelineColorBlendAttachmentState blendAtt{};
  // All four channel bits. A zeroed mask would leave the image at its clear colour; blending stays
  // off, so a fragment replaces what is there.
  blendAtt.colorWriteMask = 0xF;
  VkPipelineColorBlendStateCreateInfo blend{};
  blend.sType           = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  blend.attachmentCount = 1;
  blend.pAttachments    = &blendAtt;
  VkGraphicsPipelineCreateInfo gp{};
  gp.sType               = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  // No render pass object is set, so the attachment formats have to come in through the pNext
  // chain.
  gp.pNext               = pass.formats();
  gp.stageCount          = 2;
  gp.pStages             = stages;
  gp.pVertexInputState   = &vin;
  gp.pInputAssemblyState = &ia;
  gp.pViewportState      = &vp;
  gp.pRasterizationState = &rs;
  gp.pMultisampleState   = &ms;
  gp.pColorBlendState    = &blend;
  gp.layout              = vertexPipeLayout;
  VkPipeline pipe        = VK_NULL_HANDLE;
  vkAssert(vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &gp, nullptr, &pipe));

  VkCommandBuffer cmd = begin();
  VkImageMemoryBarrier toTarget{};
  toTarget.sType               = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  toTarget.dstAccessMask       = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  // The undefined old layout lets the driver discard the contents, which is fine because the pass
  // clears the image on load.
  toTarget.oldLayout           = VK_IMAGE_LAYOUT_UNDEFINED;
  toTarget.newLayout           = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  toTarget.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  toTarget.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  toTarget.image               = image;
  toTarget.subresourceRange    = vi.subresourceRange;
  VkMemoryBarrier fromHost{};
  fromHost.sType         = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  fromHost.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
  // The vertex shader reads the heap and the input stage reads the indices, both of which the host
  // may have written.
  fromHost.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_INDEX_READ_BIT;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                       VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                           VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                       0, 1, &fromHost, 0, nullptr, 1, &toTarget);
  dev.vkCmdBeginRenderingKHR(cmd, pass.info());
  vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
  const VkDescriptorSet sets[] = {emptySet, vertexSet};
  vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, vertexPipeLayout, 0, 2, sets, 0, nullptr);
  if (!indices.empty()) {
    vkCmdBindIndexBuffer(cmd, indexBuf.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdDrawIndexed(cmd, uint32_t(indices.size()), 1, 0, 0, 0);
  } else {
    vkCmdDraw(cmd, vertexCount, 1, firstVertex, 0);
  }
  dev.vkCmdEndRenderingKHR(cmd);
  // Keeps the image, range and queue families of the first barrier and changes only accesses and
  // layouts. It waits for the colour writes, so the copy sees the finished image.
  VkImageMemoryBarrier toCopy = toTarget;
  toCopy.srcAccessMask        = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  toCopy.dstAccessMask        = VK_ACCESS_TRANSFER_READ_BIT;
  toCopy.oldLayout            = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  toCopy.newLayout            = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &toCopy);
  // Row length and image height stay 0, which means tightly packed rows, as the readback size
  // expects.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent      = {width, height, 1};
  vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback.buffer, 1, &region);
  submit(cmd);

  // Copies the pixels out before destroy() unmaps the memory behind them.
  std::vector<uint32_t> pixels(readback.words, readback.words + readback.count);
  vkDestroyPipeline(device, pipe, nullptr);
  vkDestroyShaderModule(device, vs, nullptr);
  vkDestroyShaderModule(device, fs, nullptr);
  destroy(readback);
  if (indexBuf.buffer != VK_NULL_HANDLE) destroy(indexBuf);
  vkDestroyImageView(device, view, nullptr);
  vkDestroyImage(device, image, nullptr);
  vkFreeMemory(device, imageMem, nullptr);
  return pixels;
}

std::vector<MeshEmulationHost::Descriptor> MeshEmulationHost::descriptors(uint32_t count) {
  // How many whole descriptors fit after the head: with 195 words, (195 - 3) / 3 = 64. The count
  // usually comes from a counter in the block that shaders can write, so it is checked before any
  // descriptor is read.
  const size_t room = (buffers[1].count - DescriptorHead) / 3;
  if (count > room) throw std::out_of_range("more descriptors than the block holds");
  std::vector<Descriptor> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    // Descriptor 2, for example, starts at word 3 + 3 * 2 = 9.
    const uint32_t* d = buffers[1].words + DescriptorHead + 3 * size_t(i);
    out[i]            = Descriptor{d[0], d[1], d[2]};
  }
  return out;
}

std::vector<uint32_t> MeshEmulationHost::meshletIndices() {
  std::vector<uint32_t> out;
  for (const auto& d : meshlets()) {
    // The pointer counts from the first heap word, after the grow counter. In a heap of 8192
    // words, a meshlet at 8190 may hold 2 indices, while 3 would end at 8193 and throw.
    if (size_t(d.ptr) + d.size > heapWords()) throw std::out_of_range("meshlet past the heap");
    out.insert(out.end(), heap() + d.ptr, heap() + d.ptr + d.size);
  }
  return out;
}

}  // namespace vantor_kit
