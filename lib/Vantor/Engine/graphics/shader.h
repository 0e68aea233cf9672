/*
 * Pairs an owned backend shader with a plain pointer to a device.
 */
#pragma once

#include <Vantor/gapi/abstractgraphicsapi.h>
#include <Vantor/utility/export.h>

namespace Vantor {

class Device;

class VANTOR_API Shader final {
 public:
  Shader() = default;
  Shader(Device* dev, AbstractGraphicsApi::PShader&& s) : dev(dev), impl(std::move(s)) {}
  // A defaulted move would only copy the raw `dev` pointer; clearing it by hand leaves the source
  // without a device.
  Shader(Shader&& other) noexcept : dev(other.dev), impl(std::move(other.impl)) { other.dev = nullptr; }
  Shader& operator=(Shader&& other) noexcept {
    std::swap(dev, other.dev);
    std::swap(impl, other.impl);
    return *this;
  }

  bool isEmpty() const { return !impl; }

 private:
  Device* dev = nullptr;
  AbstractGraphicsApi::PShader impl;

  friend class Device;
  template <class>
  friend class Encoder;
};

}  // namespace Vantor
