#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace Vantor::Detail {

template <class T>
class DPtr;

// Sole owner of a backend object; the object dies with this pointer.
template <class T>
class DPtr<T*> {
 public:
  DPtr() = default;
  explicit DPtr(T* t) : handler(t) {}
  DPtr(DPtr&& other) noexcept : handler(other.handler) { other.handler = nullptr; }
  DPtr(const DPtr&)            = delete;
  DPtr& operator=(const DPtr&) = delete;
  ~DPtr() { delete handler; }

  DPtr& operator=(DPtr&& other) noexcept {
    std::swap(handler, other.handler);
    return *this;
  }

  T* get() const { return handler; }
  T* operator->() const { return handler; }
  T& operator*() const { return *handler; }
  explicit operator bool() const { return handler != nullptr; }
  bool operator!() const { return handler == nullptr; }

  T* handler = nullptr;
};

template <class T>
class DSharedPtr;

// Counted reference to a backend object derived from AbstractGraphicsApi::Shared. A backend makes
// its objects with a count of 0, so the first handle owns them; the last release deletes the object
// on whichever thread releases it.
template <class T>
class DSharedPtr<T*> {
 public:
  DSharedPtr() = default;
  explicit DSharedPtr(T* t) : handler(t) { addRef(); }
  DSharedPtr(const DSharedPtr& other) : handler(other.handler) { addRef(); }
  DSharedPtr(DSharedPtr&& other) noexcept : handler(other.handler) { other.handler = nullptr; }
  template <class U>
  DSharedPtr(const DSharedPtr<U*>& other) : handler(other.handler) {
    addRef();
  }
  ~DSharedPtr() { decRef(); }

  DSharedPtr& operator=(const DSharedPtr& other) {
    if (this == &other) return *this;
    T* old  = handler;
    handler = other.handler;
    addRef();
    release(old);
    return *this;
  }
  DSharedPtr& operator=(DSharedPtr&& other) noexcept {
    if (this == &other) return *this;
    T* old        = handler;
    handler       = other.handler;
    other.handler = nullptr;
    release(old);
    return *this;
  }

  T* get() const { return handler; }
  T* operator->() const { return handler; }
  T& operator*() const { return *handler; }
  explicit operator bool() const { return handler != nullptr; }
  bool operator!() const { return handler == nullptr; }

  T* handler = nullptr;

 private:
  void addRef() {
    if (handler != nullptr) handler->counter.fetch_add(1, std::memory_order_relaxed);
  }
  void decRef() {
    release(handler);
    handler = nullptr;
  }
  static void release(T* h) {
    if (h != nullptr && h->counter.fetch_sub(1, std::memory_order_acq_rel) == 1) delete h;
  }
};

}  // namespace Vantor::Detail
