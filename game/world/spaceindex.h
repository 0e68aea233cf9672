#pragma once

#include "utils/workers.h"
#include "world/vob.h"

#include <Vantor/math/basicpoint.h>

#include <cstddef>
#include <vector>

// Finds the objects near a point without walking all of them: an implicit k-d tree in the order
// of one pointer array, rebuilt on the first query after a change. Dynamic objects stay out of
// the tree and are handed to every query.
class BaseSpaceIndex {
 public:
  void add(Vob* v);
  void del(Vob* v);
  bool hasObject(const Vob* v) const;
  // Out of date: the next query rebuilds.
  void invalidate();
  void clear();

  size_t size() const { return arr.size(); }
  Vob* const* data() const { return arr.data(); }

  // Calls fn for a superset of the objects within R of p; the caller tests the distance.
  void find(const Vantor::Vec3& p, float R, const void* ctx, void (*fn)(const void* ctx, Vob*));

  // The padding every query adds to its radius: objects are indexed by their origin, while
  // their body reaches further.
  static constexpr double padding = 675;

 private:
  void buildIndex();
  void buildIndex(Vob** v, size_t cnt, uint8_t depth);
  void implFind(Vob** v, size_t cnt, uint8_t depth, const Vantor::Vec3& p, double q, const void* ctx,
                void (*fn)(const void*, Vob*)) const;

  std::vector<Vob*> arr;
  std::vector<Vob*> index;
  std::vector<Vob*> dynamic;
};

template <class T>
class SpaceIndex : public BaseSpaceIndex {
 public:
  T* const* begin() const { return reinterpret_cast<T* const*>(data()); }
  T* const* end() const { return begin() + size(); }

  template <class F>
  void find(const Vantor::Vec3& p, float R, const F& f) {
    BaseSpaceIndex::find(p, R, &f, [](const void* ctx, Vob* v) { (*static_cast<const F*>(ctx))(static_cast<T&>(*v)); });
  }

  template <class F>
  void parallelFor(const F& f) {
    Workers::parallelFor(const_cast<Vob**>(data()), size(), [&f](Vob* v) { f(static_cast<T&>(*v)); });
  }
};
