/*
 * Checks the translation of render state, vertex declarations and shader stages into Vulkan
 * pipeline structures, without creating a pipeline. Most of the pipeline tests go through the
 * local describe() helper, which fills a VPipeline::Description from fake handles and default
 * formats; the test then reads the resulting create-info and the states it points to. The
 * remaining tests cover the key that tells pipeline instances apart, the work group size, the
 * stages a device supports, the error for a rejected shader module, and push constant ranges.
 * Tables of cases pair each input with the expected Vulkan value.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/shader.h>
#include <Vantor/gapi/vulkan/vcomppipeline.h>
#include <Vantor/gapi/vulkan/vpipeline.h>
#include <Vantor/gapi/vulkan/vpsolayoutcache.h>
#include <Vantor/gapi/vulkan/vshader.h>

#include <vantor_kit/shaderfixtures.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

using namespace Vantor;
using namespace Vantor::Detail;
using R   = ShaderReflection;
using RS  = RenderState;
using Pso = VPipeline;

namespace {

// Distinct small numbers let a test tell which module ended up in which stage. They are not real
// modules and must not reach a Vulkan call.
VkShaderModule fakeModule(uintptr_t n) {
  return reinterpret_cast<VkShaderModule>(n);
}

// The arrays carry no length of their own: each use passes the count beside the pointer, 2, 4 and
// 3 for the full sets.
const Pso::StageModule VertFrag[]    = {{R::Vertex, fakeModule(1)}, {R::Fragment, fakeModule(2)}};
const Pso::StageModule Tessellated[] = {{R::Vertex, fakeModule(1)},
                                        {R::Control, fakeModule(2)},
                                        {R::Evaluate, fakeModule(3)},
                                        {R::Fragment, fakeModule(4)}};
const Pso::StageModule MeshOnly[]    = {
       {R::Task, fakeModule(1)}, {R::Mesh, fakeModule(2)}, {R::Fragment, fakeModule(3)}};

const VkFormat Rgba8[] = {VK_FORMAT_R8G8B8A8_UNORM};

// The result keeps the formats pointer and copies nothing, so the array must live as long as the
// structure is read. The fields not set here, among them the view mask and the stencil format,
// stay zero.
VkPipelineRenderingCreateInfoKHR rendering(const VkFormat* formats, uint32_t count,
                                           VkFormat depth = VK_FORMAT_UNDEFINED) {
  VkPipelineRenderingCreateInfoKHR r = {};
  r.sType                            = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR;
  r.colorAttachmentCount             = count;
  r.pColorAttachmentFormats          = formats;
  r.depthAttachmentFormat            = depth;
  return r;
}

// Held through a unique_ptr by the helper below, so the description keeps one address when it is
// returned and any pointers between its parts stay valid.
struct Built {
  Pso::Description d;
};

// Defaults describe triangles, a stride of 32, no render pass and one RGBA8 colour attachment, so
// a test names just what it varies.
std::unique_ptr<Built> describe(const RenderState& st, const std::vector<Decl::ComponentType>& decl,
                                const Pso::StageModule* stages, size_t count,
                                Topology tp = Topology::Triangles, size_t stride = 32,
                                VkRenderPass rp                              = VK_NULL_HANDLE,
                                const VkPipelineRenderingCreateInfoKHR* info = nullptr) {
  // Built once and kept for the whole run, as is the Rgba8 array it points to, so its address can
  // be passed on by each call.
  static const auto one = rendering(Rgba8, 1);
  auto b                = std::make_unique<Built>();
  // The layout handle 9 is a marker that the fixed-state test looks for in the result. An empty
  // declaration arrives as a count of 0.
  Pso::describe(b->d, reinterpret_cast<VkPipelineLayout>(uintptr_t(9)), rp, info != nullptr ? info : &one, st,
                decl.data(), decl.size(), stride, tp, stages, count);
  return b;
}

TEST(PipelineDescription, AttributesTakeTheirFormatsAndRunningOffsets) {
  struct Case {
    Decl::ComponentType t;
    VkFormat format;
    uint32_t bytes;
  };
  // Each component takes 4 bytes, so the size is four times the component count: float3 is 12 and
  // uint4 is 16. float0 stands for no input and takes no bytes.
  for (auto c :
       {Case{Decl::float0, VK_FORMAT_UNDEFINED, 0}, Case{Decl::float1, VK_FORMAT_R32_SFLOAT, 4},
        Case{Decl::float2, VK_FORMAT_R32G32_SFLOAT, 8}, Case{Decl::float3, VK_FORMAT_R32G32B32_SFLOAT, 12},
        Case{Decl::float4, VK_FORMAT_R32G32B32A32_SFLOAT, 16}, Case{Decl::int1, VK_FORMAT_R32_SINT, 4},
        Case{Decl::int2, VK_FORMAT_R32G32_SINT, 8}, Case{Decl::int3, VK_FORMAT_R32G32B32_SINT, 12},
        Case{Decl::int4, VK_FORMAT_R32G32B32A32_SINT, 16}, Case{Decl::uint1, VK_FORMAT_R32_UINT, 4},
        Case{Decl::uint2, VK_FORMAT_R32G32_UINT, 8}, Case{Decl::uint3, VK_FORMAT_R32G32B32_UINT, 12},
        Case{Decl::uint4, VK_FORMAT_R32G32B32A32_UINT, 16}}) {
    EXPECT_EQ(Pso::attributeFormat(c.t), c.format) << int(c.t);
    EXPECT_EQ(Pso::attributeSize(c.t), c.bytes) << int(c.t);
  }

  // A location without input gets no attribute (an undefined format is no vertex format).
  const auto b =
      describe(RS(), {Decl::float3, Decl::float0, Decl::int2, Decl::uint4, Decl::float1}, VertFrag, 2);
  const auto& v = b->d.vertexInput;
  ASSERT_EQ(v.vertexBindingDescriptionCount, 1u);
  EXPECT_EQ(v.pVertexBindingDescriptions[0].binding, 0u);
  // The stride is the one the caller passed and is not derived from the declaration, whose
  // components add up to 12 + 0 + 8 + 16 + 4 = 40 bytes.
  EXPECT_EQ(v.pVertexBindingDescriptions[0].stride, 32u);
  EXPECT_EQ(v.pVertexBindingDescriptions[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
  struct Attr {
    uint32_t location;
    VkFormat format;
    uint32_t offset;
  };
  // Each offset is the sum of the sizes before it: 0, then 12, then 12 + 8 = 20, then 20 + 16 =
  // 36. The empty location 1 adds nothing to the offset, yet the next attribute keeps location 2,
  // because locations follow the position in the declaration.
  const Attr want[] = {{0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                       {2, VK_FORMAT_R32G32_SINT, 12},
                       {3, VK_FORMAT_R32G32B32A32_UINT, 20},
                       {4, VK_FORMAT_R32_SFLOAT, 36}};
  // Five components are declared and four attributes come out. The check ends the test on a
  // mismatch, before the loop indexes the array.
  ASSERT_EQ(v.vertexAttributeDescriptionCount, 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(v.pVertexAttributeDescriptions[i].location, want[i].location) << i;
    EXPECT_EQ(v.pVertexAttributeDescriptions[i].binding, 0u) << i;
    EXPECT_EQ(v.pVertexAttributeDescriptions[i].format, want[i].format) << i;
    EXPECT_EQ(v.pVertexAttributeDescriptions[i].offset, want[i].offset) << i;
  }
}

TEST(PipelineDescription, AVertexBindingNeedsADeclarationAndAVertexStage) {
  struct Case {
    const char* what;
    std::vector<Decl::ComponentType> decl;
    const Pso::StageModule* stages;
    size_t count;
    uint32_t bindings;
  };
  // The last row passes a declaration along with mesh stages: it must be ignored, because a mesh
  // pipeline fetches no vertices through the fixed input stage.
  for (auto& c : {Case{"vertex stage with inputs", {Decl::float2}, VertFrag, 2, 1},
                  Case{"vertex stage without inputs", {}, VertFrag, 2, 0},
                  Case{"task and mesh", {Decl::float2}, MeshOnly, 3, 0}}) {
    const auto b = describe(RS(), c.decl, c.stages, c.count);
    EXPECT_EQ(b->d.vertexInput.vertexBindingDescriptionCount, c.bindings) << c.what;
    EXPECT_EQ(b->d.info.stageCount, c.count) << c.what;
  }
  // The stages keep the order in which they were passed, so index 2 is the fragment stage with
  // module 3.
  const auto b = describe(RS(), {}, MeshOnly, 3);
  EXPECT_EQ(b->d.stages[0].stage, VK_SHADER_STAGE_TASK_BIT_EXT);
  EXPECT_EQ(b->d.stages[1].stage, VK_SHADER_STAGE_MESH_BIT_EXT);
  EXPECT_EQ(b->d.stages[2].module, fakeModule(3));
  EXPECT_STREQ(b->d.stages[2].pName, "main");
}

TEST(PipelineDescription, TopologyAndTessellation) {
  struct Case {
    Topology tp;
    const Pso::StageModule* stages;
    size_t count;
    VkPrimitiveTopology want;
    // Equals the number of vertices of one primitive, 3 for triangles and 2 for lines.
    uint32_t controlPoints;  // 0: no tessellation state
  };
  // Tessellation turns the topology into a patch list, and the requested topology survives as the
  // patch size. The last row starts one element into the array, so it holds the control,
  // evaluation and fragment stages without the vertex stage.
  for (auto c : {Case{Topology::Points, VertFrag, 2, VK_PRIMITIVE_TOPOLOGY_POINT_LIST, 0},
                 Case{Topology::Lines, VertFrag, 2, VK_PRIMITIVE_TOPOLOGY_LINE_LIST, 0},
                 Case{Topology::Triangles, VertFrag, 2, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, 0},
                 Case{Topology::Triangles, Tessellated, 4, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST, 3},
                 Case{Topology::Lines, Tessellated, 4, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST, 2},
                 // Without a vertex stage the topology stays as asked.
                 Case{Topology::Triangles, Tessellated + 1, 3, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, 3}}) {
    const auto b = describe(RS(), {Decl::float3}, c.stages, c.count, c.tp);
    EXPECT_EQ(b->d.info.pInputAssemblyState->topology, c.want) << int(c.tp) << " " << c.count;
    EXPECT_EQ(b->d.info.pInputAssemblyState->primitiveRestartEnable, VK_FALSE);
    if (c.controlPoints == 0) {
      // A null pointer, and not a state with zero control points, marks a pipeline without
      // tessellation.
      EXPECT_EQ(b->d.info.pTessellationState, nullptr);
    } else {
      ASSERT_NE(b->d.info.pTessellationState, nullptr);
      EXPECT_EQ(b->d.info.pTessellationState->patchControlPoints, c.controlPoints);
    }
  }
}

TEST(PipelineDescription, FixedStateIsDynamicViewportClockwiseAndOneSample) {
  struct Case {
    RS::CullMode cull;
    VkCullModeFlags want;
  };
  for (auto c :
       {Case{RS::CullMode::Back, VK_CULL_MODE_BACK_BIT}, Case{RS::CullMode::Front, VK_CULL_MODE_FRONT_BIT},
        Case{RS::CullMode::NoCull, VK_CULL_MODE_NONE}}) {
    RS st;
    st.setCullFaceMode(c.cull);
    // Discard is tied to one of the three cull modes, so both of its values are checked without
    // doubling the cases.
    st.setRasterDiscardEnabled(c.cull == RS::CullMode::Front);
    const auto b  = describe(st, {}, VertFrag, 2);
    const auto& i = b->d.info;
    EXPECT_EQ(i.pRasterizationState->cullMode, c.want);
    EXPECT_EQ(i.pRasterizationState->rasterizerDiscardEnable,
              c.cull == RS::CullMode::Front ? VK_TRUE : VK_FALSE);
    EXPECT_EQ(i.pRasterizationState->frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(i.pRasterizationState->polygonMode, VK_POLYGON_MODE_FILL);
    // Lines wider than 1.0 need a device feature, so this width is valid on any device.
    EXPECT_EQ(i.pRasterizationState->lineWidth, 1.0f);
    EXPECT_EQ(i.pMultisampleState->rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    // The counts are needed even though the rectangles are dynamic: they say how many the command
    // buffer will set.
    EXPECT_EQ(i.pViewportState->viewportCount, 1u);
    EXPECT_EQ(i.pViewportState->scissorCount, 1u);
    ASSERT_EQ(i.pDynamicState->dynamicStateCount, 2u);
    EXPECT_EQ(i.pDynamicState->pDynamicStates[0], VK_DYNAMIC_STATE_VIEWPORT);
    EXPECT_EQ(i.pDynamicState->pDynamicStates[1], VK_DYNAMIC_STATE_SCISSOR);
    // The marker handle from the describe() helper has to arrive unchanged.
    EXPECT_EQ(i.layout, reinterpret_cast<VkPipelineLayout>(uintptr_t(9)));
    EXPECT_EQ(i.subpass, 0u);
  }
}

// With factors One and Zero, Add gives src + 0 and Subtract gives src - 0, both the plain source,
// so blending can be off. ReverseSubtract gives 0 - src, and Min and Max ignore the factors and
// compare source with destination, so these need blending on.
TEST(PipelineDescription, BlendingIsOffOnlyWhenTheResultIsTheSource) {
  struct Case {
    RS::BlendMode s, d;
    RS::BlendOp op;
    bool on;
    VkBlendFactor src, dst;
    VkBlendOp vop;
  };
  using M = RS::BlendMode;
  using O = RS::BlendOp;
  // The first two rows are the cases with blending off. The first five share the factors One and
  // Zero and differ by operation; the later rows use Add and between them run through the other
  // factors.
  for (auto c :
       {Case{M::One, M::Zero, O::Add, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD},
        Case{M::One, M::Zero, O::Subtract, false, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO,
             VK_BLEND_OP_SUBTRACT},
        Case{M::One, M::Zero, O::Max, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_MAX},
        Case{M::One, M::Zero, O::Min, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_MIN},
        Case{M::One, M::Zero, O::ReverseSubtract, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO,
             VK_BLEND_OP_REVERSE_SUBTRACT},
        Case{M::One, M::One, O::Add, true, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD},
        Case{M::SrcAlpha, M::OneMinusSrcAlpha, O::Add, true, VK_BLEND_FACTOR_SRC_ALPHA,
             VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD},
        Case{M::DstColor, M::Zero, O::Add, true, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ZERO,
             VK_BLEND_OP_ADD},
        Case{M::SrcAlphaSaturate, M::OneMinusDstAlpha, O::Add, true, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
             VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA, VK_BLEND_OP_ADD},
        Case{M::OneMinusSrcColor, M::DstAlpha, O::Add, true, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
             VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_OP_ADD},
        Case{M::SrcColor, M::OneMinusDstColor, O::Add, true, VK_BLEND_FACTOR_SRC_COLOR,
             VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_OP_ADD}}) {
    RS st;
    st.setBlendSource(c.s);
    st.setBlendDest(c.d);
    st.setBlendOp(c.op);
    const auto b = describe(st, {}, VertFrag, 2);
    ASSERT_EQ(b->d.blend.attachmentCount, 1u);
    const auto& a = b->d.blend.pAttachments[0];
    const auto at = "blend " + std::to_string(int(c.s)) + "/" + std::to_string(int(c.d)) + "/" +
                    std::to_string(int(c.op));
    EXPECT_EQ(a.blendEnable, c.on ? VK_TRUE : VK_FALSE) << at;
    // The factors and the operation are filled in even when blending is off, and the alpha channel
    // gets the same ones as colour.
    EXPECT_EQ(a.srcColorBlendFactor, c.src) << at;
    EXPECT_EQ(a.dstColorBlendFactor, c.dst) << at;
    EXPECT_EQ(a.srcAlphaBlendFactor, c.src) << at;
    EXPECT_EQ(a.dstAlphaBlendFactor, c.dst) << at;
    EXPECT_EQ(a.colorBlendOp, c.vop) << at;
    EXPECT_EQ(a.alphaBlendOp, c.vop) << at;
    // All four channels are written; 0xF is the red, green, blue and alpha bits together.
    EXPECT_EQ(a.colorWriteMask, VkColorComponentFlags(0xF)) << at;
    EXPECT_EQ(b->d.blend.logicOpEnable, VK_FALSE);
  }

  // One state per colour attachment; depth formats among them get none.
  const VkFormat three[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_D32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT};
  // Three formats are listed and the middle one is a depth format, so two blend states are
  // expected.
  const auto info        = rendering(three, 3);
  EXPECT_EQ(
      describe(RS(), {}, VertFrag, 2, Topology::Triangles, 0, VK_NULL_HANDLE, &info)->d.blend.attachmentCount,
      2u);
  // A pass with depth alone has no colour attachment and so gets no blend state.
  const auto none = rendering(nullptr, 0, VK_FORMAT_D32_SFLOAT);
  EXPECT_EQ(
      describe(RS(), {}, VertFrag, 2, Topology::Triangles, 0, VK_NULL_HANDLE, &none)->d.blend.attachmentCount,
      0u);
}

// Vulkan writes no depth while the depth test is disabled, so writing with Always still needs the
// test on. The test can be off just where it has no effect: Always without writing.
TEST(PipelineDescription, DepthTestIsOnWheneverDepthIsWritten) {
  struct Case {
    RS::ZTestMode z;
    bool write;
    bool test;
    VkCompareOp op;
  };
  using Z = RS::ZTestMode;
  // The first two rows differ by the write flag alone and show the switch. Less and LEqual without
  // writing keep the test on, since the comparison still rejects fragments.
  for (auto c :
       {Case{Z::Always, true, true, VK_COMPARE_OP_ALWAYS},
        Case{Z::Always, false, false, VK_COMPARE_OP_ALWAYS}, Case{Z::Less, false, true, VK_COMPARE_OP_LESS},
        Case{Z::Never, true, true, VK_COMPARE_OP_NEVER}, Case{Z::Greater, true, true, VK_COMPARE_OP_GREATER},
        Case{Z::GEqual, true, true, VK_COMPARE_OP_GREATER_OR_EQUAL},
        Case{Z::LEqual, false, true, VK_COMPARE_OP_LESS_OR_EQUAL},
        Case{Z::NoEqual, true, true, VK_COMPARE_OP_NOT_EQUAL},
        Case{Z::Equal, true, true, VK_COMPARE_OP_EQUAL}}) {
    RS st;
    st.setZTestMode(c.z);
    st.setZWriteEnabled(c.write);
    const auto b   = describe(st, {}, VertFrag, 2);
    // The state is reached through the pointer in the create-info, which also shows that it was
    // linked in.
    const auto& ds = *b->d.info.pDepthStencilState;
    EXPECT_EQ(ds.depthTestEnable, c.test ? VK_TRUE : VK_FALSE) << int(c.z) << " " << c.write;
    EXPECT_EQ(ds.depthWriteEnable, c.write ? VK_TRUE : VK_FALSE) << int(c.z);
    EXPECT_EQ(ds.depthCompareOp, c.op) << int(c.z);
    EXPECT_EQ(ds.stencilTestEnable, VK_FALSE);
    EXPECT_EQ(ds.depthBoundsTestEnable, VK_FALSE);
  }
}

TEST(PipelineDescription, ARenderPassReplacesTheDynamicRenderingDescription) {
  const VkFormat two[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
  // A separate, changeable copy, so that it can be overwritten after the call while two keeps the
  // expected values.
  VkFormat asked[2]    = {two[0], two[1]};
  const auto info      = rendering(asked, 2, VK_FORMAT_D32_SFLOAT);
  const auto dyn       = describe(RS(), {}, VertFrag, 2, Topology::Triangles, 0, VK_NULL_HANDLE, &info);
  asked[0]             = VK_FORMAT_UNDEFINED;  // the description keeps its own copy
  ASSERT_NE(dyn->d.info.pNext, nullptr);
  // The formats travel in the pNext chain; pNext is untyped, so the structure type is checked
  // first, before the other fields are relied on.
  const auto* r = static_cast<const VkPipelineRenderingCreateInfoKHR*>(dyn->d.info.pNext);
  EXPECT_EQ(r->sType, VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO_KHR);
  ASSERT_EQ(r->colorAttachmentCount, 2u);
  EXPECT_EQ(r->pColorAttachmentFormats[0], two[0]);
  EXPECT_EQ(r->pColorAttachmentFormats[1], two[1]);
  EXPECT_EQ(r->depthAttachmentFormat, VK_FORMAT_D32_SFLOAT);
  EXPECT_EQ(dyn->d.info.renderPass, VkRenderPass(VK_NULL_HANDLE));

  const auto rp   = reinterpret_cast<VkRenderPass>(uintptr_t(5));
  // The same formats are passed as before, but with a render pass handle. The pass already fixes
  // the formats, so the rendering structure must drop out of the chain.
  const auto pass = describe(RS(), {}, VertFrag, 2, Topology::Triangles, 0, rp, &info);
  EXPECT_EQ(pass->d.info.pNext, nullptr);
  EXPECT_EQ(pass->d.info.renderPass, rp);
}

// Each row after the first changes one input from the matching set and expects a different
// instance, which shows that every one of these inputs takes part in the comparison.
TEST(PipelineInstanceKey, FormatsLayoutAndStrideDecide) {
  const VkFormat a[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT};
  const VkFormat b[] = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
  const auto lay     = reinterpret_cast<VkPipelineLayout>(uintptr_t(3));
  Pso::InstDr inst;
  inst.pLay        = lay;
  inst.stride      = 32;
  // The formats pointer is null on purpose: an instance keeps its colour formats in colorFrm, and
  // the comparison has to read them there and not through the stored structure.
  inst.lay         = rendering(nullptr, 2, VK_FORMAT_D32_SFLOAT);
  inst.colorFrm[0] = a[0];
  inst.colorFrm[1] = a[1];
  struct Case {
    const char* what;
    VkPipelineRenderingCreateInfoKHR info;
    VkPipelineLayout lay;
    size_t stride;
    bool same;
  };
  // The view mask and the stencil format are set by hand because rendering() leaves both at zero.
  auto withView                       = rendering(a, 2, VK_FORMAT_D32_SFLOAT);
  withView.viewMask                   = 1;
  auto withStencil                    = rendering(a, 2, VK_FORMAT_D32_SFLOAT);
  withStencil.stencilAttachmentFormat = VK_FORMAT_S8_UINT;
  // In the second-format row the first entries agree, so a comparison that stopped after one
  // format would miss the difference. The row with fewer attachments shows that an equal prefix is
  // not enough.
  for (auto& c : {Case{"equal", rendering(a, 2, VK_FORMAT_D32_SFLOAT), lay, 32, true},
                  Case{"stride", rendering(a, 2, VK_FORMAT_D32_SFLOAT), lay, 36, false},
                  Case{"layout", rendering(a, 2, VK_FORMAT_D32_SFLOAT), VK_NULL_HANDLE, 32, false},
                  Case{"second format", rendering(b, 2, VK_FORMAT_D32_SFLOAT), lay, 32, false},
                  Case{"fewer attachments", rendering(a, 1, VK_FORMAT_D32_SFLOAT), lay, 32, false},
                  Case{"depth", rendering(a, 2, VK_FORMAT_D16_UNORM), lay, 32, false},
                  Case{"stencil", withStencil, lay, 32, false}, Case{"view mask", withView, lay, 32, false}})
    EXPECT_EQ(Pso::sameKey(inst, c.info, c.lay, c.stride), c.same) << c.what;
}

// Builds the shader from the fixture's compiled words, with the length given in bytes.
Shader reflect(const char* fixture) {
  const auto& f = vantor_kit::shaderFixture(fixture);
  return Shader(f.words, f.bytes);
}

TEST(PipelineStages, WorkGroupSizeComesFromTheTaskStageElseTheMeshStage) {
  const Shader task = reflect("task.task"), mesh = reflect("mesh.mesh"), frag = reflect("basic.frag");
  // The mesh stage stands before the task stage and a null entry lies between them, so the result
  // must depend on the stage and not on the order, and gaps must be skipped.
  const Shader* all[]      = {&frag, &mesh, nullptr, &task};
  const Shader* meshOnly[] = {&frag, &mesh};
  const Shader* classic[]  = {&frag, nullptr};
  // The task stage's size of 32 wins over the mesh stage's 16, because with a task stage present
  // the draw launches task work groups.
  EXPECT_EQ(Pso::workGroupSizeOf(all, 4), IVec3(32, 1, 1));
  EXPECT_EQ(Pso::workGroupSizeOf(meshOnly, 2), IVec3(16, 1, 1));
  // With neither stage there is no work group, and the default IVec3 is returned.
  EXPECT_EQ(Pso::workGroupSizeOf(classic, 2), IVec3());
}

TEST(PipelineStages, StagesTheDeviceLacksAreRefused) {
  struct Case {
    R::Stage stage;
    bool tess, geom, task, mesh, want;
  };
  // Vertex, fragment and compute are accepted with all four features off. Control, geometry, task
  // and mesh have two rows each: one with every feature but their own, which is refused, and one
  // with just their own, which is accepted. This catches a stage that is tied to the wrong
  // feature.
  for (auto c :
       {Case{R::Vertex, false, false, false, false, true},
        Case{R::Fragment, false, false, false, false, true},
        Case{R::Compute, false, false, false, false, true}, Case{R::Control, false, true, true, true, false},
        Case{R::Control, true, false, false, false, true}, Case{R::Evaluate, false, true, true, true, false},
        Case{R::Geometry, true, false, true, true, false}, Case{R::Geometry, false, true, false, false, true},
        Case{R::Task, true, true, false, true, false}, Case{R::Task, false, false, true, false, true},
        Case{R::Mesh, true, true, true, false, false}, Case{R::Mesh, false, false, false, true, true}}) {
    AbstractGraphicsApi::Props p;
    p.tesselationShader   = c.tess;
    p.geometryShader      = c.geom;
    p.meshlets.taskShader = c.task;
    p.meshlets.meshShader = c.mesh;
    EXPECT_EQ(VShader::stageSupported(p, c.stage), c.want) << int(c.stage);
  }
}

// Takes the place of vkCreateShaderModule. It ignores its arguments and reports a rejected shader,
// so the error path runs without a device or a broken shader.
VKAPI_ATTR VkResult VKAPI_CALL failingCreate(VkDevice, const VkShaderModuleCreateInfo*,
                                             const VkAllocationCallbacks*, VkShaderModule*) {
  return VK_ERROR_INVALID_SHADER_NV;
}

TEST(ShaderModuleCreation, AFailureNamesTheSourceFile) {
  const auto words = vantor_kit::shaderWords("basic.vert");
  try {
    // The size is in bytes, four per SPIR-V word. The null device is acceptable here because
    // failingCreate does not use it.
    VShader::createModule(VK_NULL_HANDLE, words.data(), words.size() * 4, "shader/main.vert", failingCreate);
    // Reached when nothing was thrown, which would otherwise let the test pass without checking
    // anything.
    FAIL() << "accepted";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), GraphicsErrc::InvalidShaderModule);
    // A search with rfind from position 0 can match just at the start, so this checks that the
    // message begins with the quoted file name.
    EXPECT_EQ(std::string(e.what()).rfind("\"shader/main.vert\"", 0), 0u) << e.what();
  }
}

// Vulkan does not allow a push constant range of size 0, so a block with a stage but no size must
// give a count of 0 and not an empty range.
TEST(PipelineLayoutDescription, APushRangeOnlyForAPushBlockWithASize) {
  R::PushBlock none;
  none.stage = R::Vertex;
  EXPECT_EQ(VPsoLayoutCache::describe(none).pushCount, 0u);
  R::PushBlock pb;
  // The stages form a bit mask, and both have to come out as their Vulkan flags in a single range
  // of 80 bytes.
  pb.stage     = R::Vertex | R::Fragment;
  pb.size      = 80;
  const auto d = VPsoLayoutCache::describe(pb);
  ASSERT_EQ(d.pushCount, 1u);
  EXPECT_EQ(d.push.offset, 0u);
  EXPECT_EQ(d.push.size, 80u);
  EXPECT_EQ(d.push.stageFlags, VkShaderStageFlags(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
}

}  // namespace
