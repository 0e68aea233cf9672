#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/gapi/vulkan/vpipelinecalls.h>
#include <Vantor/gapi/vulkan/vshader.h>
#include <Vantor/graphics/renderstate.h>
#include <Vantor/system/spinlock.h>
#include <Vantor/utility/dptr.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// A graphics pipeline: its shaders and fixed state. The Vulkan pipelines it stands for are built on
// first use, one per attachment formats, pipeline layout and vertex stride.
class VANTOR_API VPipeline : public AbstractGraphicsApi::Pipeline {
 public:
  static constexpr size_t MaxStages = 5;

  struct Inst {
    VkPipeline val        = VK_NULL_HANDLE;
    VkPipelineLayout pLay = VK_NULL_HANDLE;
    size_t stride         = 0;
  };
  // An instance for dynamic rendering, also used against the passes of the render-pass emulation:
  // every pass of the same formats accepts it.
  struct InstDr : Inst {
    VkPipelineRenderingCreateInfoKHR lay         = {};
    VkFormat colorFrm[MaxFramebufferAttachments] = {};
  };

  // One shader stage as the description takes it.
  struct StageModule {
    ShaderReflection::Stage stage = ShaderReflection::None;
    VkShaderModule module         = VK_NULL_HANDLE;
  };

  // Everything vkCreateGraphicsPipelines reads, pointing into itself: filled in place, never copied.
  struct Description {
    Description()                              = default;
    Description(const Description&)            = delete;
    Description& operator=(const Description&) = delete;

    VkPipelineShaderStageCreateInfo stages[MaxStages] = {};
    VkVertexInputBindingDescription vertexBinding     = {};
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineVertexInputStateCreateInfo vertexInput                                = {};
    VkPipelineInputAssemblyStateCreateInfo inputAssembly                            = {};
    VkPipelineTessellationStateCreateInfo tessellation                              = {};
    VkPipelineViewportStateCreateInfo viewport                                      = {};
    VkPipelineRasterizationStateCreateInfo rasterizer                               = {};
    VkPipelineMultisampleStateCreateInfo multisample                                = {};
    VkPipelineColorBlendAttachmentState blendAttachments[MaxFramebufferAttachments] = {};
    VkPipelineColorBlendStateCreateInfo blend                                       = {};
    VkPipelineDepthStencilStateCreateInfo depth                                     = {};
    VkDynamicState dynamicStates[2]                                                 = {};
    VkPipelineDynamicStateCreateInfo dynamic                                        = {};
    VkPipelineRenderingCreateInfoKHR rendering                                      = {};
    VkFormat colorFormats[MaxFramebufferAttachments]                                = {};
    VkGraphicsPipelineCreateInfo info                                               = {};
  };

  VPipeline(VDevice& device, Topology tp, const RenderState& st, const VShader** shaders, size_t count);
  // The same with the driver calls given, for tests.
  VPipeline(VDevice& device, Topology tp, const RenderState& st, const VShader** shaders, size_t count,
            VPipelineCalls calls);
  ~VPipeline() override;

  // The Vulkan pipeline for these attachment formats, layout and vertex stride, built on the first
  // request. `rp` is the pass to build against when dynamic rendering is emulated, else null; it
  // takes no part in the key.
  VkPipeline instance(const VkPipelineRenderingCreateInfoKHR& info, VkRenderPass rp, VkPipelineLayout pLay,
                      size_t stride);

  IVec3 workGroupSize() const override { return wgSize; }
  size_t sizeofBuffer(size_t id, size_t arraylen) const override { return layout.sizeofBuffer(id, arraylen); }

  // The first slot whose shader has this stage, or null.
  const VShader* findShader(ShaderReflection::Stage stage) const;
  // Destroys every instance.
  void cleanup();

  VkPipeline initGraphicsPipeline(VDevice& device, VkPipelineLayout pLay, VkRenderPass rp,
                                  const VkPipelineRenderingCreateInfoKHR* info, const RenderState& st,
                                  const Decl::ComponentType* decl, size_t declSize, size_t stride,
                                  Topology tp, const DSharedPtr<const VShader*>* modules);

  // The rules of a pipeline's description, without a device.
  static void describe(Description& out, VkPipelineLayout pLay, VkRenderPass rp,
                       const VkPipelineRenderingCreateInfoKHR* info, const RenderState& st,
                       const Decl::ComponentType* decl, size_t declSize, size_t stride, Topology tp,
                       const StageModule* stages, size_t count);
  // The vertex format of one component type and its size in bytes.
  static VkFormat attributeFormat(Decl::ComponentType t);
  static uint32_t attributeSize(Decl::ComponentType t);
  // Whether an instance was built for these formats, layout and stride.
  static bool sameKey(const InstDr& inst, const VkPipelineRenderingCreateInfoKHR& info, VkPipelineLayout pLay,
                      size_t stride);
  // The work-group size of a pipeline's stages: the task stage's, else the mesh stage's, else 0.
  static IVec3 workGroupSizeOf(const Shader* const* shaders, size_t count);

  ShaderReflection::PushBlock pb;
  ShaderReflection::LayoutDesc layout;
  ShaderReflection::SyncDesc sync;
  VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
  VDevice& device;
  Topology tp = Topology::Triangles;
  RenderState st;
  size_t declSize = 0;
  std::unique_ptr<Decl::ComponentType[]> decl;
  DSharedPtr<const VShader*> modules[MaxStages];
  IVec3 wgSize;
  VPipelineCalls calls;
  SpinLock syncInst;
  std::vector<InstDr> instDr;
};

}  // namespace Vantor::Detail
