#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/graphics/renderstate.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace vantor_kit {

using Api = Vantor::AbstractGraphicsApi;

// Counts how many fake backend objects died and how often fences were waited on.
struct FakeCounters {
  // Atomic, so objects may be destroyed or waited on from several threads while the test reads the
  // totals.
  std::atomic<int> destroyed{0};
  std::atomic<int> waits{0};
};

// A texture without pixels: it has just the mip count and sync id given to it, which is what
// barrier tracking can ask for.
class FakeTexture : public Api::Texture {
 public:
  FakeTexture(FakeCounters* c, uint32_t mips, Vantor::NonUniqResId id) : counters(c), mips(mips), id(id) {}
  ~FakeTexture() override;
  uint32_t mipCount() const override { return mips; }
  Vantor::NonUniqResId syncId() const override { return id; }

  // May be null, in which case the destruction is not counted; otherwise it is not owned.
  FakeCounters* counters;
  uint32_t mips;
  Vantor::NonUniqResId id;
};

// A buffer in host memory that records the last update it was given.
class FakeBuffer : public Api::Buffer {
 public:
  // The vector is value-initialised, so a new buffer reads as zeros.
  FakeBuffer(FakeCounters* c, size_t size) : counters(c), bytes(size) {}
  ~FakeBuffer() override;
  void update(const void* data, size_t offset, size_t size) override;
  void read(void* data, size_t offset, size_t size) override;

  FakeCounters* counters;
  std::vector<uint8_t> bytes;
  // size_t(-1) marks that no update has come yet, since 0 is a normal offset.
  size_t lastOffset = size_t(-1);
  size_t lastSize   = 0;
  int updateCount   = 0;
};

// A swapchain of plain numbers. Its image count can change on reset, as a real one's may when it
// is recreated, while width and height change only if the test writes them.
class FakeSwapchain : public Api::Swapchain {
 public:
  FakeSwapchain(FakeCounters* c, uint32_t images, uint32_t w, uint32_t h)
      : counters(c), images(images), width(w), height(h) {}
  ~FakeSwapchain() override;
  // Set nextImages before a reset: it starts at 0, so otherwise the swapchain reports no images
  // afterwards.
  void reset() override { images = nextImages; }
  // The index stays 0 whatever imageCount says, so frames do not rotate through the images.
  uint32_t currentBackBufferIndex() override { return 0; }
  uint32_t imageCount() const override { return images; }
  uint32_t w() const override { return width; }
  uint32_t h() const override { return height; }

  FakeCounters* counters;
  uint32_t images;
  uint32_t nextImages = 0;
  uint32_t width, height;
};

// A fence that stays pending until the test signals it; waits are counted.
class FakeFence : public Api::Fence {
 public:
  explicit FakeFence(FakeCounters* c) : counters(c) {}
  ~FakeFence() override;
  void wait() override;
  bool wait(uint64_t timeout) override;

  FakeCounters* counters;
  // Atomic because the blocking wait reads it in a loop while another thread sets it.
  std::atomic<bool> signalled{false};
};

// A compute pipeline that only answers size questions, with no shader behind it.
class FakeCompPipeline : public Api::CompPipeline {
 public:
  explicit FakeCompPipeline(Vantor::IVec3 size) : size(size) {}
  Vantor::IVec3 workGroupSize() const override { return size; }
  // Models a 16-byte header followed by an array of 4-byte elements: an arraylen of 3 gives 16 +
  // 12 = 28. The first argument is ignored, so each binding has the same layout.
  size_t sizeofBuffer(size_t, size_t arraylen) const override { return 16 + arraylen * 4; }
  Vantor::IVec3 size;
};

// A backend command buffer that only records its barrier calls.
class RecordingCommandBuffer : public Api::CommandBuffer {
 public:
  // One barrier call with its descriptions copied, because the caller's array need not live longer
  // than the call. Calls are kept apart, so tests can see how barriers were batched.
  struct BarrierCall {
    Api::SyncDesc sync;
    std::vector<Api::BarrierDesc> desc;
  };

