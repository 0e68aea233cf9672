// The converted programs at work on the device: meshlets and task records written by the compute
// modules, and the vertex modules drawing them.
#include "meshconverterprobe.h"

#include <vantor_kit/gpuenvironment.h>
#include <vantor_kit/meshemulationhost.h>
#include <vantor_kit/shaderfixtures.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/device.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/graphics/renderstate.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

using libspirv::MutableBytecode;
using Vantor::Detail::MeshConverter;
using vantor_kit::MeshEmulationHost;
using Probe = Vantor::Detail::MeshConverterProbe;

namespace {

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, sizeof(w));
  return w;
}

std::vector<uint32_t> wordsOf(const MutableBytecode& m) {
  return {m.opcodes(), m.opcodes() + m.size()};
}

struct Conversion {
  Conversion(const char* fixture, bool deferred = false, bool shared = true)
      : source(vantor_kit::shaderWords(fixture)), module(source.data(), source.size()), conv(module) {
    conv.options.deferredMeshShading = deferred;
    conv.options.varyingInSharedMem  = shared;
    conv.exec();
  }
  std::vector<uint32_t> compute() { return wordsOf(conv.computeShader()); }
  std::vector<uint32_t> vertex() { return wordsOf(conv.vertexPassthrough()); }
  uint32_t slot(const char* varying) { return Probe(conv).writeOffset(varying); }
  uint32_t varCount() { return Probe(conv).varCount(); }

  std::vector<uint32_t> source;
  MutableBytecode module;
  MeshConverter conv;
};

class MeshEmulationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    env = std::make_unique<vantor_kit::GpuEnvironment>();
    if (!env->hasDevice()) GTEST_SKIP() << "no Vulkan device";
    if (!env->device().props.hasDynRendering) GTEST_SKIP() << "dynamic rendering is masked or missing";
    host = std::make_unique<MeshEmulationHost>(env->device());
  }
  void TearDown() override {
    host.reset();
    if (env) {
      env->shutdown();
      EXPECT_EQ(env->joinedErrors(), "");
    }
  }

  // Every heap word from `from` on still holds the host's pattern.
  void expectUntouchedFrom(uint32_t from) {
    for (uint32_t i = from; i < host->heapWords(); ++i)
      if (host->heap()[i] != MeshEmulationHost::Pattern) {
        ADD_FAILURE() << "heap word " << i << " written past the allocations (grow " << host->grow() << ")";
        return;
      }
  }

  uint32_t pixel(const std::vector<uint32_t>& image, uint32_t width, uint32_t x, uint32_t y) {
    return image.at(size_t(y) * width + x);
  }

  std::unique_ptr<vantor_kit::GpuEnvironment> env;
  std::unique_ptr<MeshEmulationHost> host;
};

}  // namespace

// Four vertices, two triangles and 8 slots per vertex, in three workgroups.
TEST_F(MeshEmulationRun, SetMeshOutputsAllocatesAndRegistersMeshlets) {
  Conversion c("ext_quad.mesh");
  ASSERT_EQ(c.varCount(), 8u);
  host->indirect()[0] = 7;  // drawId
  host->dispatch(c.compute(), 3);

  EXPECT_EQ(host->grow(), 3u * 38u);
  EXPECT_EQ(host->indirect()[1], 3u * 6u);
  const auto meshlets = host->meshlets();
  ASSERT_EQ(meshlets.size(), 3u);
  std::set<uint32_t> starts;
  for (const auto& m : meshlets) {
    EXPECT_EQ(m.drawId, 7u);
    EXPECT_EQ(m.size, 6u);
    EXPECT_EQ(m.ptr % 38u, 0u) << "allocations are whole and disjoint";
    starts.insert(m.ptr);
    const uint32_t expected[] = {0, 1, 2, 1, 3, 2};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(host->heap()[m.ptr + k], m.ptr + 6 + 8 * expected[k]);
  }
  EXPECT_EQ(starts.size(), 3u);
  expectUntouchedFrom(host->grow());

  // Every vertex record in slot order, floats as their bits: vertex t of workgroup w sits at
  // (-1 + 0.5 w + 0.5 (t & 1), -1 + 0.5 (t >> 1)), red in workgroup 0, green elsewhere.
  const uint32_t pos = c.slot("gl_MeshVerticesEXT"), col = c.slot("color");
  std::set<uint32_t> groups;
  for (const auto& m : meshlets) {
    const uint32_t* first = host->heap() + m.ptr + 6;
    float x0;
    std::memcpy(&x0, &first[pos], sizeof(x0));
    const uint32_t w = uint32_t((x0 + 1.0f) / 0.5f + 0.25f);
    groups.insert(w);
    for (uint32_t t = 0; t < 4; ++t) {
      const uint32_t* rec = first + 8 * t;
      const float x = -1.0f + 0.5f * float(w) + 0.5f * float(t & 1u), y = -1.0f + 0.5f * float(t >> 1);
      EXPECT_EQ(std::vector<uint32_t>(rec + pos, rec + pos + 4),
                (std::vector<uint32_t>{bits(x), bits(y), bits(0.0f), bits(1.0f)}))
          << "workgroup " << w << " vertex " << t;
      const float g = w == 0 ? 0.0f : 1.0f;
      EXPECT_EQ(std::vector<uint32_t>(rec + col, rec + col + 4),
                (std::vector<uint32_t>{bits(1.0f - g), bits(g), bits(0.0f), bits(1.0f)}))
          << "workgroup " << w << " vertex " << t;
    }
  }
  EXPECT_EQ(groups, (std::set<uint32_t>{0, 1, 2}));
}

