/*
 * Owns a backend graphics pipeline, which the encoder reaches as a friend.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class VANTOR_API RenderPipeline final {
 public:
  RenderPipeline() = default;
  explicit RenderPipeline(AbstractGraphicsApi::PPipeline&& p) : impl(std::move(p)) {}
  RenderPipeline(RenderPipeline&&) noexcept = default;
  // The swap hands the old pipeline to `other`, so it is released with `other`, not here.
  RenderPipeline& operator=(RenderPipeline&& other) noexcept {
    std::swap(impl, other.impl);
    return *this;
  }

  bool isEmpty() const { return !impl; }
  // Call it only when `isEmpty()` is false, as `impl` is dereferenced directly.
  size_t sizeofBuffer(size_t layoutBind, size_t arraylen) const {
    return impl->sizeofBuffer(layoutBind, arraylen);
  }

 private:
  AbstractGraphicsApi::PPipeline impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
