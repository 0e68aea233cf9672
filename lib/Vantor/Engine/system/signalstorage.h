#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Vantor::Detail {

// The slot records of a signal in one C-allocated block, shared copy-on-write between the signal,
// its copies and the emissions running over it. Records are plain trivially copyable values of
// different sizes; each names its own byte size through its table, so the block is walked by size.
// Counts are plain integers: signals live on one thread.
template <class Impl>
class SgStorage {
 public:
  struct Data {
    uint32_t refcount;
    uint32_t size;  // bytes of records after the header

    char* records() { return reinterpret_cast<char*>(this) + sizeof(Data); }

    void addRef() { ++refcount; }
    void decRef() {
      if (refcount == 1)
        std::free(this);
      else
        --refcount;
    }
  };
  static_assert(sizeof(Data) % 8 == 0, "records after the header must stay pointer-aligned");

  SgStorage() = default;
  SgStorage(const SgStorage& o) : data(o.data) {
    if (data) data->addRef();
  }
  SgStorage(SgStorage&& o) noexcept : data(std::exchange(o.data, nullptr)) {}
  SgStorage& operator=(SgStorage&& o) noexcept {
    std::swap(data, o.data);
    return *this;
  }
  ~SgStorage() {
    if (data) data->decRef();
  }

  // Appends a record of type T built from args. The block grows by exactly that record.
  template <class T, class... A>
  void push(A&&... args) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "records are moved with memcpy and freed without destructors");
    static_assert(alignof(T) <= 8 && sizeof(T) % 8 == 0);
    constexpr uint32_t r = uint32_t(sizeof(T));

    Data* d = nullptr;
    if (data == nullptr) {
      d           = implRealloc(nullptr, r);
      d->refcount = 1;
      d->size     = 0;
    } else {
      if (data->size > UINT32_MAX - r) throw std::bad_alloc();
      if (data->refcount <= 1) {
        d = implRealloc(data, size_t(data->size) + r);
      } else {
        d = implRealloc(nullptr, size_t(data->size) + r);
        std::memcpy(d, data, sizeof(Data) + data->size);
        d->refcount = 1;
        data->decRef();
      }
    }
    data = d;
    new (d->records() + d->size) T(std::forward<A>(args)...);
    d->size += r;
  }

  // Removes the record at `record` (which must lie in this storage) of `recordSize` bytes.
  void erase(const Impl* record, uint32_t recordSize) {
    const size_t at   = size_t(reinterpret_cast<const char*>(record) - data->records());
    const size_t tail = data->size - at - recordSize;
    if (data->refcount <= 1) {
      std::memmove(data->records() + at, data->records() + at + recordSize, tail);
      data->size -= recordSize;
      // A failed shrink leaves the larger block, which still holds everything.
      if (void* p = std::realloc(data, sizeof(Data) + data->size)) data = static_cast<Data*>(p);
      return;
    }
    Data* d     = implRealloc(nullptr, data->size - recordSize);
    d->refcount = 1;
    d->size     = data->size - recordSize;
    std::memcpy(d->records(), data->records(), at);
    std::memcpy(d->records() + at, data->records() + at + recordSize, tail);
    data->decRef();
    data = d;
  }

  Impl* begin() const { return data ? reinterpret_cast<Impl*>(data->records()) : nullptr; }
  Impl* end() const { return data ? reinterpret_cast<Impl*>(data->records() + data->size) : nullptr; }

  // Grows or shrinks a block (or makes a new one from null) to hold `size` bytes of records.
  static Data* implRealloc(Data* d, size_t size) {
    void* p = std::realloc(d, sizeof(Data) + size);
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<Data*>(p);
  }

  Data* data = nullptr;
};

}  // namespace Vantor::Detail