// Deferred: only the indices are stored, as workgroup x * group size + vertex; the varyings in
// shared memory are not flushed anywhere past the allocation.
TEST_F(MeshEmulationRun, DeferredMeshletsHoldOnlyIndices) {
  Conversion c("ext_quad.mesh", true, true);
  host->dispatch(c.compute(), 3);
  EXPECT_EQ(host->grow(), 3u * 6u);
  std::set<uint32_t> groups;
  for (const auto& m : host->meshlets()) {
    ASSERT_EQ(m.size, 6u);
    const uint32_t wg = host->heap()[m.ptr] / 4;
    groups.insert(wg);
    const uint32_t expected[] = {0, 1, 2, 1, 3, 2};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(host->heap()[m.ptr + k], wg * 4 + expected[k]);
  }
  EXPECT_EQ(groups, (std::set<uint32_t>{0, 1, 2}));
  expectUntouchedFrom(host->grow());
}

TEST_F(MeshEmulationRun, TaskRecordsAndTheirCounters) {
  Conversion c("ext_payload.task");
  host->dispatch(c.compute(), 2);  // workgroup 1 launches (2, 0, 1): nothing
  EXPECT_EQ(host->grow(), 5u);
  const auto tasks = host->tasklets();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].size, 4u);
  EXPECT_EQ(host->indirect()[1], 4u);
  const uint32_t* rec = host->heap() + tasks[0].ptr;
  EXPECT_EQ(std::vector<uint32_t>(rec, rec + 5), (std::vector<uint32_t>{4, 1, 1, 0x3F800000u, 0x40000000u}));
  expectUntouchedFrom(host->grow());
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(host->descriptorBlock()[3 + 3 + k], MeshEmulationHost::Pattern);
}

// A lookup table over a task record of counts (3, 2, 1) and the payload 1.5, 2.5 at word 100.
TEST_F(MeshEmulationRun, HeadRestoresPayloadAndWorkgroupId) {
  Conversion c("ext_payload.mesh");
  const uint32_t task[] = {3, 2, 1, bits(1.5f), bits(2.5f)};
  std::copy(std::begin(task), std::end(task), host->heap() + 100);
  for (uint32_t x = 0; x < 6; ++x) host->heap()[10 + x] = x << 20 | 100u;
  host->heapBlock()[0] = 200;  // allocations behind the host's words
  host->indirect()[7]  = 10;   // lutPtr
  host->dispatch(c.compute(), 6);

  const uint32_t seen = c.slot("seen"), group = c.slot("group");
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> ids;
  for (const auto& m : host->meshlets()) {
    const uint32_t* rec = host->heap() + m.ptr + 3;  // vertex 0
    EXPECT_EQ(rec[seen], bits(1.5f));
    EXPECT_EQ(rec[seen + 1], bits(2.5f));
    ids.emplace(rec[group], rec[group + 1], rec[group + 2]);
  }
  const std::set<std::tuple<uint32_t, uint32_t, uint32_t>> expected = {
      {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
  EXPECT_EQ(ids, expected);  // entry 5 << 20 | 100 is (2, 1, 0)
}

TEST_F(MeshEmulationRun, WithoutLookupTableTheBuiltinIdCounts) {
  Conversion c("ext_payload.mesh");
  host->dispatch(c.compute(), 3);
  const uint32_t group = c.slot("group");
  std::set<std::tuple<uint32_t, uint32_t, uint32_t>> ids;
  for (const auto& m : host->meshlets()) {
    const uint32_t* rec = host->heap() + m.ptr + 3;
    ids.emplace(rec[group], rec[group + 1], rec[group + 2]);
  }
  EXPECT_EQ(ids, (std::set<std::tuple<uint32_t, uint32_t, uint32_t>>{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}));
}

// Varyings straight to the heap: the vec4 of vertex 3 lands in slots 9 * 3 + its first slot on.
TEST_F(MeshEmulationRun, StoresWithoutSharedMemoryGoToTheHeap) {
  Conversion c("ext_block.mesh", false, false);
  ASSERT_EQ(c.varCount(), 9u);
  host->dispatch(c.compute(), 1);
  const auto meshlets = host->meshlets();
  ASSERT_EQ(meshlets.size(), 1u);
  const uint32_t ptr  = meshlets[0].ptr;
  const uint32_t vbo  = ptr + 3;
  const uint32_t tint = c.slot("tint");
  const uint32_t* v3  = host->heap() + vbo + 9 * 3 + tint;
  EXPECT_EQ(std::vector<uint32_t>(v3, v3 + 4), (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f)}));
  for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(host->heap()[ptr + k], vbo + 9 * k);
  const uint32_t pos = c.slot("gl_MeshVerticesEXT");
  EXPECT_EQ(host->heap()[vbo + 9 * 2 + pos], bits(2.0f));
  EXPECT_EQ(host->heap()[vbo + 9 * 2 + pos + 4], bits(1.0f));  // the point size
}

