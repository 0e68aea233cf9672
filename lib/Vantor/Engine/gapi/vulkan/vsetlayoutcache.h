#pragma once

#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// Device-wide descriptor-set layouts, one per distinct resource layout. Buffer sizes take no part
// in the key: they never change a set layout.
class VANTOR_API VSetLayoutCache final {
 public:
  // What a set layout is made of; the flags are filled only for update-after-bind layouts.
  struct Description {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    std::vector<VkDescriptorBindingFlags> flags;
    bool updateAfterBind = false;
  };

  explicit VSetLayoutCache(VDevice& dev);
  VSetLayoutCache(const VSetLayoutCache&)            = delete;
  VSetLayoutCache& operator=(const VSetLayoutCache&) = delete;
  ~VSetLayoutCache();

  VkDescriptorSetLayout findLayout(const ShaderReflection::LayoutDesc& desc);

  static bool sameKey(const ShaderReflection::LayoutDesc& a, const ShaderReflection::LayoutDesc& b);
  static Description describe(const ShaderReflection::LayoutDesc& desc);

 private:
  struct Layout {
    ShaderReflection::LayoutDesc desc;
    VkDescriptorSetLayout lay = VK_NULL_HANDLE;
  };

  VkDescriptorSetLayout create(const ShaderReflection::LayoutDesc& desc);

  VDevice& dev;
  std::mutex syncLay;
  std::vector<Layout> layouts;
};

}  // namespace Vantor::Detail
