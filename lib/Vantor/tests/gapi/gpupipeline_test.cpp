/*
 * Checks how graphics and compute pipelines are made from shaders and when they are reused. A
 * graphics pipeline merges the reflection of its stages at construction and builds driver objects
 * on demand, keyed by attachment formats and vertex stride; a compute pipeline is built at once
 * and makes variants per layout only for runtime-sized arrays. Some cases use the real driver,
 * with dynamic rendering or against render passes. Others replace the driver calls with
 * FakeDriver, which records requests and can be told to fail, so that derivatives, error handling
 * and ownership can be checked exactly.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcomppipeline.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vpipeline.h>
#include <Vantor/gapi/vulkan/vshader.h>
#include <Vantor/graphics/renderstate.h>

#include <vantor_kit/renderingpass.h>
#include <vantor_kit/shaderfixtures.h>

#include <string>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using R   = ShaderReflection;
using Api = AbstractGraphicsApi;

namespace {

// True only for a std::system_error with this very code. A call that returns normally or fails
// with another code gives false, and exceptions of other types pass through to the test.
bool refusedAsInvalidModule(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::system_error& e) {
    return e.code() == GraphicsErrc::InvalidShaderModule;
  }
  return false;
}

// The result keeps the pointer to the colour format instead of copying the format, so the variable
// behind it has to outlive each use of the result.
VkPipelineRenderingCreateInfoKHR rendering(const VkFormat* color, VkFormat depth = VK_FORMAT_UNDEFINED) {
  VkPipelineRenderingCreateInfoKHR r = {};
  r.sType                            = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR;
  r.colorAttachmentCount             = 1;
  r.pColorAttachmentFormats          = color;
  r.depthAttachmentFormat            = depth;
  return r;
}

// These formats live at namespace scope because rendering() stores their addresses.
const VkFormat Rgba8   = VK_FORMAT_R8G8B8A8_UNORM;
const VkFormat Rgba16F = VK_FORMAT_R16G16B16A16_SFLOAT;

struct GpuPipelines : GpuTest {
  // The passes belong to the device, so they are destroyed before the base class tears down.
  void TearDown() override {
    for (auto rp : passes) vkDestroyRenderPass(device().device.impl, rp, nullptr);
    passes.clear();
    GpuTest::TearDown();
  }

  Api::PShader shader(const char* name) {
    const auto& f = vantor_kit::shaderFixture(name);
    return api().createShader(&device(), f.words, f.bytes);
  }

  Api::PPipeline pipeline(std::initializer_list<const char*> names, const RenderState& st = RenderState()) {
    // sh holds the references that keep the shaders alive during the call, while raw is the plain
    // pointer array the API takes. The references in sh go away on return, so the pipeline must
    // hold its own.
    std::vector<Api::PShader> sh;
    std::vector<const Api::Shader*> raw;
    for (auto n : names) {
      sh.push_back(shader(n));
      raw.push_back(sh.back().get());
    }
    return api().createPipeline(&device(), st, Topology::Triangles, raw.data(), raw.size());
  }

  // A pass of one colour attachment (and a depth one) as the render-pass emulation makes them.
  VkRenderPass renderPass(VkFormat color, VkAttachmentLoadOp load, VkFormat depth = VK_FORMAT_UNDEFINED) {
    VkAttachmentDescription att[2] = {};
    att[0].format                  = color;
    att[0].samples                 = VK_SAMPLE_COUNT_1_BIT;
    att[0].loadOp                  = load;
    att[0].storeOp                 = VK_ATTACHMENT_STORE_OP_STORE;
    att[0].stencilLoadOp           = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    att[0].stencilStoreOp          = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Loading needs the layout that the image is already in, because starting from UNDEFINED
    // allows the driver to discard its contents.
    att[0].initialLayout = load == VK_ATTACHMENT_LOAD_OP_LOAD ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                                              : VK_IMAGE_LAYOUT_UNDEFINED;
    att[0].finalLayout   = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // The depth entry starts as a copy of the colour entry and then gets its own format and
    // layouts. It is filled in even without a depth format, in which case attachmentCount stays at
    // 1 and the entry is ignored.
    att[1]               = att[0];
    att[1].format        = depth;
    att[1].initialLayout = load == VK_ATTACHMENT_LOAD_OP_LOAD
                               ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                               : VK_IMAGE_LAYOUT_UNDEFINED;
    att[1].finalLayout   = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    VkAttachmentReference colorRef = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription sub       = {};
    sub.pipelineBindPoint          = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sub.colorAttachmentCount       = 1;
    sub.pColorAttachments          = &colorRef;
    sub.pDepthStencilAttachment    = depth == VK_FORMAT_UNDEFINED ? nullptr : &depthRef;
    VkRenderPassCreateInfo info    = {};
    info.sType                     = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount           = depth == VK_FORMAT_UNDEFINED ? 1 : 2;
    info.pAttachments              = att;
    info.subpassCount              = 1;
    info.pSubpasses                = &sub;
    VkRenderPass rp                = VK_NULL_HANDLE;
    EXPECT_EQ(vkCreateRenderPass(device().device.impl, &info, nullptr, &rp), VK_SUCCESS);
    // Each call makes a new pass, even for equal arguments, and keeps it until TearDown. A null
    // handle after a failure does no harm there, since destroying a null handle has no effect.
    passes.push_back(rp);
    return rp;
  }

  // Null where the device renders without passes; the emulation's pass otherwise.
  VkRenderPass passUnlessDynamic(VkFormat color, VkFormat depth = VK_FORMAT_UNDEFINED) {
    if (device().props.hasDynRendering) return VK_NULL_HANDLE;
    return renderPass(color, VK_ATTACHMENT_LOAD_OP_CLEAR, depth);
  }

  std::vector<VkRenderPass> passes;
};

TEST_F(GpuPipelines, ConstructionMergesTheStagesAndBuildsNothingYet) {
  auto p   = pipeline({"basic.vert", "basic.frag"});
  auto& vp = static_cast<VPipeline&>(*p);
  // Formats and stride are not known yet, so no driver pipeline can exist before the first call of
  // instance.
  EXPECT_TRUE(vp.instDr.empty());
  // The declaration is indexed by location. Only 0 and 2 are used here, so location 1 is a gap
  // marked float0 and the size is 3.
  ASSERT_EQ(vp.declSize, 3u);
  EXPECT_EQ(vp.decl[0], Decl::float3);
  EXPECT_EQ(vp.decl[1], Decl::float0);
  EXPECT_EQ(vp.decl[2], Decl::float2);
  // Both stages use this binding, so their stage bits are joined in one entry.
  EXPECT_EQ(vp.layout.stage[0], R::Vertex | R::Fragment);
  EXPECT_EQ(vp.pb.size, 80u);
  // Only compute, task and mesh programs have work groups, so a graphics pipeline of these stages
  // answers with the default value.
  EXPECT_EQ(vp.workGroupSize(), IVec3());
  EXPECT_NE(vp.pipelineLayout, VkPipelineLayout(VK_NULL_HANDLE));
  ASSERT_NE(vp.findShader(R::Fragment), nullptr);
  EXPECT_EQ(vp.findShader(R::Fragment)->stage, R::Fragment);
  EXPECT_EQ(vp.findShader(R::Geometry), nullptr);
  EXPECT_EQ(vp.sizeofBuffer(0, 0), 64u);
}

TEST_F(GpuPipelines, InstancesFollowFormatsAndStrides) {
  auto p                 = pipeline({"basic.vert", "basic.frag"});
  auto& vp               = static_cast<VPipeline&>(*p);
  // A stride of 20 fits the declaration exactly: 12 bytes for float3 and 8 for float2.
  const VkPipeline rgba8 = vp.instance(rendering(&Rgba8), passUnlessDynamic(Rgba8), vp.pipelineLayout, 20);
  const VkPipeline rgba16f =
      vp.instance(rendering(&Rgba16F), passUnlessDynamic(Rgba16F), vp.pipelineLayout, 20);
  EXPECT_NE(rgba8, VkPipeline(VK_NULL_HANDLE));
  EXPECT_NE(rgba16f, rgba8);
  // Where passes are emulated, this call brings a newly made pass, yet formats and stride are the
  // same, so the first pipeline must come back.
  EXPECT_EQ(vp.instance(rendering(&Rgba8), passUnlessDynamic(Rgba8), vp.pipelineLayout, 20), rgba8);

  const VkPipeline s32 = vp.instance(rendering(&Rgba8), passUnlessDynamic(Rgba8), vp.pipelineLayout, 32);
  const VkPipeline s36 = vp.instance(rendering(&Rgba8), passUnlessDynamic(Rgba8), vp.pipelineLayout, 36);
  EXPECT_NE(s32, rgba8);
  EXPECT_NE(s36, s32);
  // The four entries are Rgba8 with strides 20, 32 and 36 and Rgba16F with stride 20. The repeated
  // request added none.
  EXPECT_EQ(vp.instDr.size(), 4u);
}

TEST_F(GpuPipelines, ThePassTakesNoPartInTheKey) {
  auto p   = pipeline({"basic.vert", "basic.frag"});
  auto& vp = static_cast<VPipeline&>(*p);
  const VkPipeline clear =
      vp.instance(rendering(&Rgba8), renderPass(Rgba8, VK_ATTACHMENT_LOAD_OP_CLEAR), vp.pipelineLayout, 20);
  const VkPipeline load =
      vp.instance(rendering(&Rgba8), renderPass(Rgba8, VK_ATTACHMENT_LOAD_OP_LOAD), vp.pipelineLayout, 20);
  // Vulkan counts passes that differ only in load operations and image layouts as compatible, so a
  // pipeline built against one can be used within the other.
  EXPECT_EQ(clear, load);
  EXPECT_EQ(vp.instDr.size(), 1u);
}

TEST_F(GpuPipelines, EveryStageCombinationOfTheFixturesBuilds) {
  struct Case {
    const char* what;
    std::initializer_list<const char*> shaders;
  };
  // Depth test and blending are switched on so that each combination is also built with a state
  // other than the default.
  RenderState st;
  st.setZTestMode(RenderState::ZTestMode::Less);
  st.setBlendSource(RenderState::BlendMode::SrcAlpha);
  st.setBlendDest(RenderState::BlendMode::OneMinusSrcAlpha);
  const VkFormat depth = VK_FORMAT_D32_SFLOAT;
  for (auto& c : {Case{"vertex+fragment", {"basic.vert", "basic.frag"}},
                  Case{"tessellation", {"basic.vert", "tess.tesc", "tess.tese", "basic.frag"}},
                  Case{"geometry", {"basic.vert", "basic.geom", "basic.frag"}},
                  Case{"tessellation+geometry",
                       {"basic.vert", "tess.tesc", "tess.tese", "basic.geom", "basic.frag"}}}) {
    auto p          = pipeline(c.shaders, st);
    auto& vp        = static_cast<VPipeline&>(*p);
    const auto info = rendering(&Rgba8, depth);
    // Only a device with dynamic rendering accepts a null pass, so this half is left out
    // elsewhere.
    if (device().props.hasDynRendering) {
      EXPECT_NE(vp.instance(info, VK_NULL_HANDLE, vp.pipelineLayout, 20), VkPipeline(VK_NULL_HANDLE))
          << c.what;
    }
    // The emulation's pass: a new stride, so a new instance is built against it.
    EXPECT_NE(vp.instance(info, renderPass(Rgba8, VK_ATTACHMENT_LOAD_OP_CLEAR, depth), vp.pipelineLayout, 24),
              VkPipeline(VK_NULL_HANDLE))
        << c.what;
  }
  // Vertex inputs of every base type.
  auto ints = pipeline({"ints.vert", "basic.frag"});
  auto& vi  = static_cast<VPipeline&>(*ints);
  // The stride of 36 belongs to the integer and float inputs of this shader, not to the 20-byte
  // vertex used above.
  EXPECT_NE(vi.instance(rendering(&Rgba8), passUnlessDynamic(Rgba8), vi.pipelineLayout, 36),
            VkPipeline(VK_NULL_HANDLE));
}

TEST_F(GpuPipelines, ComputeBuildsAtOnceAndAnswersEveryLayoutWithItsBase) {
  auto sh = shader("groups.comp");
  auto p  = api().createComputePipeline(&device(), sh.get());
  auto& c = static_cast<VCompPipeline&>(*p);
  // Compute needs neither attachment formats nor a stride, so its pipeline is complete after
  // construction.
  EXPECT_NE(c.impl, VkPipeline(VK_NULL_HANDLE));
  EXPECT_EQ(c.workGroupSize(), IVec3(64, 1, 1));
  EXPECT_EQ(c.sizeofBuffer(0, 10), 176u);
  EXPECT_EQ(c.instance(c.pipelineLayout), c.impl);
  // Without runtime-sized arrays the layout argument is not used to pick a variant, so even a null
  // layout gives the base pipeline and inst stays empty.
  EXPECT_EQ(c.instance(VK_NULL_HANDLE), c.impl);
  EXPECT_TRUE(c.inst.empty());
}

TEST_F(GpuPipelines, EqualLayoutsShareOnePipelineLayout) {
  RenderState other;
  // Cull mode is part of the render state but not of the resource layout, so b must share the
  // pipeline layout of a.
  other.setCullFaceMode(RenderState::CullMode::NoCull);
  auto a       = pipeline({"basic.vert", "basic.frag"});
  auto b       = pipeline({"basic.vert", "basic.frag"}, other);
  auto sh      = shader("groups.comp");
  auto c       = api().createComputePipeline(&device(), sh.get());
  const auto l = static_cast<VPipeline&>(*a).pipelineLayout;
  EXPECT_EQ(static_cast<VPipeline&>(*b).pipelineLayout, l);
  EXPECT_NE(static_cast<VCompPipeline&>(*c).pipelineLayout, l);

  // The same set layout with and without push constants: two pipeline layouts.
  const auto set = device().setLayouts.findLayout(static_cast<VPipeline&>(*a).layout);
  // none stays at its defaults, while push describes 16 bytes for the fragment stage. The set
  // layout is the same in both lookups, so any difference in the result comes from the push
  // constants.
  R::PushBlock none, push;
  push.stage          = R::Fragment;
  push.size           = 16;
  const auto withNone = device().psoLayouts.findLayout(none, set);
  EXPECT_NE(device().psoLayouts.findLayout(push, set), withNone);
  EXPECT_EQ(device().psoLayouts.findLayout(none, set), withNone);
}

TEST_F(GpuPipelines, StagesTheDeviceLacksNeverReachTheDriver) {
  // A shader made from the device alone has no module and an empty layout, and its stage is
  // Compute until it is changed below.
  auto empty = Api::PShader(new VShader(device()));
  auto& es   = static_cast<VShader&>(*empty);
  EXPECT_EQ(es.impl, VkShaderModule(VK_NULL_HANDLE));
  EXPECT_EQ(es.stage, R::Compute);
  EXPECT_TRUE(es.lay.empty());

  // The shaders are refused only where the device has neither stage, so a device with one of them
  // skips the rest.
  if (device().props.meshlets.meshShader || device().props.meshlets.taskShader)
    GTEST_SKIP() << "the device runs task and mesh programs";
  for (auto name : {"task.task", "mesh.mesh"})
    EXPECT_TRUE(refusedAsInvalidModule([&] { shader(name); })) << name;

  // A pipeline refuses the stage too, whatever made its shader.
  es.stage                    = R::Mesh;
  auto fs                     = shader("basic.frag");
  const Api::Shader* stages[] = {empty.get(), fs.get()};
  EXPECT_TRUE(refusedAsInvalidModule(
      [&] { api().createPipeline(&device(), RenderState(), Topology::Triangles, stages, 2); }));
}

// Passes are emulated: every pipeline is built against a render pass.
struct GpuPipelinesEmulatedPasses : GpuPipelines {
  // Masking dynamic rendering makes passUnlessDynamic and the device's own map work with real
  // render passes.
  uint32_t extraMask() const override { return CapabilityMask::DynRendering; }
};

TEST_F(GpuPipelinesEmulatedPasses, FixturePipelinesBuildAgainstPasses) {
  ASSERT_FALSE(device().props.hasDynRendering);
  for (auto names : {std::initializer_list<const char*>{"basic.vert", "basic.frag"},
                     std::initializer_list<const char*>{"basic.vert", "tess.tesc", "tess.tese", "basic.frag"},
                     std::initializer_list<const char*>{"basic.vert", "basic.geom", "basic.frag"}}) {
    auto p   = pipeline(names);
    auto& vp = static_cast<VPipeline&>(*p);
    // The pipeline is first built against a clearing pass. The request below brings a loading pass
    // with the same format and stride and must find it again.
    const VkPipeline clear =
        vp.instance(rendering(&Rgba8), renderPass(Rgba8, VK_ATTACHMENT_LOAD_OP_CLEAR), vp.pipelineLayout, 20);
    EXPECT_NE(clear, VkPipeline(VK_NULL_HANDLE));
    EXPECT_EQ(
        vp.instance(rendering(&Rgba8), renderPass(Rgba8, VK_ATTACHMENT_LOAD_OP_LOAD), vp.pipelineLayout, 20),
        clear);
  }
}

TEST_F(GpuPipelinesEmulatedPasses, TheEmulationsClearAndLoadPassesShareAnInstance) {
  // The passes the device's framebuffer map makes for a colour and a depth attachment.
  vantor_kit::RenderingPass clear(64, 64), load(64, 64);
  // The views are null because findRenderpass makes no framebuffer: formats and operations are
  // enough for it.
  clear.colour(VK_NULL_HANDLE, Rgba8, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE)
      .depth(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_CLEAR, VK_ATTACHMENT_STORE_OP_STORE);
  load.colour(VK_NULL_HANDLE, Rgba8, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE)
      .depth(VK_NULL_HANDLE, VK_FORMAT_D32_SFLOAT, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE);
  // These passes are owned by the framebuffer map, so they are not added to the fixture's list,
  // which would destroy them a second time.
  const VkRenderPass clearPass = device().fboMap.findRenderpass(clear.info(), clear.formats())->pass;
  const VkRenderPass loadPass  = device().fboMap.findRenderpass(load.info(), load.formats())->pass;
  // If the map returned one pass for both, the sharing checked below would prove nothing.
  ASSERT_NE(clearPass, loadPass);

  RenderState st;
  st.setZTestMode(RenderState::ZTestMode::LEqual);
  for (auto names : {std::initializer_list<const char*>{"basic.vert", "basic.frag"},
                     std::initializer_list<const char*>{"basic.vert", "tess.tesc", "tess.tese", "basic.geom",
                                                        "basic.frag"}}) {
    auto p             = pipeline(names, st);
    auto& vp           = static_cast<VPipeline&>(*p);
    // The formats come from the same object as the pass, so the key and the pass describe the same
    // attachments.
    const VkPipeline a = vp.instance(*clear.formats(), clearPass, vp.pipelineLayout, 20);
    EXPECT_NE(a, VkPipeline(VK_NULL_HANDLE));
    EXPECT_EQ(vp.instance(*load.formats(), loadPass, vp.pipelineLayout, 20), a);
    EXPECT_EQ(vp.instDr.size(), 1u);
  }
}

// Stands in for the driver: hands out numbered pipelines and records what it was asked.
struct FakeDriver {
  // Returned by the create calls and may be changed between them, so one pipeline object can meet
  // both success and failure.
  VkResult result = VK_SUCCESS;
  // Handles start above zero and go up by one, so none is null and no two are equal.
  uintptr_t next  = 0x1000;
  // The records are shallow copies: pointers inside them still lead to the caller's data.
  std::vector<VkComputePipelineCreateInfo> compute;
  std::vector<VkPipelineLayout> graphicsLayouts;
  std::vector<VkPipeline> destroyed;
  std::vector<std::string> names;

  // A made-up handle that is only compared and never reaches the real driver.
  static VkPipelineLayout layoutHandle() { return reinterpret_cast<VkPipelineLayout>(uintptr_t(0x77)); }

  // The callbacks hold a pointer to this object, and destroy is still called from a pipeline's
  // destructor. The FakeDriver therefore has to outlive each pipeline that uses it, which is why
  // the tests declare it first.
  VPipelineCalls calls() {
    VPipelineCalls c;
    c.createGraphics = [this](const VkGraphicsPipelineCreateInfo& info, VkPipeline& out) {
      // A failed call returns before anything is recorded, so the lists count successful builds
      // only.
      if (result != VK_SUCCESS) return result;
      graphicsLayouts.push_back(info.layout);
      out = reinterpret_cast<VkPipeline>(next++);
      return VK_SUCCESS;
    };
    c.createCompute = [this](const VkComputePipelineCreateInfo& info, VkPipeline& out) {
      if (result != VK_SUCCESS) return result;
      compute.push_back(info);
      out = reinterpret_cast<VkPipeline>(next++);
      return VK_SUCCESS;
    };
    c.destroy = [this](VkPipeline p) { destroyed.push_back(p); };
    c.name    = [this](VkPipeline, const char* n) { names.emplace_back(n); };
    // The reflection is ignored and the answer is constant, so a test can tell the pipeline's own
    // layout from one passed to instance.
    c.layout  = [](const R::PushBlock&, const R::LayoutDesc&) { return layoutHandle(); };
    return c;
  }
};

using GpuPipelineSeam = GpuPipelines;

TEST_F(GpuPipelineSeam, ComputeWithARuntimeArrayMakesOneDerivativePerLayout) {
  // No module is compiled here. The layout is written by hand, which is enough because the fake
  // driver never looks at the module.
  auto sh  = Api::PShader(new VShader(device()));
  auto& vs = static_cast<VShader&>(*sh);
  R::Binding textures;
  textures.cls          = R::Texture;
  textures.stage        = R::Compute;
  // An array of size 0 that is sized at run time is what makes the pipeline depend on the layout
  // given to instance.
  textures.runtimeSized = true;
  textures.arraySize    = 0;
  vs.lay                = {textures};
  vs.dbg.source         = "shaders/bindless.comp";

  FakeDriver drv;
  const auto l1 = reinterpret_cast<VkPipelineLayout>(uintptr_t(0x51));
  const auto l2 = reinterpret_cast<VkPipelineLayout>(uintptr_t(0x52));
  {
    VCompPipeline c(device(), vs, drv.calls());
    ASSERT_EQ(drv.compute.size(), 1u);
    // The base must permit derivatives, or the later pipelines could not name it as their parent.
    EXPECT_EQ(drv.compute[0].flags, VkPipelineCreateFlags(VK_PIPELINE_CREATE_ALLOW_DERIVATIVES_BIT));
    EXPECT_EQ(drv.compute[0].layout, FakeDriver::layoutHandle());
    EXPECT_EQ(drv.compute[0].stage.stage, VK_SHADER_STAGE_COMPUTE_BIT);
    EXPECT_STREQ(drv.compute[0].stage.pName, "main");
    // The debug name is the file name of the source path, without its directory.
    EXPECT_EQ(drv.names, std::vector<std::string>{"bindless.comp"});

    const VkPipeline d1 = c.instance(l1);
    EXPECT_NE(d1, c.impl);
    ASSERT_EQ(drv.compute.size(), 2u);
    EXPECT_EQ(drv.compute[1].flags, VkPipelineCreateFlags(VK_PIPELINE_CREATE_DERIVATIVE_BIT));
    EXPECT_EQ(drv.compute[1].basePipelineHandle, c.impl);
    // Vulkan takes the parent either by handle or by index. As the handle is set, the index has to
    // be -1.
    EXPECT_EQ(drv.compute[1].basePipelineIndex, -1);
    EXPECT_EQ(drv.compute[1].layout, l1);
    // A known layout is answered from inst, so the next new layout brings the number of builds to
    // three: the base, l1 and l2.
    EXPECT_EQ(c.instance(l1), d1);
    const VkPipeline d2 = c.instance(l2);
    EXPECT_NE(d2, d1);
    EXPECT_EQ(drv.compute.size(), 3u);

    // The failing request uses a third layout, as l1 and l2 would be answered without asking the
    // driver. The caller sees InvalidShaderModule whatever code the driver gave, and inst keeps
    // its two entries.
    drv.result = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_TRUE(
        refusedAsInvalidModule([&] { c.instance(reinterpret_cast<VkPipelineLayout>(uintptr_t(0x53))); }));
    EXPECT_EQ(c.inst.size(), 2u);
  }
  // The base and both derivatives are destroyed, and the failed request adds nothing to the list.
  EXPECT_EQ(drv.destroyed.size(), 3u);
}

TEST_F(GpuPipelineSeam, FailuresLeaveNothingHalfMade) {
  // One shader serves both compute blocks, so its reference count shows whether the failed
  // constructor let go of it.
  auto cs = shader("groups.comp");
  {
    FakeDriver drv;
    drv.result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    EXPECT_TRUE(
        refusedAsInvalidModule([&] { VCompPipeline c(device(), static_cast<VShader&>(*cs), drv.calls()); }));
    EXPECT_EQ(cs->counter.load(), 1u);  // the failed pipeline gave its reference back
  }
  {
    FakeDriver drv;
    VCompPipeline c(device(), static_cast<VShader&>(*cs), drv.calls());
    EXPECT_EQ(drv.compute[0].flags, 0u);  // no arrays: no derivatives allowed or made
    // The layout differs from the one used for construction, yet the base is returned and the
    // driver is not asked again.
    EXPECT_EQ(c.instance(reinterpret_cast<VkPipelineLayout>(uintptr_t(0x51))), c.impl);
    EXPECT_EQ(drv.compute.size(), 1u);
  }

  auto vs = shader("basic.vert"), fs = shader("basic.frag");
  const VShader* stages[] = {static_cast<const VShader*>(vs.get()), static_cast<const VShader*>(fs.get())};
  FakeDriver drv;
  {
    // Construction succeeds without building a pipeline, so the failure set next hits the first
    // call of instance.
    VPipeline p(device(), Topology::Triangles, RenderState(), stages, 2, drv.calls());
    EXPECT_EQ(p.pipelineLayout, FakeDriver::layoutHandle());
    drv.result = VK_ERROR_OUT_OF_HOST_MEMORY;
    EXPECT_TRUE(
        refusedAsInvalidModule([&] { p.instance(rendering(&Rgba8), VK_NULL_HANDLE, p.pipelineLayout, 20); }));
    // A failed build must not leave an entry, or the retry would find a null pipeline instead of
    // building one.
    EXPECT_TRUE(p.instDr.empty());
    drv.result      = VK_SUCCESS;
    const auto made = p.instance(rendering(&Rgba8), VK_NULL_HANDLE, p.pipelineLayout, 20);
    EXPECT_EQ(p.instDr.size(), 1u);
    // Only the successful retry is on record, and it used the layout handed to instance.
    EXPECT_EQ(drv.graphicsLayouts, std::vector<VkPipelineLayout>{FakeDriver::layoutHandle()});
    EXPECT_EQ(drv.destroyed.size(), 0u);
    (void)made;
  }
  // One pipeline was built and one is destroyed when p goes out of scope.
  EXPECT_EQ(drv.destroyed.size(), 1u);
  // The pipeline has returned its reference, so the handle in this test is the only one left.
  EXPECT_EQ(vs->counter.load(), 1u);
}

}  // namespace
