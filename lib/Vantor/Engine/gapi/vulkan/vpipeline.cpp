/*
 * Builds graphics pipelines from a set of shader stages and a fixed render state, one for each
 * combination of attachment formats, view mask, pipeline layout and vertex stride that is asked
 * for. The constructor checks and keeps the shaders, merges their bindings into a layout and
 * copies the vertex declaration. Later, instance searches the built pipelines under a spin lock
 * and, on a miss, goes through initGraphicsPipeline to describe, which fills the Vulkan create
 * structures without calling the driver. The list owns the built handles until cleanup destroys
 * them.
 */
#include "vpipeline.h"

#include "vdevice.h"
#include "vstruct.h"

#include <Vantor/exceptions/errors.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <system_error>

namespace Vantor::Detail {

namespace {

using BlendMode = RenderState::BlendMode;
using BlendOp   = RenderState::BlendOp;
using ZTestMode = RenderState::ZTestMode;

// A value outside the enum reaches the return at the end; the next three helpers work the same
// way, with Add, Always and no culling as fallbacks.
VkBlendFactor blendFactor(BlendMode m) {
  switch (m) {
    case BlendMode::Zero:
      return VK_BLEND_FACTOR_ZERO;
    case BlendMode::One:
      return VK_BLEND_FACTOR_ONE;
    case BlendMode::SrcColor:
      return VK_BLEND_FACTOR_SRC_COLOR;
    case BlendMode::OneMinusSrcColor:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case BlendMode::SrcAlpha:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case BlendMode::OneMinusSrcAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendMode::DstAlpha:
      return VK_BLEND_FACTOR_DST_ALPHA;
    case BlendMode::OneMinusDstAlpha:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case BlendMode::DstColor:
      return VK_BLEND_FACTOR_DST_COLOR;
    case BlendMode::OneMinusDstColor:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
    case BlendMode::SrcAlphaSaturate:
      return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
  }
  return VK_BLEND_FACTOR_ZERO;
}

VkBlendOp blendOp(BlendOp o) {
  switch (o) {
    case BlendOp::Add:
      return VK_BLEND_OP_ADD;
    case BlendOp::Subtract:
      return VK_BLEND_OP_SUBTRACT;
    case BlendOp::ReverseSubtract:
      return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::Min:
      return VK_BLEND_OP_MIN;
    case BlendOp::Max:
      return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

VkCompareOp compareOp(ZTestMode z) {
  switch (z) {
    case ZTestMode::Always:
      return VK_COMPARE_OP_ALWAYS;
    case ZTestMode::Never:
      return VK_COMPARE_OP_NEVER;
    case ZTestMode::Greater:
      return VK_COMPARE_OP_GREATER;
    case ZTestMode::Less:
      return VK_COMPARE_OP_LESS;
    case ZTestMode::GEqual:
      return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case ZTestMode::LEqual:
      return VK_COMPARE_OP_LESS_OR_EQUAL;
    case ZTestMode::NoEqual:
      return VK_COMPARE_OP_NOT_EQUAL;
    case ZTestMode::Equal:
      return VK_COMPARE_OP_EQUAL;
  }
  return VK_COMPARE_OP_ALWAYS;
}

VkCullModeFlags cullMode(RenderState::CullMode c) {
  switch (c) {
    case RenderState::CullMode::Back:
      return VK_CULL_MODE_BACK_BIT;
    case RenderState::CullMode::Front:
      return VK_CULL_MODE_FRONT_BIT;
    case RenderState::CullMode::NoCull:
      return VK_CULL_MODE_NONE;
  }
  return VK_CULL_MODE_NONE;
}

// Relies on Vulkan numbering its depth and stencil formats in one run, from D16_UNORM at 124 to
// D32_SFLOAT_S8_UINT at 130. The stencil-only S8_UINT at 127 lies inside the range and counts too.
bool isDepthFormat(VkFormat f) {
  return f >= VK_FORMAT_D16_UNORM && f <= VK_FORMAT_D32_SFLOAT_S8_UINT;
}

}  // namespace

VPipeline::VPipeline(VDevice& dev, Topology tp, const RenderState& st, const VShader** shaders, size_t count)
    : VPipeline(dev, tp, st, shaders, count, VPipelineCalls::of(dev)) {}

VPipeline::VPipeline(VDevice& dev, Topology tp, const RenderState& st, const VShader** shaders, size_t count,
                     VPipelineCalls c)
    : device(dev), tp(tp), st(st), calls(std::move(c)) {
  // Has to come first: lays and modules have MaxStages slots and are indexed up to count below.
  if (count > MaxStages) throw std::system_error(GraphicsErrc::InvalidShaderModule);
  const std::vector<ShaderReflection::Binding>* lays[MaxStages] = {};
  for (size_t i = 0; i < count; ++i) {
    // A null shader leaves its slot empty in both arrays. The shared pointers keep the other
    // shaders alive, since instance builds pipelines from them long after construction.
    if (shaders[i] == nullptr) continue;
    // A stage the device cannot run never reaches the driver.
    if (!VShader::stageSupported(dev.props, shaders[i]->stage))
      throw std::system_error(GraphicsErrc::InvalidShaderModule);
    lays[i]    = &shaders[i]->lay;
    modules[i] = DSharedPtr<const VShader*>(shaders[i]);
  }
  ShaderReflection::setupLayout(pb, layout, sync, lays, count);

  if (const VShader* vs = findShader(ShaderReflection::Vertex); vs != nullptr && !vs->vert.decl.empty()) {
    declSize = vs->vert.decl.size();
    decl.reset(new Decl::ComponentType[declSize]);
    std::memcpy(decl.get(), vs->vert.decl.data(), declSize * sizeof(Decl::ComponentType));
  }
  const Shader* all[MaxStages] = {};
  for (size_t i = 0; i < MaxStages; ++i) all[i] = modules[i].get();
  wgSize         = workGroupSizeOf(all, MaxStages);
  pipelineLayout = calls.layout(pb, layout);
}

VPipeline::~VPipeline() {
  cleanup();
}

// Emptying the list right after the loop keeps a handle from being destroyed twice. Vulkan
// requires that no submitted work still uses these pipelines.
void VPipeline::cleanup() {
  for (auto& i : instDr) calls.destroy(i.val);
  instDr.clear();
}

const VShader* VPipeline::findShader(ShaderReflection::Stage stage) const {
  for (auto& m : modules)
    if (m && m->stage == stage) return m.get();
  return nullptr;
}

// The outer loop runs over the wanted stages, so a task shader wins over a mesh shader wherever
// they stand: for {mesh, task} the task size is returned. With neither, the result is a default
// IVec3.
IVec3 VPipeline::workGroupSizeOf(const Shader* const* shaders, size_t count) {
  for (auto want : {ShaderReflection::Task, ShaderReflection::Mesh})
    for (size_t i = 0; i < count; ++i)
      if (shaders[i] != nullptr && shaders[i]->stage == want) return shaders[i]->comp.wgSize;
  return IVec3();
}

// Colour formats are read from inst.colorFrm, as instance clears the pointer in the stored copy.
// The counts are compared first, so the byte compare covers the same number of entries on both
// sides, and with no colours the format pointer is not touched.
bool VPipeline::sameKey(const InstDr& inst, const VkPipelineRenderingCreateInfoKHR& info,
                        VkPipelineLayout pLay, size_t stride) {
  if (inst.stride != stride || inst.pLay != pLay || inst.lay.viewMask != info.viewMask ||
      inst.lay.colorAttachmentCount != info.colorAttachmentCount ||
      inst.lay.depthAttachmentFormat != info.depthAttachmentFormat ||
      inst.lay.stencilAttachmentFormat != info.stencilAttachmentFormat)
    return false;
  return info.colorAttachmentCount == 0 || std::memcmp(inst.colorFrm, info.pColorAttachmentFormats,
                                                       info.colorAttachmentCount * sizeof(VkFormat)) == 0;
}

// The render pass is not part of the key: Vulkan accepts a pipeline in any render pass compatible
// with the one it was made for, and load and store operations do not affect that.
VkPipeline VPipeline::instance(const VkPipelineRenderingCreateInfoKHR& info, VkRenderPass rp,
                               VkPipelineLayout pLay, size_t stride) {
  // Held over the search and the build, so a second thread asking for the same key waits and then
  // finds the finished pipeline.
  std::lock_guard<SpinLock> guard(syncInst);
  for (auto& i : instDr)
    if (sameKey(i, info, pLay, stride)) return i.val;
  // No stored entry exceeds the limit, so an oversized request misses above and stops here, before
  // its formats would be copied into the fixed array.
  if (info.colorAttachmentCount > MaxFramebufferAttachments)
    throw std::length_error("more colour attachments than a pipeline instance takes");

  const VkPipeline val =
      initGraphicsPipeline(device, pLay, rp, &info, st, decl.get(), declSize, stride, tp, modules);
  // Until push_back succeeds nothing owns the new handle; if the list cannot grow, it is destroyed
  // before the error goes on.
  try {
    InstDr inst;
    inst.val                         = val;
    inst.pLay                        = pLay;
    inst.stride                      = stride;
    inst.lay                         = info;
    // Both pointers lead to the caller's memory, which may be gone by the next lookup, so the
    // entry stores null and its own copy of the formats.
    inst.lay.pNext                   = nullptr;
    inst.lay.pColorAttachmentFormats = nullptr;
    if (info.colorAttachmentCount > 0)
      std::memcpy(inst.colorFrm, info.pColorAttachmentFormats, info.colorAttachmentCount * sizeof(VkFormat));
    instDr.push_back(inst);
  } catch (...) {
    calls.destroy(val);
    throw;
  }
  return val;
}

VkPipeline VPipeline::initGraphicsPipeline(VDevice&, VkPipelineLayout pLay, VkRenderPass rp,
                                           const VkPipelineRenderingCreateInfoKHR* info,
                                           const RenderState& st, const Decl::ComponentType* decl,
                                           size_t declSize, size_t stride, Topology tp,
                                           const DSharedPtr<const VShader*>* modules) {
  // Packs the filled slots together, since Vulkan wants a dense stage array: modules in slots 0
  // and 2 become stages 0 and 1.
  StageModule stages[MaxStages];
  size_t count = 0;
  for (size_t i = 0; i < MaxStages; ++i)
    if (modules[i]) stages[count++] = StageModule{modules[i]->stage, modules[i]->impl};

  Description d;
  describe(d, pLay, rp, info, st, decl, declSize, stride, tp, stages, count);
  VkPipeline val = VK_NULL_HANDLE;
  // Whatever the driver's reason, a failure reaches the caller as InvalidShaderModule, and
  // instance then stores nothing.
  if (calls.createGraphics(d.info, val) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::InvalidShaderModule);
  return val;
}

// Indexed by the component type itself, so the table has to keep the enum's order: the empty type,
// then one to four floats, signed ints and unsigned ints.
VkFormat VPipeline::attributeFormat(Decl::ComponentType t) {
  static const VkFormat formats[Decl::count] = {
      VK_FORMAT_UNDEFINED,         VK_FORMAT_R32_SFLOAT,          VK_FORMAT_R32G32_SFLOAT,
      VK_FORMAT_R32G32B32_SFLOAT,  VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32_SINT,
      VK_FORMAT_R32G32_SINT,       VK_FORMAT_R32G32B32_SINT,      VK_FORMAT_R32G32B32A32_SINT,
      VK_FORMAT_R32_UINT,          VK_FORMAT_R32G32_UINT,         VK_FORMAT_R32G32B32_UINT,
      VK_FORMAT_R32G32B32A32_UINT,
  };
  return t < Decl::count ? formats[t] : VK_FORMAT_UNDEFINED;
}

// Widths repeat in runs of four, so the remainder gives the component count: type 3 gives 4 * (2 %
// 4 + 1) = 12 bytes, and type 5, a single signed int, gives 4 * (4 % 4 + 1) = 4. The early return
// keeps t - 1 from wrapping at zero.
uint32_t VPipeline::attributeSize(Decl::ComponentType t) {
  if (t == Decl::float0 || t >= Decl::count) return 0;
  return 4 * ((uint32_t(t) - 1) % 4 + 1);
}

// Attributes are appended and many pointers lead back into d, so d has to be a fresh object and
// must stay in place until the driver has read d.info.
void VPipeline::describe(Description& d, VkPipelineLayout pLay, VkRenderPass rp,
                         const VkPipelineRenderingCreateInfoKHR* info, const RenderState& st,
                         const Decl::ComponentType* decl, size_t declSize, size_t stride, Topology tp,
                         const StageModule* stages, size_t count) {
  bool tessellation = false, vertex = false;
  uint32_t stageCount = 0;
  for (size_t i = 0; i < count && i < MaxStages; ++i) {
    auto& s  = d.stages[stageCount++];
    s        = vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
    // The cast passes the value through unchanged, so the shader stage enum has to use Vulkan's
    // stage bits.
    s.stage  = VkShaderStageFlagBits(stages[i].stage);
    s.module = stages[i].module;
    s.pName  = "main";
    tessellation |=
        stages[i].stage == ShaderReflection::Control || stages[i].stage == ShaderReflection::Evaluate;
    vertex |= stages[i].stage == ShaderReflection::Vertex;
  }

  d.vertexInput = vkStruct<VkPipelineVertexInputStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  // Without a vertex stage, as in a mesh pipeline, the binding and attribute counts stay zero.
  if (declSize > 0 && vertex) {
    d.vertexBinding.binding   = 0;
    d.vertexBinding.stride    = uint32_t(stride);
    d.vertexBinding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    uint32_t offset           = 0;
    for (size_t j = 0; j < declSize; ++j) {
      // A location without input has no attribute: an undefined format is no vertex format.
      if (decl[j] != Decl::float0) {
        VkVertexInputAttributeDescription a = {};
        a.location                          = uint32_t(j);
        a.binding                           = 0;
        a.format                            = attributeFormat(decl[j]);
        a.offset                            = offset;
        d.attributes.push_back(a);
      }
      // Attributes are packed back to back, and an empty location takes no room: three floats,
      // empty, two floats give location 0 at offset 0 and location 2 at offset 12.
      offset += attributeSize(decl[j]);
    }
    d.vertexInput.vertexBindingDescriptionCount   = 1;
    d.vertexInput.pVertexBindingDescriptions      = &d.vertexBinding;
    d.vertexInput.vertexAttributeDescriptionCount = uint32_t(d.attributes.size());
    // Taken only after the loop, because push_back may move the array.
    d.vertexInput.pVertexAttributeDescriptions    = d.attributes.data();
  }

  d.inputAssembly = vkStruct<VkPipelineInputAssemblyStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  switch (tp) {
    case Topology::Points:
      d.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
      break;
    case Topology::Lines:
      d.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
      break;
    case Topology::Triangles:
      d.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
      break;
  }
  // Tessellation works on patches, so the topology chosen above is replaced and lives on only in
  // the patch size below.
  if (tessellation && vertex) d.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
  d.inputAssembly.primitiveRestartEnable = VK_FALSE;

  d.tessellation = vkStruct<VkPipelineTessellationStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO);
  // Filled in any case, but linked into the create info only when a tessellation stage exists.
  d.tessellation.patchControlPoints = tp == Topology::Triangles ? 3 : 2;

  d.viewport =
      vkStruct<VkPipelineViewportStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  // Only the counts are given: viewport and scissor are dynamic states, so the command buffer has
  // to set both before it draws.
  d.viewport.viewportCount = 1;
  d.viewport.scissorCount  = 1;

  d.rasterizer = vkStruct<VkPipelineRasterizationStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  d.rasterizer.depthClampEnable        = VK_FALSE;
  d.rasterizer.rasterizerDiscardEnable = st.isRasterDiscardEnabled() ? VK_TRUE : VK_FALSE;
  d.rasterizer.polygonMode             = VK_POLYGON_MODE_FILL;
  d.rasterizer.cullMode                = cullMode(st.cullFaceMode());
  d.rasterizer.frontFace               = VK_FRONT_FACE_CLOCKWISE;
  d.rasterizer.depthBiasEnable         = VK_FALSE;
  d.rasterizer.lineWidth               = 1.0f;

  d.multisample = vkStruct<VkPipelineMultisampleStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  d.multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;

  // Factors One and Zero with Add or Subtract give the source itself: blending stays off.
  VkPipelineColorBlendAttachmentState att = {};
  att.blendEnable                         = st.hasBlend() ? VK_TRUE : VK_FALSE;
  att.srcColorBlendFactor                 = blendFactor(st.blendSource());
  att.dstColorBlendFactor                 = blendFactor(st.blendDest());
  att.colorBlendOp                        = blendOp(st.blendOperation());
  // Alpha uses the colour factors and operation, as the render state is asked for one set only.
  att.srcAlphaBlendFactor                 = att.srcColorBlendFactor;
  att.dstAlphaBlendFactor                 = att.dstColorBlendFactor;
  att.alphaBlendOp                        = att.colorBlendOp;
  att.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT |
                       VK_COLOR_COMPONENT_A_BIT;
  uint32_t attachments = 0;
  // Clamped to the size of the fixed arrays; a null info counts as no colours.
  const uint32_t colors =
      info == nullptr ? 0 : std::min<uint32_t>(info->colorAttachmentCount, MaxFramebufferAttachments);
  for (uint32_t i = 0; i < colors; ++i)
    if (!isDepthFormat(info->pColorAttachmentFormats[i])) d.blendAttachments[attachments++] = att;
  d.blend =
      vkStruct<VkPipelineColorBlendStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  d.blend.logicOpEnable   = VK_FALSE;
  d.blend.attachmentCount = attachments;
  d.blend.pAttachments    = attachments == 0 ? nullptr : d.blendAttachments;

  // Writes with the test Always still need the test on: depth is written only where it runs.
  d.depth = vkStruct<VkPipelineDepthStencilStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  d.depth.depthTestEnable       = (st.hasDepthTest() || st.isZWriteEnabled()) ? VK_TRUE : VK_FALSE;
  d.depth.depthWriteEnable      = st.isZWriteEnabled() ? VK_TRUE : VK_FALSE;
  d.depth.depthCompareOp        = compareOp(st.zTestMode());
  d.depth.depthBoundsTestEnable = VK_FALSE;
  d.depth.stencilTestEnable     = VK_FALSE;

  d.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
  d.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
  d.dynamic =
      vkStruct<VkPipelineDynamicStateCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  d.dynamic.dynamicStateCount = 2;
  d.dynamic.pDynamicStates    = d.dynamicStates;

  d.info            = vkStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  d.info.stageCount = stageCount;
  d.info.pStages    = d.stages;
  d.info.pVertexInputState   = &d.vertexInput;
  d.info.pInputAssemblyState = &d.inputAssembly;
  d.info.pTessellationState  = tessellation ? &d.tessellation : nullptr;
  d.info.pViewportState      = &d.viewport;
  d.info.pRasterizationState = &d.rasterizer;
  d.info.pMultisampleState   = &d.multisample;
  d.info.pDepthStencilState  = &d.depth;
  d.info.pColorBlendState    = &d.blend;
  d.info.pDynamicState       = &d.dynamic;
  d.info.layout              = pLay;
  d.info.renderPass          = rp;
  d.info.subpass             = 0;
  d.info.basePipelineIndex   = -1;
  // Without a render pass the attachment formats have to reach the driver through the pNext chain,
  // as dynamic rendering requires. They are copied into d and the caller's own pNext is cut off,
  // so d does not depend on the caller's array. With a render pass the driver takes the formats
  // from the pass, and this block is skipped.
  if (rp == VK_NULL_HANDLE && info != nullptr) {
    d.rendering       = *info;
    d.rendering.pNext = nullptr;
    for (uint32_t i = 0; i < colors; ++i) d.colorFormats[i] = info->pColorAttachmentFormats[i];
    d.rendering.colorAttachmentCount    = colors;
    d.rendering.pColorAttachmentFormats = colors == 0 ? nullptr : d.colorFormats;
    d.info.pNext                        = &d.rendering;
  }
}

}  // namespace Vantor::Detail
