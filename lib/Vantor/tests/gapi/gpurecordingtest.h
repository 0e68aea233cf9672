/*
 * Gives tests a fixture for recording on the Vulkan backend and then looking at the commands. A
 * test takes a command buffer wired to the fixture's log, records passes and hands it to run(),
 * which ends it, submits it and blocks until the GPU is done, so host buffers can be read
 * afterwards.
 */
#pragma once

#include "gputest.h"

#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/gapi/vulkan/vtexture.h>

#include <memory>
#include <vector>

namespace gpu_recording {

using namespace Vantor;
using namespace Vantor::Detail;

// Command buffers recorded straight on the Vulkan backend, with the command log attached.
struct GpuRecording : GpuTest {
  std::unique_ptr<VCommandBuffer> commandBuffer() {
    auto cmd = std::make_unique<VCommandBuffer>(device(), VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
    cmd->log = &log;
    return cmd;
  }
  void run(VCommandBuffer& cmd) {
    cmd.end();
    device().submit(cmd)->wait();
  }
  VBuffer hostBuffer(size_t size) {
    return device().allocator.alloc(nullptr, size, MemUsage::Transfer | MemUsage::StorageBuffer,
                                    BufferHeap::Upload);
  }
  VTexture target(uint32_t w, uint32_t h, TextureFormat f = TextureFormat::RGBA8) {
    return device().allocator.alloc(w, h, 0, 1, f, false);
  }
  std::vector<VkCommandBuffer> chunkList(VCommandBuffer& cmd) {
    std::vector<VkCommandBuffer> r;
    cmd.chunks.forEach([&](VCommandBuffer::Chunk& c) { r.push_back(c.impl); });
    return r;
  }
  // A one-attachment description; depth entries go last as the encoder puts them.
  struct Pass {
    FrameBufferDesc fbo;
    size_t count = 0;
    // Keeps a pointer to the texture, which must outlive the use of fbo. count is both the next
    // free slot and the number passed to beginRendering.
    void add(VTexture& t, TextureFormat f, AccessOp load, AccessOp store, Vec4 clear = {}) {
      fbo.frm[count]        = f;
      fbo.att[count]        = &t;
      fbo.desc[count].load  = load;
      fbo.desc[count].store = store;
      fbo.desc[count].clear = clear;
      ++count;
    }
  };
  void pass(VCommandBuffer& cmd, const Pass& p, uint32_t w, uint32_t h) {
    cmd.beginRendering(p.fbo, p.count, w, h);
    cmd.endRendering();
  }
  // Without dynamic rendering, passes are logged as BeginRenderPass instead of BeginRendering.
  bool emulated() { return !device().props.hasDynRendering; }

  Vantor::Detail::VCommandLog log;
};

}  // namespace gpu_recording
