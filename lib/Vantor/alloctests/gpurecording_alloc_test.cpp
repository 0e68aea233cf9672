/*
 * Records a compute dispatch and three render passes into a real Vulkan command buffer and checks
 * that a warm recording takes nothing from the heap. Shaders, pipelines, buffers and textures are
 * set up first, then the frame lambda is recorded and submitted twice to warm up, and the third
 * recording is measured. Submissions stay outside the measured stretch.
 */
#include "countingnew.h"

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkan/vtexture.h>
#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/renderstate.h>
#include <vantor_kit/recordingshaders.h>
#include <vantor_kit/residentdrivers.h>

#include <gtest/gtest.h>

#include <memory>
#include <system_error>

using namespace Vantor;
using namespace Vantor::Detail;
using Api = AbstractGraphicsApi;
using vantor_kit::RecordingShaders;

// The driver's shader compiler frees through a different allocator entry than it allocated with
// once this program's counting allocator wraps malloc; that pairing is the counter's doing, not a
// fault, so the mismatch check is off in this program only.
extern "C" const char* __asan_default_options() {
  return "alloc_dealloc_mismatch=0";
}

namespace {

TEST(GpuAllocations, AWarmRecordingOfPassesDrawsAndDispatchesAllocatesNothing) {
  // Without the validation layer: it is C++ and its own allocations would be counted here.
  VulkanApi api;
  vantor_kit::keepVulkanDriversLoaded();
  // Declared outside the block below, so the device outlives the resources, pipelines and command
  // buffer made from it.
  std::unique_ptr<VDevice> device(static_cast<VDevice*>(api.createDevice("")));
  auto& dev = *device;
  {
    auto sh = [&](vantor_kit::SpirvProgram p) { return api.createShader(&dev, p.words, p.bytes); };
    auto vs = sh(RecordingShaders::tintVert());
    auto fs = sh(RecordingShaders::countFrag());
    auto cs = sh(RecordingShaders::addComp());
    const Api::Shader* stages[] = {vs.get(), fs.get()};
    RenderState st;
    // Without culling the winding of the triangle does not matter.
    st.setCullFaceMode(RenderState::CullMode::NoCull);
    auto draw = api.createPipeline(&dev, st, Topology::Triangles, stages, 2);
    auto comp = api.createComputePipeline(&dev, cs.get());

    const MemUsage storage = MemUsage::StorageBuffer | MemUsage::Transfer;
    const float one[4]     = {1, 1, 1, 1};
    VBuffer ubo[2]         = {dev.allocator.alloc(one, 16, MemUsage::UniformBuffer, BufferHeap::Upload),
                              dev.allocator.alloc(one, 16, MemUsage::UniformBuffer, BufferHeap::Upload)};
    VBuffer hits           = dev.allocator.alloc(nullptr, 4, storage, BufferHeap::Device);
    VBuffer a              = dev.allocator.alloc(nullptr, 64, storage, BufferHeap::Device);
    VBuffer b              = dev.allocator.alloc(nullptr, 64, storage, BufferHeap::Device);
    // Three corners of two floats each, which is the 8-byte stride and the count of 3 passed to
    // draw below.
    const float tri[6]     = {-1, -1, 1, -1, -1, 1};
    VBuffer vbo = dev.allocator.alloc(tri, sizeof(tri), MemUsage::VertexBuffer, BufferHeap::Upload);
    VTexture rt = dev.allocator.alloc(32, 32, 0, 1, TextureFormat::RGBA8, false);
    VTexture z  = dev.allocator.alloc(32, 32, 0, 1, TextureFormat::Depth32F, false);

    // This first submission deals with the layouts of the two textures before a frame uses them as
    // attachments. It is waited for because the frames begin the same command buffer again.
    VCommandBuffer cmd(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    cmd.begin();
    cmd.bless(rt, ResourceLayout::Default);
    cmd.bless(z, ResourceLayout::Default);
    cmd.end();
    dev.submit(cmd)->wait();

    FrameBufferDesc fbo;
    // Slot 0 is the colour target and slot 1 the depth target; format, attachment and load/store
    // entries of one slot must describe the same texture.
    fbo.frm[0]          = TextureFormat::RGBA8;
    fbo.att[0]          = &rt;
    fbo.desc[0].load    = AccessOp::Clear;
    fbo.desc[0].store   = AccessOp::Preserve;
    fbo.frm[1]          = TextureFormat::Depth32F;
    fbo.att[1]          = &z;
    fbo.desc[1].load    = AccessOp::Clear;
    fbo.desc[1].store   = AccessOp::Preserve;
    const float tint[4] = {0, 1, 0, 1};
    auto frame          = [&] {
      cmd.begin();
      cmd.setComputePipeline(*comp);
      cmd.setBinding(0, &a, 0);
      cmd.setBinding(1, &b, 0);
      // The size is in bytes: 4 passes just the first float of tint, while the draws below pass
      // all 16 bytes.
      cmd.setPushData(tint, 4);
      cmd.dispatch(4, 1, 1);
      for (int pass = 0; pass < 3; ++pass) {
        // The 32 by 32 area matches the size both textures were allocated with.
        cmd.beginRendering(fbo, 2, 32, 32);
        cmd.setPipeline(*draw);
        cmd.setBinding(1, &hits, 0);
        for (int i = 0; i < 200; ++i) {
          // Switching between two buffers gives neighbouring draws different bindings, so a frame
          // of 3 passes with 200 draws changes this binding for each of its 600 draws.
          cmd.setBinding(0, &ubo[i % 2], 0);
          cmd.setPushData(tint, sizeof(tint));
          cmd.draw(&vbo, 8, 0, 3, 0, 1);
        }
        cmd.setDebugMarker("pass");
        cmd.endRendering();
      }
      cmd.end();
    };
    // Two warm-up frames: the pipeline instances, descriptor pools and chunk list take their room.
    for (int i = 0; i < 2; ++i) {
      frame();
      // The wait has to come before the next frame(): a command buffer must not be begun again
      // while the GPU may still be executing it.
      dev.submit(cmd)->wait();
    }
    // The last warm-up submission has finished by now, so the difference covers recording alone.
    const auto before = allocationCount();
    frame();
    EXPECT_EQ(allocationCount(), before);
    dev.submit(cmd)->wait();
  }
  dev.waitIdle();
}

}  // namespace
