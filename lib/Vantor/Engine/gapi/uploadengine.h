#pragma once

#include <Vantor/exceptions/errors.h>
#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/gapi/vulkan/vcommandlog.h>
#include <Vantor/system/spinlock.h>

#include <vulkan/vulkan.h>

#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace Vantor::Detail {

// A command buffer for one upload, which keeps every resource its commands touch alive until the
// GPU is done with them.
template <class CommandBuffer>
class TransferCmd : public CommandBuffer {
 public:
  using BufPtr  = DSharedPtr<AbstractGraphicsApi::Buffer*>;
  using CBufPtr = DSharedPtr<const AbstractGraphicsApi::Buffer*>;
  using TexPtr  = DSharedPtr<AbstractGraphicsApi::Texture*>;
  using AsPtr   = DSharedPtr<AbstractGraphicsApi::AccelerationStructure*>;

  template <class Device>
  explicit TransferCmd(Device& dev) : CommandBuffer(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT) {
    holdRes.reserve(4);
  }
  ~TransferCmd() override {
    holdRes.clear();
    fence.reset();
  }

  void hold(BufPtr& p) { holdRes.emplace_back(p.handler); }
  void hold(CBufPtr& p) { holdRes.emplace_back(p.handler); }
  void hold(TexPtr& p) { holdRes.emplace_back(p.handler); }
  void hold(AsPtr& p) { holdRes.emplace_back(p.handler); }

  void reset() override {
    holdRes.clear();
    CommandBuffer::reset();
  }

  std::weak_ptr<AbstractGraphicsApi::Fence> fence;
  std::vector<DSharedPtr<const AbstractGraphicsApi::Shared*>> holdRes;
};

// The device's pool of transfer command buffers. Uploads are not batched: each records and
// submits its own, and the pool hands finished ones out again.
template <class Device, class CommandBuffer, class Buffer>
class UploadEngine final {
 public:
  using Cmd = TransferCmd<CommandBuffer>;

  static constexpr size_t MaxIdle = 4;

  explicit UploadEngine(Device& dev) : device(dev) {}
  UploadEngine(const UploadEngine&)            = delete;
  UploadEngine& operator=(const UploadEngine&) = delete;
  ~UploadEngine() { wait(); }

  std::unique_ptr<Cmd> get() {
    {
      std::lock_guard<SpinLock> guard(sync);
      if (!hasWaits && !cmd.empty()) {
        auto ret = std::move(cmd.back());
        cmd.pop_back();
        if (cmd.size() > MaxIdle) cmd.resize(MaxIdle);
        ret->log = log;
        return ret;
      }
      if (hasWaits) {
        for (size_t i = 0; i < cmd.size(); ++i) {
          auto f = cmd[i]->fence.lock();
          if (f && !f->wait(0)) continue;
          auto ret = std::move(cmd[i]);
          ret->holdRes.clear();
          ret->fence.reset();
          cmd[i] = std::move(cmd.back());
          cmd.pop_back();
          ret->log = log;
          return ret;
        }
      }
    }
    auto ret = std::make_unique<Cmd>(device);
    ret->log = log;
    return ret;
  }

  void submit(std::unique_ptr<Cmd>&& c) {
    auto f   = device.submit(*c);
    c->fence = f;
    std::lock_guard<SpinLock> guard(sync);
    cmd.push_back(std::move(c));
    hasWaits = true;
  }

  void submitAndWait(std::unique_ptr<Cmd>&& c) {
    auto f = device.submit(*c);
    f->wait();
    c->reset();
    std::lock_guard<SpinLock> guard(sync);
    cmd.push_back(std::move(c));
  }

  void wait() {
    std::lock_guard<SpinLock> guard(sync);
    if (hasWaits)
      for (auto& c : cmd)
        if (auto f = c->fence.lock()) f->wait();
    for (auto& c : cmd) c->holdRes.clear();
    hasWaits = false;
  }

  // Staging memory is the first thing to run out while many uploads are in flight; waiting frees
  // theirs.
  Buffer allocStagingMemory(const void* data, size_t size, MemUsage usage, BufferHeap heap) {
    try {
      return device.allocator.alloc(data, size, usage, heap);
    } catch (const std::system_error& e) {
      if (e.code() != make_error_code(GraphicsErrc::OutOfVideoMemory)) throw;
    }
    wait();
    return device.allocator.alloc(data, size, usage, heap);
  }

  // For inspection by tests: every command buffer handed out records into this log while set.
  VCommandLog* log = nullptr;
  size_t pooled() {
    std::lock_guard<SpinLock> guard(sync);
    return cmd.size();
  }
  bool waitsPending() {
    std::lock_guard<SpinLock> guard(sync);
    return hasWaits;
  }

 private:
  Device& device;
  SpinLock sync;
  std::vector<std::unique_ptr<Cmd>> cmd;
  bool hasWaits = false;
};

}  // namespace Vantor::Detail
