/*
 * Keeps one attachment for each image of the backend swapchain and rebuilds them all after a
 * reset.
 */
#include "swapchain.h"

#include <Vantor/graphics/device.h>

namespace Vantor {

Swapchain::Swapchain(AbstractGraphicsApi::Swapchain* sw) : impl(sw) {
  buildImages();
}

Swapchain::Swapchain(Device& device, SystemApi::Window* w) : Swapchain(device.swapchain(w)) {}

Swapchain& Swapchain::operator=(Swapchain&& other) noexcept {
  std::swap(impl.handler, other.impl.handler);
  std::swap(img, other.img);
  std::swap(imgCount, other.imgCount);
  return *this;
}

Swapchain::~Swapchain() {
  // Left to themselves, the members would go in reverse order, images first; these lines release
  // the swapchain before its attachments.
  impl = Detail::DPtr<AbstractGraphicsApi::Swapchain*>();
  img.reset();
}

void Swapchain::reset() {
  impl->reset();
  buildImages();
}

void Swapchain::buildImages() {
  img.reset();
  imgCount = 0;
  if (!impl) return;
  const uint32_t n = impl->imageCount();
  // Filled as a local first: if this throws, the swapchain stays at no images and count 0.
  auto a           = std::make_unique<Attachment[]>(n);
  for (uint32_t i = 0; i < n; ++i) a[i] = Attachment(impl.get(), i);
  img      = std::move(a);
  imgCount = n;
}

}  // namespace Vantor
