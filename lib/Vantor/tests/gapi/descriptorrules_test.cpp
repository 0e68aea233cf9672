// The decisions of the descriptor code that need no device: pool sizes, sampler descriptions, image
// layouts, array-size rounding and the bindless pool and key rules.
#include <vantor_kit/gpufakes.h>

#include <Vantor/gapi/vulkan/vbindlesscache.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpoolcache.h>
#include <Vantor/gapi/vulkan/vpushdescriptor.h>
#include <Vantor/gapi/vulkan/vsamplercache.h>

#include <gtest/gtest.h>

using namespace Vantor;
using namespace Vantor::Detail;
using R   = ShaderReflection;
using Api = vantor_kit::Api;

namespace {

TEST(DescriptorPoolSizes, PerSetLimitsClampedInClassOrder) {
  // The six numbers are device limits and want is the exact list, order included. Buffers, sampled
  // images and storage images are capped at 8096, while samplers, combined image samplers and
  // acceleration structures are capped at 1024.
  struct Case {
    const char* name;
    uint32_t ubo, sampled, samplers, storage, images, as;
    bool rayQuery;
    std::vector<VkDescriptorPoolSize> want;
  };
  // Storage buffers and storage images are listed twice on purpose. Vulkan adds up pool entries of
  // the same type, so two entries of 155 give room for 310 storage buffers. The combined entry is
  // bound by both of its parts: min(500, 96) = 96 in the second row.
  const Case cases[] = {
      {"large limits take the clamps",
       100000,
       100000,
       100000,
       100000,
       100000,
       100000,
       false,
       {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8096},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1024},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8096},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 1024},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8096},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 8096},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 8096},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 8096}}},
      {"small limits stay, combined takes the smaller of two, ray query adds structures",
       72,
       500,
       96,
       155,
       40,
       16,
       true,
       {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 72},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 96},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 500},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 96},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 155},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 155},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 40},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 40},
        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 16}}},
      {"structures are clamped to 1024",
       1,
       1,
       1,
       1,
       1,
       5000,
       true,
       {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 1},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 1},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
        {VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1024}}},
  };
  for (auto& c : cases) {
    VkPhysicalDeviceLimits l{};
    l.maxDescriptorSetUniformBuffers = c.ubo;
    l.maxDescriptorSetSampledImages  = c.sampled;
    l.maxDescriptorSetSamplers       = c.samplers;
    l.maxDescriptorSetStorageBuffers = c.storage;
    l.maxDescriptorSetStorageImages  = c.images;
    // Filled even when ray query is off. The first row has a structure limit of 100000 and still
    // expects no acceleration structure entry, so the flag decides and not the limit.
    VkPhysicalDeviceAccelerationStructurePropertiesKHR rt{};
    rt.maxDescriptorSetAccelerationStructures = c.as;
    const auto got                            = VPoolCache::poolSizes(l, rt, c.rayQuery);
    // Stops the test on a wrong count, before the loop compares entries that may not have been
    // filled.
    ASSERT_EQ(got.count, c.want.size()) << c.name;
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(got.size[i].type, c.want[i].type) << c.name << " entry " << i;
      EXPECT_EQ(got.size[i].descriptorCount, c.want[i].descriptorCount) << c.name << " entry " << i;
    }
  }
}

