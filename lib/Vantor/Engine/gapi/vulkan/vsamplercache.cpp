/*
 * Turns engine sampler descriptions into Vulkan samplers and keeps one handle per description
 * until the cache is destroyed. setDevice must run first, since it stores the device and its
 * anisotropy limits, which creation reads. A lookup answers the default description at once and
 * otherwise searches the list under the lock, creating an entry on a miss.
 */
#include "vsamplercache.h"

#include "vdescriptorcalls.h"
#include "vdevice.h"
#include "vkassert.h"
#include "vstruct.h"

#include <mutex>

namespace Vantor::Detail {

namespace {
VkFilter filter(Filter f) {
  return f == Filter::Nearest ? VK_FILTER_NEAREST : VK_FILTER_LINEAR;
}

VkSamplerAddressMode address(ClampMode m) {
  switch (m) {
    case ClampMode::ClampToBorder:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case ClampMode::ClampToEdge:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case ClampMode::MirroredRepeat:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    default:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
  }
}
}  // namespace

VSamplerCache::VSamplerCache() = default;

VSamplerCache::~VSamplerCache() {
  // Samplers are always real ones; test doubles only refuse to make them.
  for (auto& e : chunks) vkDestroySampler(device, e.sampler, nullptr);
  // Still null when setDevice never ran.
  if (smpDefault != VK_NULL_HANDLE) vkDestroySampler(device, smpDefault, nullptr);
}

void VSamplerCache::setDevice(VDevice& dev) {
  owner         = &dev;
  device        = dev.device.impl;
  anisotropy    = dev.props.anisotropy;
  maxAnisotropy = dev.props.maxAnisotropy;
  // Comes last because alloc reads the owner, handle and limits stored above.
  smpDefault    = alloc(Sampler());
}

VkSamplerCreateInfo VSamplerCache::describe(const Sampler& s, bool anisotropy, float maxAnisotropy) {
  auto info      = vkStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  info.magFilter = filter(s.magFilter);
  info.minFilter = filter(s.minFilter);
  info.mipmapMode =
      s.mipFilter == Filter::Nearest ? VK_SAMPLER_MIPMAP_MODE_NEAREST : VK_SAMPLER_MIPMAP_MODE_LINEAR;
  info.addressModeU            = address(s.uClamp);
  info.addressModeV            = address(s.vClamp);
  info.addressModeW            = address(s.wClamp);
  info.mipLodBias              = 0.0f;
  info.anisotropyEnable        = (s.anisotropic && anisotropy) ? VK_TRUE : VK_FALSE;
  // With a device limit of 16, an anisotropic description gets 16; without the device feature it
  // gets 1.
  info.maxAnisotropy           = info.anisotropyEnable ? maxAnisotropy : 1.0f;
  info.compareEnable           = VK_FALSE;
  info.compareOp               = VK_COMPARE_OP_ALWAYS;
  info.minLod                  = 0.0f;
  info.maxLod                  = 1000.0f;
  // Only ClampToBorder addressing reads this colour.
  info.borderColor             = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
  info.unnormalizedCoordinates = VK_FALSE;
  return info;
}

VkSampler VSamplerCache::alloc(const Sampler& s) {
  const VkSamplerCreateInfo info = describe(s, anisotropy, maxAnisotropy);
  VkSampler ret                  = VK_NULL_HANDLE;
  vkAssert(owner->descriptorCalls->createSampler(device, info, ret));
  return ret;
}

VkSampler VSamplerCache::get(const Sampler& s) {
  if (s == Sampler()) return smpDefault;
  // Held through creation, so two threads missing on the same description cannot both make a
  // sampler.
  std::lock_guard<SpinLock> guard(sync);
  for (auto& e : chunks)
    if (e.smp == s) return e.sampler;
  // The entry is added before the sampler exists: if growing the list throws, there is no handle
  // to leak.
  chunks.push_back(Entry{s, VK_NULL_HANDLE});
  try {
    chunks.back().sampler = alloc(s);
  } catch (...) {
    // A sampler that could not be made must not be handed out as null next time either.
    chunks.pop_back();
    throw;
  }
  return chunks.back().sampler;
}

}  // namespace Vantor::Detail
