#pragma once

#include <Vantor/graphics/attachment.h>

#include <memory>

namespace Vantor {

class Device;

// The images a window presents, one attachment each; `reset` rebuilds them for the window's size,
// which invalidates references to earlier attachments.
class VANTOR_API Swapchain final {
 public:
  Swapchain() = default;
  explicit Swapchain(AbstractGraphicsApi::Swapchain* sw);
  // The swapchain of a window, as `Device::swapchain` makes it.
  Swapchain(Device& device, SystemApi::Window* w);
  Swapchain(Swapchain&&) noexcept = default;
  Swapchain& operator=(Swapchain&& other) noexcept;
  ~Swapchain();

  uint32_t w() const { return impl->w(); }
  uint32_t h() const { return impl->h(); }
  uint32_t imageCount() const { return impl->imageCount(); }
  uint32_t currentImage() const { return impl->currentBackBufferIndex(); }
  void reset();

  Attachment& operator[](size_t i) { return img[i]; }
  const Attachment& operator[](size_t i) const { return img[i]; }

 private:
  void buildImages();

  Detail::DPtr<AbstractGraphicsApi::Swapchain*> impl;
  std::unique_ptr<Attachment[]> img;
  size_t imgCount = 0;

  friend class Device;
};

}  // namespace Vantor
