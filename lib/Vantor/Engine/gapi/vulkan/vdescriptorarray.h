#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

namespace Vantor::Detail {

class VDevice;

// The backend of a descriptor array: a set of its own, in a pool of its own, holding the elements at
// binding 0, from which draws copy. Immutable once made.
class VANTOR_API VDescriptorArray : public AbstractGraphicsApi::DescArray {
 public:
  // Combined image samplers, all with `smp`.
  VDescriptorArray(VDevice& dev, AbstractGraphicsApi::Texture** tex, size_t cnt, uint32_t mipLevel,
                   const Sampler& smp);
  // Sampled images.
  VDescriptorArray(VDevice& dev, AbstractGraphicsApi::Texture** tex, size_t cnt, uint32_t mipLevel);
  // Storage buffers.
  VDescriptorArray(VDevice& dev, AbstractGraphicsApi::Buffer** buf, size_t cnt);
  ~VDescriptorArray() override;

  size_t size() const { return cnt; }
  VkDescriptorSet set() const { return dset; }

  NonUniqResId nonUniqId = I_None;

 private:
  void alloc(VkDescriptorSetLayout lay, VDevice& dev, ShaderReflection::Class cls, size_t count);
  void populate(VDevice& dev, AbstractGraphicsApi::Texture** tex, size_t count, uint32_t mipLevel,
                const Sampler* smp);
  void populate(VDevice& dev, AbstractGraphicsApi::Buffer** buf, size_t count);
  void release();

  VDevice& dev;
  size_t cnt            = 0;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet dset  = VK_NULL_HANDLE;
};

}  // namespace Vantor::Detail
