// Sequentially consistent reference counts of the library's objects. The counts are plain 64-bit
// fields in the C records, changed only through these.
#pragma once

#include <cstdint>

inline void DmInt_refInit(uint64_t* count) {
  __atomic_store_n(count, 1, __ATOMIC_SEQ_CST);
}
inline void DmInt_refAdd(uint64_t* count) {
  __atomic_add_fetch(count, 1, __ATOMIC_SEQ_CST);
}
// The count after the drop.
inline uint64_t DmInt_refDrop(uint64_t* count) {
  return __atomic_sub_fetch(count, 1, __ATOMIC_SEQ_CST);
}