TEST(SamplerDescription, FollowsTheEngineDescription) {
  Sampler nearestMip = Sampler::nearest(ClampMode::ClampToBorder);
  // The three axes get three different clamp modes, and min differs from mag, so swapped fields in
  // the conversion cannot go unnoticed.
  Sampler mixed;
  mixed.minFilter   = Filter::Nearest;
  mixed.magFilter   = Filter::Linear;
  mixed.mipFilter   = Filter::Nearest;
  mixed.uClamp      = ClampMode::ClampToEdge;
  mixed.vClamp      = ClampMode::MirroredRepeat;
  mixed.wClamp      = ClampMode::Repeat;
  mixed.anisotropic = false;
  // supported is what the device offers, and aniso is what the description must end up with.
  // Anisotropy is on when the sampler asks for it and the device has it; otherwise maxAnisotropy
  // falls back to 1.
  struct Case {
    const char* name;
    Sampler smp;
    bool supported;
    VkFilter mag, min;
    VkSamplerMipmapMode mip;
    VkSamplerAddressMode u, v, w;
    bool aniso;
    float maxAniso;
  };
  const Case cases[] = {
      {"default, anisotropy supported", Sampler(), true, VK_FILTER_LINEAR, VK_FILTER_LINEAR,
       VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT,
       VK_SAMPLER_ADDRESS_MODE_REPEAT, true, 16.0f},
      {"default, anisotropy unsupported", Sampler(), false, VK_FILTER_LINEAR, VK_FILTER_LINEAR,
       VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_SAMPLER_ADDRESS_MODE_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT,
       VK_SAMPLER_ADDRESS_MODE_REPEAT, false, 1.0f},
      {"nearest with border", nearestMip, true, VK_FILTER_NEAREST, VK_FILTER_NEAREST,
       VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
       VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER, false, 1.0f},
      {"mixed, anisotropy not asked", mixed, true, VK_FILTER_LINEAR, VK_FILTER_NEAREST,
       VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
       VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT, VK_SAMPLER_ADDRESS_MODE_REPEAT, false, 1.0f},
  };
  for (auto& c : cases) {
    // The 16 stands for the device's maximum anisotropy. The default sampler gets 16 with support
    // and 1 without; the nearest and mixed samplers get 1 although support is there.
    const auto info = VSamplerCache::describe(c.smp, c.supported, 16.0f);
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO) << c.name;
    EXPECT_EQ(info.magFilter, c.mag) << c.name;
    EXPECT_EQ(info.minFilter, c.min) << c.name;
    EXPECT_EQ(info.mipmapMode, c.mip) << c.name;
    EXPECT_EQ(info.addressModeU, c.u) << c.name;
    EXPECT_EQ(info.addressModeV, c.v) << c.name;
    EXPECT_EQ(info.addressModeW, c.w) << c.name;
    EXPECT_EQ(info.anisotropyEnable == VK_TRUE, c.aniso) << c.name;
    EXPECT_EQ(info.maxAnisotropy, c.maxAniso) << c.name;
    EXPECT_EQ(info.mipLodBias, 0.0f) << c.name;
    EXPECT_EQ(info.minLod, 0.0f) << c.name;
    // Equal to VK_LOD_CLAMP_NONE, so the sampler does not limit the mip levels of a texture.
    EXPECT_EQ(info.maxLod, 1000.0f) << c.name;
    EXPECT_EQ(info.compareEnable, VK_FALSE) << c.name;
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_ALWAYS) << c.name;
    // Expected in every row, though it has an effect just for the one that clamps to the border.
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE) << c.name;
    EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE) << c.name;
  }
}

