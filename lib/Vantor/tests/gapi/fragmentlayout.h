#pragma once

#include <Vantor/gapi/shaderreflection.h>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace gapitest {

// A set layout of single fragment-stage descriptors at the given slots; every other slot is unused.
inline Vantor::Detail::ShaderReflection::LayoutDesc layout(
    std::initializer_list<std::pair<uint32_t, Vantor::Detail::ShaderReflection::Class>> b) {
  using R = Vantor::Detail::ShaderReflection;
  R::LayoutDesc d;
  for (auto& c : d.bindings) c = R::Count;
  for (auto [i, cls] : b) {
    d.bindings[i] = cls;
    d.stage[i]    = R::Fragment;
    d.count[i]    = 1;
    d.active |= 1u << i;
  }
  return d;
}

}  // namespace gapitest
