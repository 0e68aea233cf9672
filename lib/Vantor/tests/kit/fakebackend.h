#pragma once

#include <vantor_kit/backendoverrides.h>
#include <vantor_kit/gpufakes.h>

#include <Vantor/formats/pixmap.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/renderstate.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vantor_kit {

// Every call reaching the fake backend or one of its objects, in order, as one line of text
// ("createPipeline", "~device", "draw vbo=1 stride=36 first=0 count=3 inst=0+1", ...).
struct CallLog {
  std::vector<std::string> lines;

  // Objects may be made from two threads at once (a background pipeline build and the main
  // thread); the lines are read once both are done.
  void add(std::string s) {
    std::lock_guard<std::mutex> guard(sync);
    lines.push_back(std::move(s));
  }
  size_t count(const std::string& prefix) const;
  // The lines that start with `prefix`, in order.
  std::vector<std::string> with(const std::string& prefix) const;
  // Index of the first line starting with `prefix` at or after `from`; -1 when none.
  long find(const std::string& prefix, size_t from = 0) const;
  void clear() { lines.clear(); }

 private:
  std::mutex sync;
};

class FakeGpuDevice : public Api::Device {
 public:
  explicit FakeGpuDevice(CallLog& log) : log(log) {}
  ~FakeGpuDevice() override { log.add("~device"); }
  void waitIdle() override { log.add("waitIdle"); }
  CallLog& log;
};

class FakeShader : public Api::Shader {
 public:
  FakeShader(CallLog& log, std::vector<uint8_t> bytes) : log(log), bytes(std::move(bytes)) {}
  ~FakeShader() override { log.add("~shader"); }
  CallLog& log;
  std::vector<uint8_t> bytes;
};

class FakePipeline : public Api::Pipeline {
 public:
  FakePipeline(CallLog& log, Vantor::IVec3 group) : log(log), group(group) {}
  ~FakePipeline() override { log.add("~pipeline"); }
  Vantor::IVec3 workGroupSize() const override { return group; }
  size_t sizeofBuffer(size_t, size_t arraylen) const override { return 16 + arraylen * 4; }
  CallLog& log;
  Vantor::IVec3 group;
};

class FakeDescArray : public Api::DescArray {
 public:
  explicit FakeDescArray(CallLog& log) : log(log) {}
  ~FakeDescArray() override { log.add("~descriptors"); }
  CallLog& log;
};

class FakeAccelerationStructure : public Api::AccelerationStructure {
 public:
  explicit FakeAccelerationStructure(CallLog& log) : log(log) {}
  ~FakeAccelerationStructure() override { log.add("~structure"); }
  CallLog& log;
};

// A backend command buffer that writes each call into the log; resources are named by the order in
// which the backend made them ("tex2", "buf1", "pipe3"), so tests can tell them apart.
class FakeCommandBuffer : public Api::CommandBuffer {
 public:
  FakeCommandBuffer(CallLog& log, class FakeBackend& backend) : log(log), backend(backend) {}
  ~FakeCommandBuffer() override { log.add("~commandBuffer"); }

  void beginRendering(const Vantor::Detail::FrameBufferDesc& fbo, size_t fboSize, uint32_t width,
                      uint32_t height) override;
  void endRendering() override { log.add("endRendering"); }
  void barrier(const Api::SyncDesc&, const Api::BarrierDesc*, size_t cnt) override;
  void generateMipmap(Api::Texture& img, uint32_t texWidth, uint32_t texHeight, uint32_t mipLevels) override;
  void copy(Api::Buffer& dst, size_t offset, Api::Texture& src, uint32_t width, uint32_t height,
            uint32_t mip) override;
  bool isRecording() const override { return recording; }
  void begin() override;
  void end() override;
  void reset() override { log.add("reset"); }
  void setPipeline(Api::Pipeline& p) override;
  void setComputePipeline(Api::CompPipeline& p) override;
  void setPushData(const void* data, size_t size) override;
  void setBinding(size_t id, Api::Texture* tex, uint32_t mipLevel, const Vantor::ComponentMapping& map,
                  const Vantor::Sampler& smp) override;
  void setBinding(size_t id, Api::Buffer* buf, size_t offset) override;
  void setBinding(size_t id, Api::DescArray* arr) override;
  void setBinding(size_t id, Api::AccelerationStructure* tlas) override;
  void setBinding(size_t id, const Vantor::Sampler& smp) override;
  void setViewport(const Vantor::Rect& r) override;
  void setScissor(const Vantor::Rect& r) override;
  void setDebugMarker(std::string_view tag) override;
  void draw(const Api::Buffer* ivbo, size_t stride, size_t voffset, size_t vsize, size_t firstInstance,
            size_t instanceCount) override;
  void drawIndexed(const Api::Buffer* ivbo, size_t stride, size_t voffset, const Api::Buffer& iibo,
                   Vantor::Detail::IndexClass cls, size_t ioffset, size_t isize, size_t firstInstance,
                   size_t instanceCount) override;
  void drawIndirect(const Api::Buffer& indirect, size_t offset) override;
  void dispatchMesh(size_t x, size_t y, size_t z) override;
  void dispatchMeshIndirect(const Api::Buffer& indirect, size_t offset) override;
  void dispatch(size_t x, size_t y, size_t z) override;
  void dispatchIndirect(const Api::Buffer& indirect, size_t offset) override;

