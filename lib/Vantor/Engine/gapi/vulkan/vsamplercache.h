#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/system/spinlock.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <vector>

namespace Vantor::Detail {

class VDevice;

// Device-wide samplers, one per distinct description. The default sampler, by far the most used,
// is answered without the lock.
class VANTOR_API VSamplerCache final {
 public:
  VSamplerCache();
  VSamplerCache(const VSamplerCache&)            = delete;
  VSamplerCache& operator=(const VSamplerCache&) = delete;
  ~VSamplerCache();

  void setDevice(VDevice& dev);
  VkSampler get(const Sampler& s);
  // Creates a sampler the cache does not keep.
  VkSampler alloc(const Sampler& s);

  // What a sampler of this description is made with on a device with these anisotropy limits.
  static VkSamplerCreateInfo describe(const Sampler& s, bool anisotropy, float maxAnisotropy);

  size_t size() const { return chunks.size(); }

 private:
  struct Entry {
    Sampler smp;
    VkSampler sampler = VK_NULL_HANDLE;
  };

  SpinLock sync;
  std::vector<Entry> chunks;
  VDevice* owner       = nullptr;
  VkDevice device      = VK_NULL_HANDLE;
  VkSampler smpDefault = VK_NULL_HANDLE;
  bool anisotropy      = false;
  float maxAnisotropy  = 1.0f;
};

}  // namespace Vantor::Detail
