#pragma once

#include <Vantor/gapi/vulkan/vdevice.h>
#include <Vantor/gapi/vulkanapi.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantor_kit {

// The Vulkan backend as the GPU tests use it: validation on, the first device opened, and every
// error line of the validation callback kept. Extra capability bits are switched off on top of the
// environment's mask (VANTOR_VK_MASK) for as long as the environment lives.
class GpuEnvironment {
 public:
  explicit GpuEnvironment(uint32_t extraMask = 0, bool openDevice = true);
  ~GpuEnvironment();
  GpuEnvironment(const GpuEnvironment&)            = delete;
  GpuEnvironment& operator=(const GpuEnvironment&) = delete;

  Vantor::VulkanApi& api() { return *vk; }
  Vantor::Detail::VDevice& device() { return *dev; }
  bool hasDevice() const { return dev != nullptr; }

  // Destroys the device, then the backend; the validation lines stay readable.
  void shutdown();
  std::vector<std::string> validationErrors() const;
  std::string joinedErrors() const;

 private:
  struct Watch;
  std::shared_ptr<Watch> watch;
  std::unique_ptr<Vantor::VulkanApi> vk;
  std::unique_ptr<Vantor::Detail::VDevice> dev;
  bool maskSet = false;
};

// Keeps submissions pending on purpose: each command buffer it records waits on one host event
// until `open` sets it.
class SubmissionGate {
 public:
  explicit SubmissionGate(Vantor::Detail::VDevice& dev);
  ~SubmissionGate();
  SubmissionGate(const SubmissionGate&)            = delete;
  SubmissionGate& operator=(const SubmissionGate&) = delete;

  // A recorded command buffer that blocks the queue until the gate opens.
  std::unique_ptr<Vantor::Detail::VCommandBuffer> blockedRecording();
  // A recorded command buffer that does nothing.
  std::unique_ptr<Vantor::Detail::VCommandBuffer> emptyRecording();
  void open();

 private:
  Vantor::Detail::VDevice& dev;
  VkEvent event = VK_NULL_HANDLE;
};

}  // namespace vantor_kit
