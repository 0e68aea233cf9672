/*
 * Wraps a backend compute pipeline in a move-only handle that may be empty.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class VANTOR_API ComputePipeline final {
 public:
  ComputePipeline() = default;
  explicit ComputePipeline(AbstractGraphicsApi::PCompPipeline&& p) : impl(std::move(p)) {}
  ComputePipeline(ComputePipeline&&) noexcept = default;
  ComputePipeline& operator=(ComputePipeline&& other) noexcept {
    std::swap(impl, other.impl);
    return *this;
  }

  bool isEmpty() const { return !impl; }
  // An empty pipeline reports a group size of 0, 0, 0, so check isEmpty before dividing by it.
  IVec3 workGroupSize() const { return impl ? impl->workGroupSize() : IVec3(0, 0, 0); }
  // Needs a non-empty pipeline, since it goes straight to the backend object.
  size_t sizeofBuffer(size_t layoutBind, size_t arraylen) const {
    return impl->sizeofBuffer(layoutBind, arraylen);
  }

 private:
  AbstractGraphicsApi::PCompPipeline impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
