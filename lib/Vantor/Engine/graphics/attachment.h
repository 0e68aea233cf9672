/*
 * Lets rendering code treat an own texture and a swapchain image as the same kind of target, with
 * a non-null swapchain pointer choosing between them.
 */
#pragma once

#include <Vantor/graphics/texture2d.h>

namespace Vantor {

class Swapchain;

// A colour render target: either an own texture or one image of a swapchain.
class VANTOR_API Attachment final {
 public:
  // The swapchain is borrowed, not owned, so it must outlive an attachment that refers to it.
  struct SwImage {
    AbstractGraphicsApi::Swapchain* swapchain = nullptr;
    uint32_t id                               = 0;
  };

  Attachment() = default;
  explicit Attachment(Texture2d&& t) : tImpl(std::move(t)) {}
  Attachment(AbstractGraphicsApi::Swapchain* sw, uint32_t id) : sImpl{sw, id} {}
  Attachment(Attachment&&) noexcept            = default;
  Attachment& operator=(Attachment&&) noexcept = default;

  // A swapchain image asks the swapchain for its size on each call, so no size is cached here.
  int w() const { return sImpl.swapchain != nullptr ? int(sImpl.swapchain->w()) : tImpl.w(); }
  int h() const { return sImpl.swapchain != nullptr ? int(sImpl.swapchain->h()) : tImpl.h(); }
  Size size() const { return Size(w(), h()); }
  bool isEmpty() const {
    // A swapchain with either side at zero counts as empty, for instance 0 by 720.
    if (sImpl.swapchain != nullptr) return sImpl.swapchain->w() == 0 || sImpl.swapchain->h() == 0;
    return tImpl.isEmpty();
  }
  bool isSwapchainImage() const { return sImpl.swapchain != nullptr; }

 private:
  Texture2d tImpl;
  SwImage sImpl;

  friend class Device;
  template <class>
  friend class Encoder;
  friend class Swapchain;
  template <class T>
  friend const Texture2d& textureCast(T& src);
};

}  // namespace Vantor
