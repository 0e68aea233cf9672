#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

#include <memory>

namespace Vantor {

// The completion of one submission. Dropping it waits for that work first, so whatever the
// submission used may be freed right after.
class VANTOR_API Fence final {
 public:
  Fence() = default;
  explicit Fence(std::shared_ptr<AbstractGraphicsApi::Fence> f) : impl(std::move(f)) {}
  Fence(Fence&&) noexcept = default;
  Fence& operator=(Fence&& other) noexcept {
    std::swap(impl, other.impl);
    return *this;
  }
  ~Fence();

  void wait();
  bool wait(uint64_t timeout);

 private:
  std::shared_ptr<AbstractGraphicsApi::Fence> impl;

  friend class Device;
};

}  // namespace Vantor
