#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/shaderreflection.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <mutex>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// Descriptor sets of pipelines with array bindings, built once per pipeline layout and binding
// table (arrays copied from their descriptor arrays, the rest written) and kept until a resource
// in them dies.
class VANTOR_API VBindlessCache final {
 public:
  // One descriptor record of a write; it must outlive the update call.
  union WriteInfo {
    VkDescriptorImageInfo image;
    VkDescriptorBufferInfo buffer;
    VkWriteDescriptorSetAccelerationStructureKHR tlas;
  };

  struct Inst {
    VkDescriptorSet set        = VK_NULL_HANDLE;
    VkDescriptorSetLayout dLay = VK_NULL_HANDLE;
    VkPipelineLayout pLay      = VK_NULL_HANDLE;
  };

  explicit VBindlessCache(VDevice& dev);
  VBindlessCache(const VBindlessCache&)            = delete;
  VBindlessCache& operator=(const VBindlessCache&) = delete;
  ~VBindlessCache();

  Inst inst(const ShaderReflection::PushBlock& pb, const ShaderReflection::LayoutDesc& layout,
            const Bindings& bindings);
  void notifyDestroy(const AbstractGraphicsApi::NoCopy* res);

  VkDescriptorPool allocPool(const ShaderReflection::LayoutDesc& desc);
  static void addPoolSize(VkDescriptorPoolSize* sizes, size_t& count, uint32_t n, VkDescriptorType type);
  // Null when the driver refuses.
  VkDescriptorSet allocDescSet(VkDescriptorPool pool, VkDescriptorSetLayout lay);
  void initDescriptorSet(VkDescriptorSet set, const Bindings& bindings,
                         const ShaderReflection::LayoutDesc& desc);

  // The layout a set is made with: every unbounded array takes the size of the array bound there.
  // A slot whose array is missing, or too large for its binding, is refused.
  static ShaderReflection::LayoutDesc layoutFor(const ShaderReflection::LayoutDesc& layout,
                                                const Bindings& bindings);
  // The pool of one set of this layout: one entry per descriptor type.
  static size_t poolSizes(const ShaderReflection::LayoutDesc& desc, VkDescriptorPoolSize out[MaxBindings]);
  // Whether a cached set serves this layout and binding table. Swizzles count: they pick the views.
  static bool matches(VkDescriptorSetLayout cachedLay, const Bindings& cached, VkDescriptorSetLayout lay,
                      const Bindings& bindings);

  size_t size();

 private:
  struct DSet {
    VkDescriptorSetLayout dLay = VK_NULL_HANDLE;
    Bindings bindings;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set   = VK_NULL_HANDLE;
  };

  VDevice& dev;
  std::mutex syncDesc;
  std::vector<DSet> descriptors;
};

}  // namespace Vantor::Detail
