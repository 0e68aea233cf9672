/*
 * Checks that a device without ray queries refuses acceleration structure work, both through the
 * API's create calls and when a build is recorded straight into a command buffer. One helper runs
 * each call and inspects the exception, while the test supplies ordinary buffers for a single
 * triangle. On a device that reports ray queries the test skips itself.
 */
#include "gputest.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vblasbuildctx.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>

#include <cstring>
#include <functional>
#include <string>
#include <system_error>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;

namespace {

using GpuRayQueryGate = GpuTest;

// The error code does not say which extension is lacking, so the message has to name it too. An
// exception of another type is not caught here and fails the whole test.
void expectRefusal(const std::function<void()>& fn, const char* what) {
  SCOPED_TRACE(what);
  try {
    fn();
    ADD_FAILURE() << "not refused";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), make_error_code(GraphicsErrc::UnsupportedExtension));
    EXPECT_NE(std::string(e.what()).find("rayQuery"), std::string::npos) << e.what();
  }
}

// The build path itself needs a GPU with ray queries; lavapipe has none, so what runs here is the
// refusal that keeps the missing entry points from being called.
TEST_F(GpuRayQueryGate, DevicesWithoutRayQueryRefuseEveryBuild) {
  if (device().props.raytracing.rayQuery) GTEST_SKIP() << "this GPU has ray queries";
  ASSERT_EQ(device().vkCmdBuildAccelerationStructures, nullptr);

  // One triangle: three vertices of 36 bytes and three 4-byte indices, matching the stride, counts
  // and index class set below.
  VBuffer vbo = device().allocator.alloc(nullptr, 36 * 3, MemUsage::VertexBuffer, BufferHeap::Upload);
  VBuffer ibo = device().allocator.alloc(nullptr, 4 * 3, MemUsage::IndexBuffer, BufferHeap::Upload);
  Api::RtGeometry geom;
  geom.vbo    = &vbo;
  geom.ibo    = &ibo;
  geom.vboSz  = 3;
  geom.stride = 36;
  geom.iboSz  = 3;
  geom.icls   = IndexClass::i32;
  expectRefusal([&] { api().createBottomAccelerationStruct(&device(), &geom, 1); }, "bottom level");
  // Zero instances must not slip through as a build with nothing to do.
  expectRefusal([&] { api().createTopAccelerationStruct(&device(), nullptr, nullptr, 0); },
                "top level, empty");
  RtInstance inst;
  Api::AccelerationStructure* none = nullptr;
  expectRefusal([&] { api().createTopAccelerationStruct(&device(), &inst, &none, 1); }, "top level");

  VCommandBuffer cmd(device(), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
  cmd.begin();
  VBlasBuildCtx ctx;
  VBuffer empty;
  expectRefusal([&] { cmd.buildBlas(VK_NULL_HANDLE, vbo, ctx, vbo); }, "recorded bottom level");
  expectRefusal([&] { cmd.buildTlas(VK_NULL_HANDLE, vbo, empty, 0, vbo); }, "recorded top level");
  // After two refusals the command buffer must still end, submit and complete.
  cmd.end();
  device().submit(cmd)->wait();
}

}  // namespace
