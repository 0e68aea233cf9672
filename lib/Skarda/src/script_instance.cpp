/*
 * Marks a new transient instance with the index and type by which member access recognises it.
 */
#include <skarda/script_instance.h>

namespace skarda {
DaedalusTransientInstance::DaedalusTransientInstance() {
  _m_symbol_index = static_cast<std::uint32_t>(-1);
  _m_type         = &typeid(DaedalusTransientInstance);
}
}  // namespace skarda