// The cull distance that the program never writes comes out zero, whether the varyings pass
// through shared memory or go straight to the heap (where the host's pattern would show); the
// clip distances it writes keep their values. Record: position, two clip distances, the cull one.
TEST_F(MeshEmulationRun, DistancesTheProgramNeverWritesAreZero) {
  for (bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared memory" : "straight to the heap");
    host->reset();
    Conversion c("ext_distances.mesh", false, shared);
    ASSERT_EQ(c.varCount(), 7u);
    host->dispatch(c.compute(), 2);
    const auto meshlets = host->meshlets();
    ASSERT_EQ(meshlets.size(), 2u);
    const uint32_t block = c.slot("gl_MeshVerticesEXT");
    for (const auto& m : meshlets)
      for (uint32_t v = 0; v < 4; ++v) {
        const uint32_t* rec = host->heap() + m.ptr + 6 + 7 * v + block;
        EXPECT_EQ(std::vector<uint32_t>(rec + 4, rec + 7),
                  (std::vector<uint32_t>{bits(0.5f), bits(float(v)), 0u}))
            << "vertex " << v;
      }
    expectUntouchedFrom(host->grow());
  }
}

// The pass-through shader over a heap the host wrote: a vec4 at Location 2 and a uint at 3.
TEST_F(MeshEmulationRun, PassThroughReadsVertexRecords) {
  Conversion c("ext_tag.mesh");
  const uint32_t pos = c.slot("gl_MeshVerticesEXT"), tint = c.slot("tint"), tag = c.slot("tag");
  const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
  const uint32_t records[]  = {40, 60, 80};
  for (int v = 0; v < 3; ++v) {
    uint32_t* rec = host->heap() + records[v];
    rec[pos]      = bits(corners[v][0]);
    rec[pos + 1]  = bits(corners[v][1]);
    rec[pos + 2]  = bits(0.0f);
    rec[pos + 3]  = bits(1.0f);
    rec[tint]     = bits(0.25f);
    rec[tint + 1] = bits(0.5f);
    rec[tint + 2] = bits(0.0f);
    rec[tint + 3] = bits(1.0f);
    rec[tag]      = 0x7F40u;
  }
  const auto image = host->draw(c.vertex(), vantor_kit::shaderWords("tag.frag"), VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST,
                                {40, 60, 80}, 8, 8);
  EXPECT_EQ(pixel(image, 8, 3, 3), 0x7F408040u);  // A 0x7F, B 0x40 from the uint; G 0.5, R 0.25
}

// Vertex 70 of a group of 32 is invocation 6 of workgroup 2: it lands in column 6, row 2.
TEST_F(MeshEmulationRun, MeshAsVertexRecoversInvocationAndWorkgroup) {
  Conversion c("ext_deferred.mesh", true);
  const auto image =
      host->draw(c.vertex(), vantor_kit::shaderWords("who.frag"), VK_PRIMITIVE_TOPOLOGY_POINT_LIST, {}, 32, 4, 70, 1);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 32; ++x)
      EXPECT_EQ(pixel(image, 32, x, y), x == 6 && y == 2 ? 0xFF000206u : 0u) << x << ", " << y;
}

