#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <vulkan/vulkan.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Vantor::Detail {

class VDevice;

// Lets every pass be recorded as dynamic rendering on devices without it: the pair that describes
// a pass becomes a cached render pass and a cached framebuffer. Under dynamic rendering it stays
// empty.
class VANTOR_API VFramebufferMap final {
 public:
  static constexpr uint32_t MaxAttachments = MaxFramebufferAttachments;

  // The render-pass key: colours first, in pass order, then the depth attachment. Entries past
  // `numAttachments` stay zero.
  struct RenderPassDesc {
    VkFormat attachmentFormats[MaxAttachments]  = {};
    VkAttachmentLoadOp loadOp[MaxAttachments]   = {};
    VkAttachmentStoreOp storeOp[MaxAttachments] = {};
    uint32_t numAttachments                     = 0;

    bool operator==(const RenderPassDesc& other) const;
  };

  struct RenderPass {
    VkRenderPass pass = VK_NULL_HANDLE;
    RenderPassDesc desc;

    bool isSame(const RenderPassDesc& d) const { return desc == d; }
  };

  struct Fbo {
    VkFramebuffer fbo = VK_NULL_HANDLE;
    std::shared_ptr<RenderPass> pass;
    VkImageView view[MaxAttachments] = {};
    uint8_t descSize                 = 0;

    bool isSame(const VkImageView* views, uint8_t count, const RenderPassDesc& d) const;
    bool hasImg(VkImageView v) const;
  };

  // What vkCreateRenderPass receives for a pass, with the pointers between its parts set. It points
  // into itself, so it is neither copied nor moved.
  struct RenderPassInfo {
    VkAttachmentDescription attachments[MaxAttachments] = {};
    VkAttachmentReference colour[MaxAttachments]        = {};
    VkAttachmentReference depth                         = {};
    VkSubpassDescription subpass                        = {};
    VkRenderPassCreateInfo info                         = {};

    RenderPassInfo()                                 = default;
    RenderPassInfo(const RenderPassInfo&)            = delete;
    RenderPassInfo& operator=(const RenderPassInfo&) = delete;
  };

  // Test hook: each count makes that many next render-pass or framebuffer creations fail as if the
  // device ran out of memory.
  struct Faults {
    std::atomic<uint32_t> renderPassFailures{0};
    std::atomic<uint32_t> framebufferFailures{0};
  };

  explicit VFramebufferMap(VDevice& dev);
  VFramebufferMap(const VFramebufferMap&)            = delete;
  VFramebufferMap& operator=(const VFramebufferMap&) = delete;
  ~VFramebufferMap();

  std::shared_ptr<Fbo> find(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt);
  std::shared_ptr<RenderPass> findRenderpass(const VkRenderingInfo* info,
                                             const VkPipelineRenderingCreateInfo* fmt);
  // Forgets (and destroys) every framebuffer that uses `view`; the image is already retired.
  void notifyDestroy(VkImageView view);

  // The key of a pass; throws std::out_of_range for more attachments than a pass may have.
  static RenderPassDesc describe(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt);
  // The attachment views of a pass in attachment order; returns their count.
  static uint8_t collectViews(const VkRenderingInfo* info, VkImageView (&views)[MaxAttachments]);
  static void renderPassInfo(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt,
                             RenderPassInfo& out);

  // For inspection by tests.
  size_t framebufferCount();
  size_t renderPassCount();
  Faults faults;

 private:
  VkRenderPass mkRenderPass(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt);
  VkFramebuffer mkFramebuffer(const VkImageView* views, uint8_t count, VkExtent2D extent,
                              VkRenderPass renderPass);
  Fbo mkFbo(const VkRenderingInfo* info, const VkPipelineRenderingCreateInfo* fmt, const VkImageView* views,
            uint8_t count);

  VDevice& dev;
  std::mutex syncFbo;
  std::vector<std::shared_ptr<Fbo>> val;
  std::mutex syncRp;
  std::vector<std::shared_ptr<RenderPass>> rp;
};

}  // namespace Vantor::Detail
