/*
 * Tests how a shader's reflected bindings turn into a Vulkan descriptor set layout. Most of it
 * needs no device: describe() gives bindings and flags as plain data, sameKey() decides which
 * descriptions may share a layout, and descriptorType() maps the classes. The last test asks the
 * device's cache for layouts and compares the handles, where the same key rule must show.
 */
#include "fragmentlayout.h"
#include "gputest.h"

#include <Vantor/gapi/vulkan/vdescriptortype.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vsetlayoutcache.h>

using namespace Vantor;
using namespace Vantor::Detail;
using R = ShaderReflection;

namespace {

using gapitest::layout;

TEST(SetLayoutDescription, OneBindingPerActiveIndexWithItsTypeAndCount) {
  auto d         = layout({{0, R::Ubo}, {3, R::Texture}});
  d.count[3]     = 0;  // an unbounded array still declares one descriptor
  d.stage[0]     = R::Vertex | R::Fragment;
  const auto out = VSetLayoutCache::describe(d);
  ASSERT_EQ(out.bindings.size(), 2u);
  EXPECT_EQ(out.bindings[0].binding, 0u);
  EXPECT_EQ(out.bindings[0].descriptorType, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER);
  EXPECT_EQ(out.bindings[0].stageFlags,
            VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
  EXPECT_EQ(out.bindings[1].binding, 3u);
  EXPECT_EQ(out.bindings[1].descriptorType, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  EXPECT_EQ(out.bindings[1].descriptorCount, 1u);
  EXPECT_FALSE(out.updateAfterBind);
  EXPECT_TRUE(out.flags.empty());
}

// Index 0 is a runtime array and gets the partially-bound flag. Index 2 is an array of fixed
// length 4, so it has a bit in array but none in runtime, and its flag stays 0. flags runs
// parallel to bindings, with zeros for entries that need none.
TEST(SetLayoutDescription, UpdateAfterBindMarksRuntimeArraysPartiallyBound) {
  auto d         = layout({{0, R::Texture}, {1, R::SsboR}, {2, R::Texture}});
  d.count[0]     = 0;
  d.runtime      = 1u << 0;
  d.array        = (1u << 0) | (1u << 2);
  d.count[2]     = 4;
  const auto out = VSetLayoutCache::describe(d);
  ASSERT_TRUE(out.updateAfterBind);
  ASSERT_EQ(out.flags.size(), 3u);
  EXPECT_EQ(out.flags[0], VkDescriptorBindingFlags(VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT));
  EXPECT_EQ(out.flags[1], 0u);
  EXPECT_EQ(out.flags[2], 0u);
  EXPECT_EQ(out.bindings[2].descriptorCount, 4u);
}

// An index needs both its active bit and a class, so of 1, 5 and 6 just 1 remains.
TEST(SetLayoutDescription, InactiveOrEmptyIndicesAreLeftOut) {
  auto d        = layout({{1, R::Ubo}});
  d.bindings[5] = R::Ubo;  // a class without its active bit
  d.active |= 1u << 6;     // an active bit without a class
  EXPECT_EQ(VSetLayoutCache::describe(d).bindings.size(), 1u);
}

// A VkDescriptorSetLayoutBinding has no buffer size but does have a count and stages, so only
// those can make two layouts differ here.
TEST(SetLayoutKey, BufferSizesTakeNoPart) {
  auto a        = layout({{0, R::SsboRW}});
  auto b        = a;
  b.bufferSz[0] = 64;
  b.bufferEl[0] = 16;
  EXPECT_TRUE(VSetLayoutCache::sameKey(a, b));
  b.count[0] = 2;
  EXPECT_FALSE(VSetLayoutCache::sameKey(a, b));
  auto c     = a;
  c.stage[0] = R::Compute;
  EXPECT_FALSE(VSetLayoutCache::sameKey(a, c));
}

TEST(DescriptorTypes, EachClassHasItsVulkanType) {
  struct Case {
    R::Class cls;
    VkDescriptorType type;
  };
  // Push and Count have no descriptor type and yield MAX_ENUM. Read-only and writable storage
  // share one type.
  for (auto c :
       {Case{R::Ubo, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER},
        Case{R::Texture, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER},
        Case{R::Image, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE}, Case{R::Sampler, VK_DESCRIPTOR_TYPE_SAMPLER},
        Case{R::SsboR, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER}, Case{R::SsboRW, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER},
        Case{R::ImgR, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE}, Case{R::ImgRW, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE},
        Case{R::Tlas, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR},
        Case{R::Push, VK_DESCRIPTOR_TYPE_MAX_ENUM}, Case{R::Count, VK_DESCRIPTOR_TYPE_MAX_ENUM}})
    EXPECT_EQ(descriptorType(c.cls), c.type) << int(c.cls);
}

using GpuSetLayouts = GpuTest;

TEST_F(GpuSetLayouts, EqualKeysShareOneLayoutDifferentKeysGetTheirOwn) {
  auto a                         = layout({{0, R::Ubo}, {3, R::Texture}});
  auto b                         = a;
  b.bufferSz[0]                  = 256;
  auto c                         = layout({{0, R::Ubo}});
  auto& cache                    = device().setLayouts;
  const VkDescriptorSetLayout la = cache.findLayout(a);
  EXPECT_NE(la, VkDescriptorSetLayout(VK_NULL_HANDLE));
  EXPECT_EQ(cache.findLayout(b), la);
  EXPECT_NE(cache.findLayout(c), la);
  // Asked again after c, to show that a new entry leaves the old one in place.
  EXPECT_EQ(cache.findLayout(a), la);
}

}  // namespace