  CallLog& log;
  FakeBackend& backend;
  bool recording = false;
  // The description and size of the last render pass begun.
  Vantor::Detail::FrameBufferDesc fbo;
  size_t fboSize = 0;
};

// A backend of fakes: `props` is what getCaps reports and `gpus` what devices() lists; every
// factory call is logged with its arguments, and each made object is numbered per kind.
class FakeBackend : public Api {
 public:
  FakeBackend();

  // A capability record that samples, renders and stores every uncompressed format but RGB8,
  // RGB16 and RGB32F (as many desktop GPUs), samples DXT, and renders depth in the depth formats.
  static Props desktopProps();

  VANTOR_KIT_BACKEND_OVERRIDES

  // The name a resource was logged under ("tex1", "buf2", ...); "null" for none, "?" for a stranger.
  std::string nameOf(const Vantor::AbstractGraphicsApi::NoCopy* obj) const;

  CallLog log;
  // The component mapping and sampler of every texture binding, in order.
  std::vector<Vantor::ComponentMapping> boundMappings;
  std::vector<Vantor::Sampler> boundSamplers;
  FakeCounters counters;
  Props props;
  std::vector<Props> gpus;

  // createPipeline throws (OutOfVideoMemory) on the call with this number, counted from 1; 0 never.
  int failPipelineAt = 0;
  // Work-group size of the pipelines made from now on.
  Vantor::IVec3 nextGroupSize{0, 0, 0};
  uint32_t swapchainImages = 3, swapchainW = 640, swapchainH = 480;

  // Last arguments worth looking at.
  struct PipelineCall {
    Vantor::Topology tp;
    Vantor::RenderState st;
    std::vector<const Shader*> stages;
    // The stages' names when the pipeline was made: a program freed since may have left its
    // address to a newer one, which nameOf then names.
    std::vector<std::string> stageNames;
  };
  std::vector<PipelineCall> pipelineCalls;
  std::vector<std::vector<uint8_t>> shaderSources;
  std::vector<RtGeometry> lastGeometry;
  std::vector<Vantor::RtInstance> lastInstances;
  std::vector<AccelerationStructure*> lastStructures;
  std::vector<const NoCopy*> lastDescriptors;
  std::vector<uint8_t> lastPixmapBytes;
  Vantor::TextureFormat lastPixmapFormat = Vantor::TextureFormat::Undefined;
  uint32_t lastPixmapMips                = 0;

 private:
  std::string name(const char* kind, const NoCopy* obj);
  std::vector<std::pair<const NoCopy*, std::string>> names;
  mutable std::recursive_mutex namesSync;
};

// A command buffer and a backend for timing and allocation counts: the command buffer keeps only
// counts of draws and pipeline changes, so what is measured is the front end.
struct QuietCommandBuffer : RecordingCommandBuffer {
  void setPipeline(Api::Pipeline&) override { ++pipelines; }
  void draw(const Api::Buffer*, size_t, size_t, size_t, size_t, size_t) override { ++draws; }
  void drawIndexed(const Api::Buffer*, size_t, size_t, const Api::Buffer&, Vantor::Detail::IndexClass, size_t,
                   size_t, size_t, size_t) override {
    ++draws;
  }
  int pipelines = 0;
  int draws     = 0;
};

struct QuietBackend : FakeBackend {
  CommandBuffer* createCommandBuffer(Device*) override { return last = new QuietCommandBuffer(); }
  QuietCommandBuffer* last = nullptr;
};

}  // namespace vantor_kit
