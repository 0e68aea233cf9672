#pragma once

#include <Vantor/utility/export.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Vantor::Detail {

// What a command buffer recorded, kind and key arguments of each command, kept only while a test
// attaches one (the recording code checks a null pointer and nothing else).
class VANTOR_API VCommandLog final {
 public:
  enum Kind : uint8_t {
    PipelineBarrier,
    CopyBuffer,
    UpdateBuffer,
    FillBuffer,
    CopyBufferToImage,
    CopyImageToBuffer,
    ClearColorImage,
    BlitImage,
    AllocateCommandBuffer,
    FreeCommandBuffer,
    BeginRendering,
    EndRendering,
    BeginRenderPass,
    EndRenderPass,
    SetViewport,
    SetScissor,
    BindPipeline,
    BindDescriptorSet,
    PushConstants,
    BindVertexBuffer,
    BindIndexBuffer,
    Draw,
    DrawIndexed,
    DrawIndirect,
    DrawMeshTasks,
    DrawMeshTasksIndirect,
    Dispatch,
    DispatchIndirect,
    DebugMarkerBegin,
    DebugMarkerEnd,
  };

  struct ImageBarrier {
    uint64_t image     = 0;
    uint32_t oldLayout = 0;
    uint32_t newLayout = 0;
    uint32_t aspect    = 0;
    uint32_t baseMip   = 0;
    uint32_t mipCount  = 0;
  };

  // One attachment of a pass as Vulkan received it.
  struct Attachment {
    uint64_t view    = 0;
    uint32_t format  = 0;
    uint32_t layout  = 0;
    uint32_t loadOp  = 0;
    uint32_t storeOp = 0;
    float clear[4]   = {};
    bool depth       = false;
  };

  struct Entry {
    Kind kind = PipelineBarrier;
    // Per kind: barrier {src stage, dst stage, memory barriers}; copy {src offset, dst offset, size};
    // update {offset, size}; fill {offset, size, value}; image copies {buffer offset, mip, layout,
    // width, height}; clear {layout, value}; blit {src w, src h, src mip, dst w, dst h, dst mip, filter};
    // allocate/free {}; begin rendering/render pass {x, y, w, h, colour count, depth (0/1), clear values,
    // render pass, framebuffer}; viewport/scissor {x, y, w, h}; bind pipeline {bind point, pipeline,
    // layout}; descriptor set {bind point, set, layout}; push constants {stages, size, layout};
    // vertex buffer {buffer}; index buffer {buffer, index type}; draw {vertices, instances, first
    // vertex, first instance}; indexed {indices, instances, first index, vertex offset, first
    // instance}; indirect {buffer, offset}; mesh/dispatch {x, y, z}; marker begin {} with `text`.
    std::vector<uint64_t> args;
    std::vector<ImageBarrier> images;
    // The Vulkan command buffer the command went into.
    uint64_t cmd = 0;
    std::string text;
    std::vector<Attachment> attachments;
    // The clear values of an emulated pass, in the order the render pass takes them.
    std::vector<std::array<float, 4>> clears;
  };

  void add(Kind k, std::vector<uint64_t> args) {
    Entry e;
    e.kind = k;
    e.args = std::move(args);
    e.cmd  = current;
    entries.push_back(std::move(e));
  }
  size_t count(Kind k) const {
    size_t n = 0;
    for (auto& e : entries)
      if (e.kind == k) ++n;
    return n;
  }
  std::vector<const Entry*> of(Kind k) const {
    std::vector<const Entry*> r;
    for (auto& e : entries)
      if (e.kind == k) r.push_back(&e);
    return r;
  }
  // The kinds in recording order, for checks of command sequences.
  std::vector<Kind> kinds() const {
    std::vector<Kind> r;
    for (auto& e : entries) r.push_back(e.kind);
    return r;
  }

  std::vector<Entry> entries;
  // The command buffer plain commands go into; the recorder keeps it current.
  uint64_t current = 0;
};

}  // namespace Vantor::Detail
