/*
 * Checks how attachments described for dynamic rendering become a classic render pass, a list of
 * views and a lookup key. The tests work on plain structures and fake handles, so no device is
 * needed. RenderingPass supplies the pair of inputs, info() and formats(), which renderPassInfo()
 * turns into Vulkan structures and describe() turns into a comparable key, while collectViews()
 * gathers the views in the same attachment order. The last test hands over raw Vulkan structures
 * instead, to go past the number of attachments a pass can hold.
 */
#include <Vantor/gapi/vulkan/vframebuffermap.h>
#include <vantor_kit/renderingpass.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Vantor::Detail;
using vantor_kit::RenderingPass;
using Map = VFramebufferMap;

namespace {

// Stand-ins for view handles: the description never looks at them.
VkImageView fakeView(uint64_t n) {
  // Where Vulkan handles are pointers this turns the integer into one, and where they are 64-bit
  // integers it is an identity cast. The result must not be dereferenced or passed to a real
  // Vulkan call.
  return reinterpret_cast<VkImageView>(n);
}

constexpr VkImageLayout kColour = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
constexpr VkImageLayout kDepth  = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

// A load needs the old contents, so the initial layout must be the one the image is already in.
// Clear and don't-care discard the contents, which lets the pass start from UNDEFINED whatever
// layout the image had.
TEST(VFramebufferMapDescription, AttachmentsStartUndefinedUnlessLoaded) {
  struct Case {
    VkAttachmentLoadOp load;
    VkAttachmentStoreOp store;
    VkImageLayout layout;
    VkImageLayout initial;
  };
  // The last row uses GENERAL to show that the layout is taken from the attachment and is not
  // fixed to the colour-optimal one.
  const Case cases[] = {
      {VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, kColour, kColour},
      {VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE, kColour, VK_IMAGE_LAYOUT_UNDEFINED},
      {VK_ATTACHMENT_LOAD_OP_DONT_CARE, VK_ATTACHMENT_STORE_OP_DONT_CARE, kColour, VK_IMAGE_LAYOUT_UNDEFINED},
      {VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_GENERAL,
       VK_IMAGE_LAYOUT_GENERAL},
  };
  for (const Case& c : cases) {
    RenderingPass pass(16, 16);
    pass.colour(fakeView(1), VK_FORMAT_R8G8B8A8_UNORM, c.load, c.store, c.layout);
    Map::RenderPassInfo ri;
    Map::renderPassInfo(pass.info(), pass.formats(), ri);
    // This stops the test before attachments[0] is read if no attachment was described.
    ASSERT_EQ(ri.info.attachmentCount, 1u);
    const VkAttachmentDescription& a = ri.attachments[0];
    EXPECT_EQ(a.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(a.samples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(a.loadOp, c.load);
    EXPECT_EQ(a.storeOp, c.store);
    // The colour format has no stencil part, so the stencil operations stay at don't-care even
    // when the colour operations are load and store.
    EXPECT_EQ(a.stencilLoadOp, VK_ATTACHMENT_LOAD_OP_DONT_CARE);
    EXPECT_EQ(a.stencilStoreOp, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    EXPECT_EQ(a.initialLayout, c.initial) << c.load;
    // The image ends in the layout it was given for rendering, so the pass makes no closing
    // transition to another layout.
    EXPECT_EQ(a.finalLayout, c.layout);
    EXPECT_EQ(ri.subpass.colorAttachmentCount, 1u);
    EXPECT_EQ(ri.subpass.pColorAttachments[0].layout, c.layout);
    EXPECT_EQ(ri.subpass.pDepthStencilAttachment, nullptr);
  }
}

// Colours take indices 0 to n-1 and depth takes index n. With 3 colours there are 4 attachments
// and depth is number 3; with none, depth is number 0.
TEST(VFramebufferMapDescription, DepthComesAfterTheColours) {
  for (uint32_t colours : {0u, 1u, 3u}) {
    RenderingPass pass(8, 8);
    for (uint32_t i = 0; i < colours; ++i)
      pass.colour(fakeView(10 + i), VK_FORMAT_B8G8R8A8_UNORM, VK_ATTACHMENT_LOAD_OP_CLEAR,
                  VK_ATTACHMENT_STORE_OP_STORE);
    pass.depth(fakeView(99), VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE);
    Map::RenderPassInfo ri;
    Map::renderPassInfo(pass.info(), pass.formats(), ri);
    EXPECT_EQ(ri.info.attachmentCount, colours + 1);
    EXPECT_EQ(ri.info.subpassCount, 1u);
    EXPECT_EQ(ri.info.dependencyCount, 0u);
    EXPECT_EQ(ri.subpass.pipelineBindPoint, VK_PIPELINE_BIND_POINT_GRAPHICS);
    EXPECT_EQ(ri.subpass.colorAttachmentCount, colours);
    // Without colours the reference pointer has to be null, and with at least one it has to be
    // set.
    EXPECT_EQ(ri.subpass.pColorAttachments == nullptr, colours == 0);
    for (uint32_t i = 0; i < colours; ++i) EXPECT_EQ(ri.subpass.pColorAttachments[i].attachment, i);
    ASSERT_NE(ri.subpass.pDepthStencilAttachment, nullptr);
    EXPECT_EQ(ri.subpass.pDepthStencilAttachment->attachment, colours);
    EXPECT_EQ(ri.subpass.pDepthStencilAttachment->layout, kDepth);
    EXPECT_EQ(ri.attachments[colours].format, VK_FORMAT_D32_SFLOAT);
    // Depth is loaded here, so it starts in its attachment layout, by the same rule as the
    // colours.
    EXPECT_EQ(ri.attachments[colours].initialLayout, kDepth);
    EXPECT_EQ(ri.subpass.inputAttachmentCount, 0u);
    EXPECT_EQ(ri.subpass.pResolveAttachments, nullptr);
    EXPECT_EQ(ri.subpass.preserveAttachmentCount, 0u);

    // The views must follow the order of the render pass attachments, since a framebuffer matches
    // them by index. For 3 colours views[0] is handle 10 and views[3] is the depth handle 99.
    VkImageView views[Map::MaxAttachments] = {};
    ASSERT_EQ(Map::collectViews(pass.info(), views), colours + 1);
    EXPECT_EQ(views[colours], fakeView(99));
    if (colours > 0) {
      EXPECT_EQ(views[0], fakeView(10));
    }
  }
}

TEST(VFramebufferMapDescription, KeysCompareOnlyTheEntriesInUse) {
  // The view, the extent and the store operation are the same for each key, so two keys can differ
  // just by load operation or format.
  auto key = [](VkAttachmentLoadOp load, VkFormat f) {
    RenderingPass pass(4, 4);
    pass.colour(fakeView(1), f, load, VK_ATTACHMENT_STORE_OP_STORE);
    return Map::describe(pass.info(), pass.formats());
  };
  const auto clear = key(VK_ATTACHMENT_LOAD_OP_CLEAR, VK_FORMAT_R8G8B8A8_UNORM);
  EXPECT_EQ(clear.numAttachments, 1u);
  EXPECT_TRUE(clear == key(VK_ATTACHMENT_LOAD_OP_CLEAR, VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_FALSE(clear == key(VK_ATTACHMENT_LOAD_OP_LOAD, VK_FORMAT_R8G8B8A8_UNORM));
  EXPECT_FALSE(clear == key(VK_ATTACHMENT_LOAD_OP_CLEAR, VK_FORMAT_R16G16B16A16_SFLOAT));
  auto other                 = clear;
  other.attachmentFormats[3] = VK_FORMAT_D16_UNORM;  // past the count: not part of the key
  EXPECT_TRUE(clear == other);
  // Raising the count brings a second entry into the comparison, and the differing counts alone
  // already make the keys unequal.
  other.numAttachments = 2;
  EXPECT_FALSE(clear == other);

  // A framebuffer matches on its views, their number and the description held by its render pass,
  // so all three are filled in before isSame() is called.
  Map::Fbo f;
  f.view[0]          = fakeView(1);
  f.descSize         = 1;
  f.pass             = std::make_shared<Map::RenderPass>();
  f.pass->desc       = clear;
  VkImageView same[] = {fakeView(1)}, other1[] = {fakeView(2)};
  EXPECT_TRUE(f.isSame(same, 1, clear));
  EXPECT_FALSE(f.isSame(other1, 1, clear));
  // The first view is equal, but a count of 0 against descSize 1 must not pass as a match on an
  // empty prefix.
  EXPECT_FALSE(f.isSame(same, 0, clear));
  EXPECT_TRUE(f.hasImg(fakeView(1)));
  EXPECT_FALSE(f.hasImg(fakeView(2)));
}

// Nine attachments are accepted and the tenth is refused. Nine colours alone give a key with 9
// entries; adding depth makes 10, and both describe() and collectViews() throw instead of writing
// past their arrays.
TEST(VFramebufferMapDescription, MoreAttachmentsThanAPassHoldsAreRefused) {
  VkRenderingAttachmentInfo att[9] = {};
  VkFormat formats[9]              = {};
  for (auto& a : att) a.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
  // Copied after the loop, so that the structure type is already set.
  VkRenderingAttachmentInfo depth = att[0];
  VkRenderingInfo info{};
  info.sType                = VK_STRUCTURE_TYPE_RENDERING_INFO;
  info.colorAttachmentCount = 9;
  info.pColorAttachments    = att;
  VkPipelineRenderingCreateInfo fmt{};
  fmt.sType                   = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  fmt.colorAttachmentCount    = 9;
  fmt.pColorAttachmentFormats = formats;
  EXPECT_EQ(Map::describe(&info, &fmt).numAttachments, 9u);
  info.pDepthAttachment = &depth;
  EXPECT_THROW(Map::describe(&info, &fmt), std::out_of_range);
  VkImageView views[Map::MaxAttachments];
  EXPECT_THROW(Map::collectViews(&info, views), std::out_of_range);
}

}  // namespace
