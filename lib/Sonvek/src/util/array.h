// The typed arrays' shared growth and release, instantiated per array by DM_ARRAY_DEFINE.
#pragma once

#include <sonvek/sonvek.h>

#include <cstring>

// Gives C records with data, length and capacity the behaviour of a growable array. The record
// must be zeroed, as DmInt_arrayInit does, before the first add. DmInt_arrayAdd copies elements as
// raw bytes, so no constructor runs and anything an element owns moves with its bytes;
// DmInt_arrayFree hands the elements to an optional release function before it frees the block.
// DM_ARRAY_DEFINE wraps these as C functions for one element type.
template <typename Array, typename Element>
void DmInt_arrayInit(Array* array) {
  if (array == nullptr) return;
  array->data     = nullptr;
  array->length   = 0;
  array->capacity = 0;
}

template <typename Array, typename Element>
DmResult DmInt_arrayAdd(Array* array, const Element& value) {
  if (array == nullptr) return DmResult_INVALID_ARGUMENT;
  if (array->data == nullptr || array->capacity < array->length + 1) {
    // Capacities run 10, 20, 40 and so on: the eleventh add finds 10 < 11 and allocates 20.
    uint64_t capacity = array->capacity == 0 ? 10 : array->capacity * 2;
    // Tested before multiplying so the byte count cannot wrap; on either failure the array keeps
    // its old block and length.
    if (capacity > SIZE_MAX / sizeof(Element)) return DmResult_MEMORY_EXHAUSTED;
    auto* grown = static_cast<Element*>(Dm_alloc(size_t(capacity) * sizeof(Element)));
    if (grown == nullptr) return DmResult_MEMORY_EXHAUSTED;
    if (array->data != nullptr && array->length != 0)
      std::memcpy(static_cast<void*>(grown), array->data, size_t(array->length) * sizeof(Element));
    Dm_free(array->data);
    array->data     = grown;
    array->capacity = capacity;
  }
  std::memcpy(static_cast<void*>(&array->data[array->length]), &value, sizeof(Element));
  ++array->length;
  return DmResult_SUCCESS;
}

template <typename Array, typename Element>
void DmInt_arrayFree(Array* array, void (*release)(Element*)) {
  if (array == nullptr) return;
  if (release != nullptr)
    for (uint64_t i = 0; i < array->length; ++i) release(&array->data[i]);
  Dm_free(array->data);
  array->data     = nullptr;
  array->length   = 0;
  array->capacity = 0;
}

// The element is added by value, so one taken from the same array survives the growth that frees
// the old block. Reading needs an index below length.
#define DM_ARRAY_DEFINE(Name, Element, release)                    \
  extern "C" void Name##_init(Name* array) {                       \
    DmInt_arrayInit<Name, Element>(array);                         \
  }                                                                \
  extern "C" DmResult Name##_add(Name* array, Element value) {     \
    return DmInt_arrayAdd<Name, Element>(array, value);            \
  }                                                                \
  extern "C" Element Name##_get(const Name* array, size_t index) { \
    return array->data[index];                                     \
  }                                                                \
  extern "C" void Name##_free(Name* array) {                       \
    DmInt_arrayFree<Name, Element>(array, release);                \
  }
