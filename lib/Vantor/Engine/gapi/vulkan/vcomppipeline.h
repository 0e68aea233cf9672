#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/gapi/vulkan/vpipelinecalls.h>
#include <Vantor/gapi/vulkan/vshader.h>
#include <Vantor/system/spinlock.h>
#include <Vantor/utility/dptr.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <vector>

namespace Vantor::Detail {

class VDevice;

// A compute pipeline, built when it is made. Layouts with resource arrays (bindless sets) get
// derivatives of it, one per pipeline layout.
class VANTOR_API VCompPipeline : public AbstractGraphicsApi::CompPipeline {
 public:
  struct Inst {
    VkPipeline val        = VK_NULL_HANDLE;
    VkPipelineLayout dLay = VK_NULL_HANDLE;
  };

  VCompPipeline(VDevice& device, const VShader& shader);
  // The same with the driver calls given, for tests.
  VCompPipeline(VDevice& device, const VShader& shader, VPipelineCalls calls);
  ~VCompPipeline() override;

  // `impl` for a layout without arrays, whatever `pLay` is; else the derivative for `pLay`.
  VkPipeline instance(VkPipelineLayout pLay);

  IVec3 workGroupSize() const override { return wgSize; }
  size_t sizeofBuffer(size_t id, size_t arraylen) const override { return layout.sizeofBuffer(id, arraylen); }

  // The description of the base pipeline (`base` null) or of a derivative of `base`.
  static VkComputePipelineCreateInfo describe(const VShader& shader, VkPipelineLayout pLay,
                                              bool updateAfterBind, VkPipeline base);

  ShaderReflection::PushBlock pb;
  ShaderReflection::LayoutDesc layout;
  ShaderReflection::SyncDesc sync;
  VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
  VkPipeline impl                 = VK_NULL_HANDLE;
  VDevice& device;
  IVec3 wgSize;
  DSharedPtr<const VShader*> shader;
  VPipelineCalls calls;
  SpinLock syncInst;
  std::vector<Inst> inst;
};

}  // namespace Vantor::Detail
