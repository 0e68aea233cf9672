/*
 * Brings up the Vulkan backend for tests while collecting its error lines, and holds queue work
 * back with an event. The capability mask and the log callback are set before the backend is
 * created, so they already apply during its creation. The environment's destructor undoes them
 * only after device and backend are gone, so errors from teardown are collected as well.
 */
#include "gpuenvironment.h"
#include "residentdrivers.h"

#include <Vantor/gapi/vulkan/vcapabilitymask.h>
#include <Vantor/gapi/vulkan/vcommandbuffer.h>
#include <Vantor/utility/log.h>

#include <cstring>

namespace vantor_kit {

// The log callback holds only a weak pointer to this, so a message that comes after the
// environment has died is dropped. The mutex guards `lines` between the callback and the readers.
struct GpuEnvironment::Watch {
  mutable std::mutex sync;
  std::vector<std::string> lines;
};

GpuEnvironment::GpuEnvironment(uint32_t extraMask, bool openDevice) : watch(std::make_shared<Watch>()) {
  if (extraMask != 0) {
    Vantor::Detail::CapabilityMask::set(Vantor::Detail::CapabilityMask::current() | extraMask);
    maskSet = true;
  }
  std::weak_ptr<Watch> w = watch;
  Vantor::Log::setOutputCallback([w](Vantor::Log::Mode mode, const char* text) {
    auto s = w.lock();
    // 11 is the length of "VulkanApi: ", so this is a prefix test.
    if (!s || mode != Vantor::Log::Error || std::strncmp(text, "VulkanApi: ", 11) != 0) return;
    std::lock_guard<std::mutex> guard(s->sync);
    s->lines.emplace_back(text);
  });
  vk = std::make_unique<Vantor::VulkanApi>(Vantor::ApiFlags::Validation);
  keepVulkanDriversLoaded();
  if (openDevice) dev.reset(static_cast<Vantor::Detail::VDevice*>(vk->createDevice("")));
}

GpuEnvironment::~GpuEnvironment() {
  shutdown();
  Vantor::Log::setOutputCallback(nullptr);
  if (maskSet) Vantor::Detail::CapabilityMask::clear();
}

// The device comes from the backend and has to go first. Resetting an empty pointer does nothing,
// so the destructor may call this again after a test did.
void GpuEnvironment::shutdown() {
  dev.reset();
  vk.reset();
}

std::vector<std::string> GpuEnvironment::validationErrors() const {
  std::lock_guard<std::mutex> guard(watch->sync);
  return watch->lines;
}

std::string GpuEnvironment::joinedErrors() const {
  std::string all;
  for (auto& l : validationErrors()) all += l + "\n";
  return all;
}

SubmissionGate::SubmissionGate(Vantor::Detail::VDevice& dev) : dev(dev) {
  VkEventCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_EVENT_CREATE_INFO;
  Vantor::Detail::vkAssert(vkCreateEvent(dev.device.impl, &info, nullptr, &event));
}

// The order matters: without the event set, waitIdle would hang on blocked submissions, and the
// event may be destroyed only when no pending command buffer uses it.
SubmissionGate::~SubmissionGate() {
  open();
  dev.waitIdle();
  vkDestroyEvent(dev.device.impl, event, nullptr);
}

std::unique_ptr<Vantor::Detail::VCommandBuffer> SubmissionGate::blockedRecording() {
  auto cmd =
      std::make_unique<Vantor::Detail::VCommandBuffer>(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
  cmd->begin();
  // The source stage is HOST because vkSetEvent signals the event from the CPU.
  vkCmdWaitEvents(cmd->impl, 1, &event, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                  nullptr, 0, nullptr, 0, nullptr);
  cmd->end();
  return cmd;
}

std::unique_ptr<Vantor::Detail::VCommandBuffer> SubmissionGate::emptyRecording() {
  auto cmd =
      std::make_unique<Vantor::Detail::VCommandBuffer>(dev, VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT);
  cmd->begin();
  cmd->end();
  return cmd;
}

// The event is not reset, so buffers from blockedRecording no longer block after this.
void SubmissionGate::open() {
  vkSetEvent(dev.device.impl, event);
}

}  // namespace vantor_kit
