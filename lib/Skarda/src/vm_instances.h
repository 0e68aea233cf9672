#pragma once
// Member templates of DaedalusVm for script instances; included by vm.h.
#include <skarda/vm.h>

namespace skarda {
template <typename T>
void DaedalusVm::allocate_instance(const std::shared_ptr<T>& instance, DaedalusSymbol* symbol) {
  static_assert(std::is_base_of_v<DaedalusInstance, T>, "instances are records of script classes");
  check_instance_binding(symbol, typeid(T));
  attach_instance(instance, symbol, typeid(T));
}

template <typename T>
void DaedalusVm::init_instance(const std::shared_ptr<T>& instance, DaedalusSymbol* symbol) {
  allocate_instance(instance, symbol);
  run_initialiser(instance, symbol);
}
}  // namespace skarda