  void beginRendering(const Vantor::Detail::FrameBufferDesc&, size_t, uint32_t, uint32_t) override {}
  void endRendering() override {}
  void barrier(const Api::SyncDesc& s, const Api::BarrierDesc* desc, size_t cnt) override;
  void generateMipmap(Api::Texture&, uint32_t, uint32_t, uint32_t) override {}
  void copy(Api::Buffer&, size_t, Api::Texture&, uint32_t, uint32_t, uint32_t) override {}
  bool isRecording() const override { return recording; }
  // Only this overload without arguments raises plainBegins, so a test can tell how often
  // recording was started through it. Earlier entries in `calls` stay.
  void begin() override {
    recording = true;
    ++plainBegins;
  }
  void end() override { recording = false; }
  // Does nothing, so recorded barriers and the recording flag survive a reset.
  void reset() override {}
  void setPipeline(Api::Pipeline&) override {}
  void setComputePipeline(Api::CompPipeline&) override {}
  void setPushData(const void*, size_t) override {}
  void setBinding(size_t, Api::Texture*, uint32_t, const Vantor::ComponentMapping&,
                  const Vantor::Sampler&) override {}
  void setBinding(size_t, Api::Buffer*, size_t) override {}
  void setBinding(size_t, Api::DescArray*) override {}
  void setBinding(size_t, Api::AccelerationStructure*) override {}
  void setBinding(size_t, const Vantor::Sampler&) override {}
  void setViewport(const Vantor::Rect&) override {}
  void setScissor(const Vantor::Rect&) override {}
  void draw(const Api::Buffer*, size_t, size_t, size_t, size_t, size_t) override {}
  void drawIndexed(const Api::Buffer*, size_t, size_t, const Api::Buffer&, Vantor::Detail::IndexClass, size_t,
                   size_t, size_t, size_t) override {}
  void drawIndirect(const Api::Buffer&, size_t) override {}
  void dispatch(size_t, size_t, size_t) override {}
  void dispatchIndirect(const Api::Buffer&, size_t) override {}

  std::vector<BarrierCall> calls;
  bool recording  = false;
  int plainBegins = 0;
};

// A backend that overrides only what it must, so the defaults of the contract can be called.
class BareBackend : public Api {
 public:
  // These overrides return empty values or null and ignore their arguments; code that needs a real
  // device or resource cannot run on this backend.
  std::vector<Props> devices() const override { return {}; }
  Device* createDevice(std::string_view) override { return nullptr; }
  Swapchain* createSwapchain(Vantor::SystemApi::Window*, Device*) override { return nullptr; }
  PPipeline createPipeline(Device*, const Vantor::RenderState&, Vantor::Topology, const Shader* const*,
                           size_t) override {
    return {};
  }
  PCompPipeline createComputePipeline(Device*, Shader*) override { return {}; }
  PShader createShader(Device*, const void*, size_t) override { return {}; }
  CommandBuffer* createCommandBuffer(Device*) override { return nullptr; }
  DescArray* createDescriptors(Device*, Texture**, size_t, uint32_t) override { return nullptr; }
  DescArray* createDescriptors(Device*, Texture**, size_t, uint32_t, const Vantor::Sampler&) override {
    return nullptr;
  }
  DescArray* createDescriptors(Device*, Buffer**, size_t) override { return nullptr; }
  PBuffer createBuffer(Device*, const void*, size_t, Vantor::MemUsage, Vantor::BufferHeap) override {
    return {};
  }
  PTexture createTexture(Device*, const Vantor::Pixmap&, Vantor::TextureFormat, uint32_t) override {
    return {};
  }
  PTexture createTexture(Device*, uint32_t, uint32_t, uint32_t, Vantor::TextureFormat) override { return {}; }
  PTexture createStorage(Device*, uint32_t, uint32_t, uint32_t, Vantor::TextureFormat) override { return {}; }
  PTexture createStorage(Device*, uint32_t, uint32_t, uint32_t, uint32_t, Vantor::TextureFormat) override {
    return {};
  }
  void readPixels(Device*, Vantor::Pixmap&, PTexture, Vantor::TextureFormat, uint32_t, uint32_t, uint32_t,
                  bool) override {}
  void readBytes(Device*, Buffer*, void*, size_t) override {}
  void present(Device*, Swapchain*) override {}
  void getCaps(Device*, Props&) override {}
};

// A memory provider for the page allocator: memory is a number, failures and allocations are
// counted, and the one-slot cache behaves as the device's.
struct FakeProvider {
  using DeviceMemory = uint64_t;

  // Returns 0 on failure, else the number of the block. Numbers of new blocks rise from 1, and a
  // number comes back only through the cache.
  DeviceMemory alloc(size_t size, uint32_t typeId);
  // Give the size and type the block was allocated with: they are not checked, and a later alloc
  // matches against them.
  void free(DeviceMemory m, size_t size, uint32_t typeId);

  struct Event {
    char what;  // 'a' allocated, 'r' reused from the cache, 'f' freed
    DeviceMemory mem;
    size_t size;
    uint32_t type;
  };

  // In order of happening; a block that sits in the cache has no 'f' entry yet.
  std::vector<Event> events;
  // Starts at 1 because 0 means a failed allocation here and an empty slot in lastFree.
  DeviceMemory next     = 1;
  // Makes the next new allocation fail once. A request served from the cache does not use it up.
  bool failNext         = false;
  // Sizes above this fail and the limit itself still succeeds: with 100, a request for 100 works
  // and one for 101 does not. The default lets every size through.
  size_t failAbove      = size_t(-1);
  // The one-slot cache: the block freed last, or 0 when empty. lastSize and lastType describe it
  // and mean nothing while it is empty.
  DeviceMemory lastFree = 0;
  size_t lastSize       = 0;
  uint32_t lastType     = 0;

  // Counts events by their letter; 'a' + 'r' gives the number of successful allocations.
  size_t count(char what) const;
};

}  // namespace vantor_kit
