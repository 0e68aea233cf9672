#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/gapi/vulkan/vbindlesscache.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <vector>

namespace Vantor::Detail {

class VDevice;
class VTexture;

// Per command buffer: a fresh descriptor set for every draw whose bindings changed, written whole,
// from pools that go back to the device when the command buffer is reset.
class VANTOR_API VPushDescriptor final {
 public:
  struct Pool {
    VkDescriptorPool impl = VK_NULL_HANDLE;
  };

  explicit VPushDescriptor(VDevice& dev);
  VPushDescriptor(const VPushDescriptor&)            = delete;
  VPushDescriptor& operator=(const VPushDescriptor&) = delete;
  ~VPushDescriptor();

  VkDescriptorSet push(const ShaderReflection::PushBlock& pb, const ShaderReflection::LayoutDesc& layout,
                       const Bindings& binds);
  VkDescriptorSet allocSet(VkDescriptorSetLayout lay);
  VkDescriptorSet allocSet(const ShaderReflection::LayoutDesc& layout);
  // Gives every pool back to the device; the sets written from them are gone.
  void reset();

  // One write of one resource for array element 0; a class without descriptors leaves the count 0.
  static void write(VDevice& dev, VkWriteDescriptorSet& wx, VBindlessCache::WriteInfo& info,
                    uint32_t dstBinding, ShaderReflection::Class cls, AbstractGraphicsApi::NoCopy* data,
                    uint32_t offset, const ComponentMapping& map, const Sampler& smp);

  // The image layout a shader reads this texture in.
  static VkImageLayout imageLayout(VkFormat format, bool storageImage);
  // The sampler description a texture is read with: filtering is forced to nearest (and
  // anisotropy off) for formats that cannot be filtered linearly.
  static Sampler samplerFor(const Sampler& smp, bool filterable);

  std::vector<Pool> pool;

 private:
  VDevice& dev;
};

}  // namespace Vantor::Detail