TEST(DescriptorImageLayout, DepthThenStorageThenShaderRead) {
  // The first matching rule decides. A depth format gets the depth read-only layout even when
  // storage is set, as the D32_SFLOAT_S8_UINT row shows. Then storage gives GENERAL, and what is
  // left is read in the shader read-only layout.
  struct Case {
    VkFormat f;
    bool storage;
    VkImageLayout want;
  };
  for (auto c : {Case{VK_FORMAT_D16_UNORM, false, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_D32_SFLOAT_S8_UINT, true, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_D24_UNORM_S8_UINT, false, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_R32_UINT, false, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_BC1_RGBA_UNORM_BLOCK, false, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_R8G8B8A8_UNORM, true, VK_IMAGE_LAYOUT_GENERAL},
                 Case{VK_FORMAT_R8G8B8A8_UNORM, false, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
                 Case{VK_FORMAT_R16G16B16A16_SFLOAT, false, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}})
    EXPECT_EQ(VPushDescriptor::imageLayout(c.f, c.storage), c.want) << int(c.f) << " storage " << c.storage;
}

TEST(DescriptorSampler, UnfilterableFormatsAreReadNearestWithoutAnisotropy) {
  // Starts from a sampler with linear filters, so that the forced change to nearest is visible.
  // Clamping must survive, because it does not depend on whether the format can be filtered.
  const Sampler asked = Sampler::trillinear(ClampMode::ClampToEdge);
  const Sampler kept  = VPushDescriptor::samplerFor(asked, true);
  EXPECT_EQ(kept, asked);
  const Sampler forced = VPushDescriptor::samplerFor(asked, false);
  EXPECT_EQ(forced.minFilter, Filter::Nearest);
  EXPECT_EQ(forced.magFilter, Filter::Nearest);
  EXPECT_EQ(forced.mipFilter, Filter::Nearest);
  EXPECT_FALSE(forced.anisotropic);
  EXPECT_EQ(forced.uClamp, ClampMode::ClampToEdge);
  EXPECT_EQ(forced.wClamp, ClampMode::ClampToEdge);
}

TEST(DescriptorCountRounding, StepsThenMultiplesOf2048CappedPerClass) {
  VDevice::VkProps p;
  // The three caps differ and none is a multiple of 2048, so a capped result cannot be mistaken
  // for a rounded one.
  p.descriptors.maxSamplers = 5500;
  p.descriptors.maxStorage  = 9000;
  p.descriptors.maxTexture  = 3000;
  struct Case {
    R::Class cls;
    size_t n;
    uint32_t want;
  };
  // Small counts go to the next step above them, from 64 doubling up to 1024, so 63 gives 64 but
  // 64 gives 128. From 1024 on the count is rounded up to a multiple of 2048, and an exact
  // multiple stays: 4096 gives 4096 and 4097 gives 6144. The cap comes last: 5000 samplers round
  // to 6144 and are cut to 5500. Tlas shares the storage cap, while Push is not capped: 100000
  // becomes 49 * 2048 = 100352.
  const Case cases[] = {
      {R::Texture, 0, 64},     {R::Texture, 1, 64},       {R::Texture, 63, 64},   {R::Texture, 64, 128},
      {R::Image, 200, 256},    {R::ImgR, 256, 512},       {R::ImgRW, 1000, 1024}, {R::Texture, 1024, 2048},
      {R::Ubo, 3000, 4096},    {R::Ubo, 4096, 4096},      {R::Ubo, 4097, 6144},   {R::Sampler, 5000, 5500},
      {R::Sampler, 600, 1024}, {R::Texture, 2049, 3000},  {R::SsboR, 8200, 9000}, {R::SsboRW, 4000, 4096},
      {R::Tlas, 100000, 9000}, {R::Push, 100000, 100352}, {R::Count, 5000, 6144},
  };
  for (auto& c : cases)
    EXPECT_EQ(VDevice::roundUpDescriptorCount(p, c.cls, c.n), c.want)
        << "class " << int(c.cls) << " n " << c.n;
}

TEST(BindlessArrayLayout, OneUnboundedBindingAtZero) {
  const auto d = VDevice::bindlessArrayDesc(R::SsboRW, 128);
  EXPECT_EQ(d.bindings[0], R::SsboRW);
  EXPECT_EQ(d.count[0], 128u);
  EXPECT_EQ(d.stage[0], R::None);
  // runtime, array and active are bit masks indexed by binding, so the value 1 means binding 0 and
  // no other.
  EXPECT_EQ(d.runtime, 1u);
  EXPECT_EQ(d.array, 1u);
  EXPECT_EQ(d.active, 1u);
  EXPECT_TRUE(d.isUpdateAfterBind());
}

TEST(BindlessPoolSizes, CountsAddUpPerDescriptorType) {
  R::LayoutDesc d;
  // Count marks a slot as unused; the helper below then fills the slots this test needs.
  for (auto& c : d.bindings) c = R::Count;
  // Keeps the class, count, stage and active bit of a slot in step. The runtime bit is left to the
  // caller, since one slot here needs it.
  auto set = [&d](uint32_t i, R::Class cls, uint32_t count, R::Stage st) {
    d.bindings[i] = cls;
    d.count[i]    = count;
    d.stage[i]    = st;
    d.active |= 1u << i;
  };
  set(0, R::Texture, 100, R::Fragment);
  set(1, R::Texture, 0, R::Fragment);  // unbounded: one descriptor
  d.runtime |= 1u << 1;
  set(2, R::SsboR, 4, R::Vertex);
  set(3, R::SsboRW, 2, R::Compute);  // the same type as SsboR: merged
  set(4, R::Ubo, 7, R::None);        // no stage: not in the pool
  set(5, R::Push, 1, R::Vertex);     // push constants take no descriptor
  set(6, R::Tlas, 1, R::Fragment);

  // One entry per binding is the most that can be needed, as merging types makes the list shorter.
  VkDescriptorPoolSize out[MaxBindings] = {};
  const size_t n                        = VBindlessCache::poolSizes(d, out);
  // Five of the seven bindings count, and they merge into three types in order of first use:
  // textures 100 + 1 = 101, storage buffers 4 + 2 = 6, and one acceleration structure.
  ASSERT_EQ(n, 3u);
  EXPECT_EQ(out[0].type, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER);
  EXPECT_EQ(out[0].descriptorCount, 101u);
  EXPECT_EQ(out[1].type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
  EXPECT_EQ(out[1].descriptorCount, 6u);
  EXPECT_EQ(out[2].type, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR);
  EXPECT_EQ(out[2].descriptorCount, 1u);
}

TEST(BindlessKey, SameLayoutAndTableWithTheSameSwizzles) {
  vantor_kit::FakeCounters counters;
  vantor_kit::FakeTexture a(&counters, 1, NonUniqResId(1)), b(&counters, 1, NonUniqResId(2));
  Bindings base;
  base.data[0]  = &a;
  // Marks slot 2 as an array although nothing is bound there, so the row that clears the mask
  // changes the mask and nothing else.
  base.array    = 1u << 2;
  // Made-up handles: two different values are enough to tell layouts apart.
  const auto l1 = reinterpret_cast<VkDescriptorSetLayout>(uintptr_t(1));
  const auto l2 = reinterpret_cast<VkDescriptorSetLayout>(uintptr_t(2));

  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas cannot capture; the second texture is handed to
    // them as an argument.
    void (*change)(Bindings&, Api::NoCopy*);
    VkDescriptorSetLayout lay;
    bool want;
  };
  const Case cases[] = {
      {"identical", [](Bindings&, Api::NoCopy*) {}, l1, true},
      {"other layout", [](Bindings&, Api::NoCopy*) {}, l2, false},
      {"other texture", [](Bindings& x, Api::NoCopy* other) { x.data[0] = other; }, l1, false},
      {"other sampler", [](Bindings& x, Api::NoCopy*) { x.smp[0] = Sampler::nearest(); }, l1, false},
      {"other mip", [](Bindings& x, Api::NoCopy*) { x.offset[0] = 2; }, l1, false},
      {"other array mask", [](Bindings& x, Api::NoCopy*) { x.array = 0; }, l1, false},
      {"other swizzle", [](Bindings& x, Api::NoCopy*) { x.map[0].r = ComponentSwizzle::G; }, l1, false},
  };
  for (auto& c : cases) {
    // Starts from a fresh copy in every round, so a row differs from base by its own change alone
    // and a mismatch points to one part of the key.
    Bindings other = base;
    c.change(other, &b);
    EXPECT_EQ(VBindlessCache::matches(l1, base, c.lay, other), c.want) << c.name;
  }
}

}  // namespace
