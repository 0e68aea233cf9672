#pragma once

#include <Vantor/gapi/vulkan/vallocator.h>
#include <Vantor/system/spinlock.h>

#include <vector>

namespace Vantor::Detail {

// The Vulkan image behind every texture, attachment and storage image, with its default view.
class VANTOR_API VTexture : public AbstractGraphicsApi::Texture {
 public:
  struct View {
    ComponentMapping m;
    uint32_t mip  = 0;
    bool is3D     = false;
    VkImageView v = VK_NULL_HANDLE;
  };

  VTexture() = default;
  VTexture(VTexture&& other) noexcept;
  VTexture& operator=(VTexture&& other) noexcept;
  ~VTexture() override;

  uint32_t mipCount() const override { return mipCnt; }
  NonUniqResId syncId() const override { return nonUniqId; }

  void createViews(VkDevice device);
  void destroyViews(VkDevice device);
  void createView(VkImageView& out, VkDevice device, VkFormat format, const ComponentMapping* cmap,
                  uint32_t mip, bool is3D);
  VkImageView view(const ComponentMapping& m, uint32_t mip, bool is3D);
  VkImageView fboView(uint32_t mip) { return view(ComponentMapping(), mip, false); }

  VkImage impl                = VK_NULL_HANDLE;
  VkImageView imgView         = VK_NULL_HANDLE;
  VkFormat format             = VK_FORMAT_UNDEFINED;
  NonUniqResId nonUniqId      = I_None;
  uint32_t mipCnt             = 1;
  VAllocator* alloc           = nullptr;
  VAllocator::Allocation page = {};
  bool isStorageImage         = false;
  bool is3D                   = false;
  bool isFilterable           = false;

  SpinLock syncViews;
  std::vector<View> extViews;
};

// Every texture that can be a render target. Without dynamic rendering its views live on in the
// framebuffers made for them, so it tells the framebuffer cache when it goes.
class VANTOR_API VTextureWithFbo : public VTexture {
 public:
  explicit VTextureWithFbo(VTexture&& base) : VTexture(std::move(base)) {}
  ~VTextureWithFbo() override;
};

}  // namespace Vantor::Detail
