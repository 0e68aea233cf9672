/*
 * Builds a compute pipeline from one shader and, for bindless layouts, derivatives on demand. The
 * constructor reflects the shader's bindings into a layout and creates the base pipeline, which
 * instance later returns as it is or uses as the parent of a derivative cached per pipeline
 * layout. describe fills the creation info for both cases.
 */
#include "vcomppipeline.h"

#include "vdevice.h"
#include "vstruct.h"

#include <Vantor/exceptions/errors.h>

#include <mutex>
#include <system_error>

namespace Vantor::Detail {

VCompPipeline::VCompPipeline(VDevice& dev, const VShader& sh)
    : VCompPipeline(dev, sh, VPipelineCalls::of(dev)) {}

VCompPipeline::VCompPipeline(VDevice& dev, const VShader& sh, VPipelineCalls c)
    : device(dev), wgSize(sh.comp.wgSize), shader(&sh), calls(std::move(c)) {
  if (sh.stage != ShaderReflection::Compute) throw std::system_error(GraphicsErrc::InvalidShaderModule);
  const std::vector<ShaderReflection::Binding>* lays[] = {&sh.lay};
  ShaderReflection::setupLayout(pb, layout, sync, lays, 1);
  pipelineLayout = calls.layout(pb, layout);

  const auto info = describe(sh, pipelineLayout, layout.isUpdateAfterBind(), VK_NULL_HANDLE);
  if (calls.createCompute(info, impl) != VK_SUCCESS) {
    impl = VK_NULL_HANDLE;
    throw std::system_error(GraphicsErrc::InvalidShaderModule);
  }
  calls.name(impl, sh.dbgShortName());
}

VCompPipeline::~VCompPipeline() {
  for (auto& i : inst) calls.destroy(i.val);
  if (impl != VK_NULL_HANDLE) calls.destroy(impl);
}

VkComputePipelineCreateInfo VCompPipeline::describe(const VShader& sh, VkPipelineLayout pLay,
                                                    bool updateAfterBind, VkPipeline base) {
  auto info  = vkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
  info.stage = vkStruct<VkPipelineShaderStageCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO);
  info.stage.stage       = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module      = sh.impl;
  info.stage.pName       = "main";
  info.layout            = pLay;
  // Vulkan takes a parent by handle or by index, not both; -1 leaves the index unused.
  info.basePipelineIndex = -1;
  if (base != VK_NULL_HANDLE) {
    info.flags              = VK_PIPELINE_CREATE_DERIVATIVE_BIT;
    info.basePipelineHandle = base;
  } else if (updateAfterBind) {
    // A derivative can only name a parent created with this flag, so the base gets it when
    // instance may derive from it.
    info.flags = VK_PIPELINE_CREATE_ALLOW_DERIVATIVES_BIT;
  }
  return info;
}

VkPipeline VCompPipeline::instance(VkPipelineLayout pLay) {
  if (!layout.isUpdateAfterBind()) return impl;
  // The lock is held through creation, so two threads asking for the same layout cannot both build
  // it.
  std::lock_guard<SpinLock> guard(syncInst);
  for (auto& i : inst)
    if (i.dLay == pLay) return i.val;
  // Room is made first, so push_back cannot throw and lose the new pipeline.
  inst.reserve(inst.size() + 1);
  VkPipeline val = VK_NULL_HANDLE;
  if (calls.createCompute(describe(*shader, pLay, true, impl), val) != VK_SUCCESS)
    throw std::system_error(GraphicsErrc::InvalidShaderModule);
  inst.push_back(Inst{val, pLay});
  return val;
}

}  // namespace Vantor::Detail
