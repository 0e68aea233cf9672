#pragma once

#include <Vantor/system/signalstorage.h>

#include <cstddef>

namespace Vantor {

template <class Signature>
class Signal;

// Multicast callback: emitting calls every connected member function in connection order. A
// signal is one pointer wide and allocates nothing until its first connection. Connecting or
// disconnecting while an emission runs never disturbs that emission: it calls exactly the slots
// that were connected when it began.
template <class... Args>
class Signal<void(Args...)> {
 public:
  struct Impl {
    struct VTbl {
      void (*call)(const void* record, Args&... args);
      bool (*equals)(const void* record, const Impl& other);
      size_t size;
    };

    void call(Args&... args) const { vtbl->call(this, args...); }
    Impl* next() { return reinterpret_cast<Impl*>(reinterpret_cast<char*>(this) + vtbl->size); }
    bool equals(const Impl& other) const { return vtbl->equals(this, other); }

    const VTbl* vtbl;
  };

  template <class T, class Base, class R>
  struct TImpl : Impl {
    using Fn = R (Base::*)(Args...);
    TImpl(T* obj, Fn fn) : Impl{&getVtbl()}, obj(obj), fn(fn) {}

    static const typename Impl::VTbl& getVtbl() {
      static const typename Impl::VTbl vtbl{&callImpl, &equalsImpl, sizeof(TImpl)};
      return vtbl;
    }
    static void callImpl(const void* record, Args&... args) {
      auto& self = *static_cast<const TImpl*>(record);
      (self.obj->*self.fn)(args...);
    }
    static bool equalsImpl(const void* record, const Impl& other) {
      auto& self = *static_cast<const TImpl*>(record);
      auto& o    = static_cast<const TImpl&>(other);
      return self.obj == o.obj && self.fn == o.fn;
    }

    T* obj;
    Fn fn;
  };

  template <class T, class Base, class R>
  struct TImplConst : Impl {
    using Fn = R (Base::*)(Args...) const;
    TImplConst(const T* obj, Fn fn) : Impl{&getVtbl()}, obj(obj), fn(fn) {}

    static const typename Impl::VTbl& getVtbl() {
      static const typename Impl::VTbl vtbl{&callImpl, &equalsImpl, sizeof(TImplConst)};
      return vtbl;
    }
    static void callImpl(const void* record, Args&... args) {
      auto& self = *static_cast<const TImplConst*>(record);
      (self.obj->*self.fn)(args...);
    }
    static bool equalsImpl(const void* record, const Impl& other) {
      auto& self = *static_cast<const TImplConst*>(record);
      auto& o    = static_cast<const TImplConst&>(other);
      return self.obj == o.obj && self.fn == o.fn;
    }

    const T* obj;
    Fn fn;
  };

  Signal()                               = default;
  Signal(const Signal& o)                = default;
  Signal(Signal&& o) noexcept            = default;
  Signal& operator=(Signal&& o) noexcept = default;
  ~Signal()                              = default;

  template <class T, class Base, class R>
  void bind(T* obj, R (Base::*fn)(Args...)) {
    storage.template push<TImpl<T, Base, R>>(obj, fn);
  }
  template <class T, class Base, class R>
  void bind(const T* obj, R (Base::*fn)(Args...) const) {
    storage.template push<TImplConst<T, Base, R>>(obj, fn);
  }

  // Removes the first slot bound to exactly this object and member function; nothing when none is.
  template <class T, class Base, class R>
  void ubind(T* obj, R (Base::*fn)(Args...)) {
    eraseFirst(TImpl<T, Base, R>(obj, fn));
  }
  template <class T, class Base, class R>
  void ubind(const T* obj, R (Base::*fn)(Args...) const) {
    eraseFirst(TImplConst<T, Base, R>(obj, fn));
  }

  void operator()(Args... args) const {
    using Data = typename Detail::SgStorage<Impl>::Data;
    Data* d    = storage.data;
    if (d == nullptr) return;
    // The emission holds the block, so slots may reconnect, disconnect or even destroy the
    // signal's owner; whatever happens, this walk stays on the records it started with.
    struct Hold {
      Data* d;
      ~Hold() { d->decRef(); }
    } hold{d};
    d->addRef();
    char* at        = d->records();
    char* const end = at + d->size;
    while (at != end) {
      auto* rec = reinterpret_cast<Impl*>(at);
      rec->call(args...);
      at = reinterpret_cast<char*>(rec->next());
    }
  }

 private:
  template <class Record>
  void eraseFirst(const Record& probe) {
    const auto* table = probe.vtbl;
    for (Impl *i = storage.begin(), *e = storage.end(); i != e; i = i->next()) {
      if (i->vtbl == table && probe.equals(*i)) {
        storage.erase(i, uint32_t(sizeof(Record)));
        return;
      }
    }
  }

  Detail::SgStorage<Impl> storage;
};

}  // namespace Vantor