// End to end: the compute module fills the heap, the host turns the meshlets' index blocks into
// an index buffer, and the vertex module draws the quads of two workgroups.
TEST_F(MeshEmulationRun, QuadsOfSeveralWorkgroupsAppear) {
  for (bool deferred : {false, true}) {
    host->reset();
    Conversion c("ext_quad.mesh", deferred);
    host->dispatch(c.compute(), 2);
    const auto indices = host->meshletIndices();
    ASSERT_EQ(indices.size(), 12u);
    const auto image = host->draw(c.vertex(), vantor_kit::shaderWords("color.frag"),
                                  VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, indices, 64, 64);
    // Workgroup 0 covers pixels 0..15 in x and y, workgroup 1 pixels 16..31 in x.
    EXPECT_EQ(pixel(image, 64, 8, 8), 0xFF0000FFu) << "deferred " << deferred;
    EXPECT_EQ(pixel(image, 64, 24, 8), 0xFF00FF00u) << "deferred " << deferred;
    EXPECT_EQ(pixel(image, 64, 40, 8), 0u) << "deferred " << deferred;
    EXPECT_EQ(pixel(image, 64, 8, 24), 0u) << "deferred " << deferred;
  }
}

// The same meshlets through the device's own mesh stage (Mesa 25's lavapipe has one) and through
// the emulation: the pictures match pixel for pixel.
TEST_F(MeshEmulationRun, NativeMeshShadersDrawWhatTheEmulationDraws) {
  if (!env->device().props.meshlets.meshShader) GTEST_SKIP() << "the device has no mesh shaders";
  constexpr uint32_t W = 64, H = 64;
  Conversion c("ext_quad.mesh");
  host->dispatch(c.compute(), 2);
  const auto emulated = host->draw(c.vertex(), vantor_kit::shaderWords("color.frag"),
                                   VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, host->meshletIndices(), W, H);

  std::vector<uint32_t> native(size_t(W) * H);
  {
    Vantor::Device dev(env->api());
    auto shader = [&](const char* name) {
      const auto& f = vantor_kit::shaderFixture(name);
      return dev.shader(f.words, f.bytes);
    };
    Vantor::RenderState st;
    st.setCullFaceMode(Vantor::RenderState::CullMode::NoCull);
    const auto pso = dev.pipeline(st, Vantor::Shader(), shader("ext_quad.mesh"), shader("color.frag"));
    auto target    = dev.attachment(Vantor::TextureFormat::RGBA8, W, H);
    auto cmd       = dev.commandBuffer();
    {
      auto enc = cmd.startEncoding(dev);
      enc.setFramebuffer({{target, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}});
      enc.setPipeline(pso);
      enc.dispatchMesh(2, 1, 1);
    }
    dev.submit(cmd).wait();
    const Vantor::Pixmap shown = dev.readPixels(Vantor::textureCast(target));
    ASSERT_EQ(shown.dataSize(), native.size() * 4);
    std::memcpy(native.data(), shown.data(), shown.dataSize());
  }
  ASSERT_EQ(emulated.size(), native.size());
  size_t differ = 0, drawn = 0;
  for (size_t i = 0; i < native.size(); ++i) {
    differ += native[i] != emulated[i] ? 1 : 0;
    drawn += native[i] != 0 ? 1 : 0;
  }
  EXPECT_EQ(differ, 0u);
  EXPECT_EQ(drawn, size_t(2 * 16 * 16)) << "two quads of 16 x 16 pixels";
}

// End to end with a task stage: the task module's records, a lookup table built from its
// descriptors, and the mesh module reading each payload and workgroup id.
TEST_F(MeshEmulationRun, TaskThenMesh) {
  Conversion task("ext_payload.task");
  Conversion mesh("ext_payload.mesh");
  host->dispatch(task.compute(), 2);
  const auto tasks = host->tasklets();
  ASSERT_EQ(tasks.size(), 1u);

  uint32_t lut   = host->grow();
  uint32_t total = 0;
  for (const auto& t : tasks)
    for (uint32_t i = 0; i < t.size; ++i) host->heap()[lut + total++] = i << 20 | t.ptr;
  host->heapBlock()[0] = lut + total;
  std::fill_n(host->descriptorBlock(), 3, 0u);
  host->indirect()[1] = 0;
  host->indirect()[7] = lut;
  host->dispatch(mesh.compute(), total);

  const uint32_t seen = mesh.slot("seen"), group = mesh.slot("group");
  std::set<uint32_t> xs;
  const auto meshlets = host->meshlets();
  ASSERT_EQ(meshlets.size(), 4u);
  for (const auto& m : meshlets) {
    const uint32_t* rec = host->heap() + m.ptr + 3;
    EXPECT_EQ(rec[seen], bits(1.0f));
    EXPECT_EQ(rec[seen + 1], bits(2.0f));
    EXPECT_EQ(rec[group + 1], 0u);
    EXPECT_EQ(rec[group + 2], 0u);
    xs.insert(rec[group]);
  }
  EXPECT_EQ(xs, (std::set<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(host->indirect()[1], 4u * 3u);
}
