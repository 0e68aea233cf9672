/*
 * Compares the tables that turn engine sync stages, resource layouts and formats into Vulkan
 * masks, image layouts and aspects with values written out by hand. The functions under test take
 * plain values and need no device. Every row states its inputs and the full expected result, so a
 * missing bit fails just as an extra one does.
 */
#include <Vantor/gapi/vulkan/vbarriers.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Detail;

namespace {

TEST(VBarrierTables, StagesMapToVulkanStagesAndAccess) {
  struct Row {
    // Input is a set of stages, the side of the barrier (source true for the side waited on) and
    // whether ray query is available. The expected masks are complete, not a minimum.
    SyncStage s;
    bool source, rayQuery;
    VkPipelineStageFlags stage;
    VkAccessFlags access;
  };
  // Stages combine by OR, as the row TransferSrc | ComputeWrite shows. A source side whose mask
  // would be empty gets TOP_OF_PIPE with no access, while a destination side stays at 0. The
  // fallback is not added when other bits exist: TransferSrc as a source gives TRANSFER alone.
  const Row rows[] = {
      {SyncStage::TransferSrc, true, false, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT},
      {SyncStage::TransferDst, false, false, VK_PIPELINE_STAGE_TRANSFER_BIT,
       VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT},
      {SyncStage::TransferHost, false, false, VK_PIPELINE_STAGE_HOST_BIT, VK_ACCESS_HOST_READ_BIT},
      {SyncStage::Indirect, false, false, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT,
       VK_ACCESS_INDIRECT_COMMAND_READ_BIT},
      {SyncStage::GraphicsRead, false, false, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
       VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
           VK_ACCESS_SHADER_READ_BIT},
      {SyncStage::GraphicsWrite, false, false, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
       VK_ACCESS_SHADER_WRITE_BIT},
      {SyncStage::GraphicsDraw, false, false, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
       VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT},
      {SyncStage::GraphicsDepth, false, false,
       VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
       VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT},
      {SyncStage::ComputeRead, false, false, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
       VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT},
      {SyncStage::ComputeWrite, false, false, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
       VK_ACCESS_SHADER_WRITE_BIT},
      // Without ray query the acceleration-structure bits add nothing.
      {SyncStage::RtAsRead, false, false, 0, 0},
      {SyncStage::RtAsWrite, true, false, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0},
      {SyncStage::RtAsRead, false, true,
       VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
           VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
       VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR},
      {SyncStage::RtAsWrite, false, true, VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
       VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR},
      {SyncStage::TransferSrc | SyncStage::ComputeWrite, true, false,
       VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
       VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT},
      {SyncStage::None, true, false, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0},
      {SyncStage::None, false, false, 0, 0},
  };
  for (auto& r : rows) {
    // The loop goes on after a mismatch, so the printed stage, source and rayQuery values are
    // needed to tell which row failed.
    const auto m = VSyncMasks::of(r.s, r.source, r.rayQuery);
    EXPECT_EQ(m.stage, r.stage) << uint32_t(r.s) << " " << r.source << " " << r.rayQuery;
    EXPECT_EQ(m.access, r.access) << uint32_t(r.s) << " " << r.source << " " << r.rayQuery;
  }
}

TEST(VBarrierTables, LayoutsAndAspectsFollowTheFormat) {
  // The storage and swapchain flags describe the image, not the transition that is asked for.
  struct Row {
    ResourceLayout l;
    VkFormat f;
    bool storage, swapchain;
    VkImageLayout want;
  };
  // Default is the one layout here whose result depends on the image: depth formats become
  // read-only depth, storage images GENERAL, swapchain images PRESENT_SRC and other colour images
  // SHADER_READ_ONLY. A named layout ignores the flags, as TransferDst with storage set shows. A
  // value outside the enum, like 42, ends in GENERAL instead of failing.
  const Row rows[] = {
      {ResourceLayout::None, VK_FORMAT_R8G8B8A8_UNORM, false, false, VK_IMAGE_LAYOUT_UNDEFINED},
      {ResourceLayout::Default, VK_FORMAT_D16_UNORM, false, false,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
      {ResourceLayout::Default, VK_FORMAT_D32_SFLOAT_S8_UINT, false, false,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
      {ResourceLayout::Default, VK_FORMAT_R32_UINT, true, false, VK_IMAGE_LAYOUT_GENERAL},
      {ResourceLayout::Default, VK_FORMAT_R8G8B8A8_UNORM, false, false,
       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
      {ResourceLayout::Default, VK_FORMAT_B8G8R8A8_UNORM, false, true, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
      {ResourceLayout::TransferSrc, VK_FORMAT_R8G8B8A8_UNORM, false, false,
       VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
      {ResourceLayout::TransferDst, VK_FORMAT_R8G8B8A8_UNORM, true, false,
       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
      {ResourceLayout::ColorAttach, VK_FORMAT_R8G8B8A8_UNORM, false, false,
       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
      {ResourceLayout::DepthAttach, VK_FORMAT_D32_SFLOAT, false, false, VkImageLayout(1000241000)},
      {ResourceLayout::DepthReadOnly, VK_FORMAT_D32_SFLOAT, false, false,
       VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
      {ResourceLayout(42), VK_FORMAT_R8G8B8A8_UNORM, false, false, VK_IMAGE_LAYOUT_GENERAL},
  };
  for (auto& r : rows)
    EXPECT_EQ(VImageLayouts::of(r.l, r.f, r.storage, r.swapchain), r.want) << uint32_t(r.l) << " " << r.f;

  // A format with both depth and stencil must name both aspects, because Vulkan does not let a
  // barrier cover just one of them unless separate depth and stencil layouts are enabled. Colour
  // formats, the packed float one included, have the colour aspect alone.
  const std::pair<VkFormat, VkImageAspectFlags> aspects[] = {
      {VK_FORMAT_D16_UNORM, VK_IMAGE_ASPECT_DEPTH_BIT},
      {VK_FORMAT_D32_SFLOAT, VK_IMAGE_ASPECT_DEPTH_BIT},
      {VK_FORMAT_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT},
      {VK_FORMAT_D16_UNORM_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_D24_UNORM_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_D32_SFLOAT_S8_UINT, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT},
      {VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_ASPECT_COLOR_BIT},
      {VK_FORMAT_B10G11R11_UFLOAT_PACK32, VK_IMAGE_ASPECT_COLOR_BIT},
  };
  for (auto& [f, a] : aspects) EXPECT_EQ(VImageLayouts::barrierAspect(f), a) << f;
}

}  // namespace
