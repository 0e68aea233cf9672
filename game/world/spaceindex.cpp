/*
 * Keeps objects in one flat list and answers range queries from a k-d tree laid out in a second
 * pointer array. Adding, removing or invalidating just drops the derived arrays; the next query
 * sorts them anew from the list. A query hands over the dynamic objects untested, then walks the
 * tree and skips halves too far away along the split axis.
 */
#include "spaceindex.h"

#include <algorithm>

namespace {
float coord(const Vob* v, uint8_t axis) {
  const Vantor::Vec3 p = v->position();
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
float coord(const Vantor::Vec3& p, uint8_t axis) {
  return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
}  // namespace

void BaseSpaceIndex::add(Vob* v) {
  arr.push_back(v);
  invalidate();
}

// The last pointer fills the gap, so removal does not keep the order of the list. An unknown
// pointer changes nothing and forces no rebuild.
void BaseSpaceIndex::del(Vob* v) {
  auto at = std::find(arr.begin(), arr.end(), v);
  if (at == arr.end()) return;
  *at = arr.back();
  arr.pop_back();
  invalidate();
}

bool BaseSpaceIndex::hasObject(const Vob* v) const {
  return v != nullptr && std::find(arr.begin(), arr.end(), v) != arr.end();
}

void BaseSpaceIndex::invalidate() {
  index.clear();
  dynamic.clear();
  index.reserve(arr.size());
}

void BaseSpaceIndex::clear() {
  arr.clear();
  index.clear();
  dynamic.clear();
}

void BaseSpaceIndex::buildIndex() {
  dynamic.clear();
  index.clear();
  for (Vob* v : arr) (v->isDynamic() ? dynamic : index).push_back(v);
  buildIndex(index.data(), index.size(), 0);
}

void BaseSpaceIndex::buildIndex(Vob** v, size_t cnt, uint8_t depth) {
  // The second half continues in the loop, so the stack grows with one side only.
  while (true) {
    const uint8_t axis = depth % 3;
    // Sorting puts the median of this axis at cnt / 2, the same split implFind uses. With 5
    // objects the node is slot 2, and slots 0-1 and 3-4 are split again on the next axis.
    std::sort(v, v + cnt, [axis](const Vob* a, const Vob* b) { return coord(a, axis) < coord(b, axis); });
    if (cnt < 2) return;
    const size_t mid = cnt / 2;
    buildIndex(v, mid, uint8_t(axis + 1));
    if (mid + 1 >= cnt) return;
    v += mid + 1;
    cnt -= mid + 1;
    depth = uint8_t(axis + 1);
  }
}

void BaseSpaceIndex::find(const Vantor::Vec3& p, float R, const void* ctx, void (*fn)(const void*, Vob*)) {
  // An empty index stands for out of date. fn must not add or remove objects, as that would clear
  // the arrays being walked.
  if (index.empty()) buildIndex();
  for (Vob* v : dynamic) fn(ctx, v);
  implFind(index.data(), index.size(), 0, p, double(R) + padding, ctx, fn);
}

void BaseSpaceIndex::implFind(Vob** v, size_t cnt, uint8_t depth, const Vantor::Vec3& p, double q,
                              const void* ctx, void (*fn)(const void*, Vob*)) const {
  while (cnt > 0) {
    const uint8_t axis  = depth % 3;
    const size_t mid    = cnt / 2;
    Vob* s              = v[mid];
    const Vantor::Vec3 sp = s->position();
    const double dx = double(sp.x) - p.x, dy = double(sp.y) - p.y, dz = double(sp.z) - p.z;
    if (dx * dx + dy * dy + dz * dz <= q * q) fn(ctx, s);
    const double sa = coord(sp, axis), pa = coord(p, axis);
    // Coordinates in the front half are at most sa: with pa 1000 and q 700, a node at 250 rules
    // that half out, being below 300. In the same way a node beyond 1700 rules out the back half.
    if (sa >= pa - q) implFind(v, mid, uint8_t(axis + 1), p, q, ctx, fn);
    if (sa > pa + q) return;
    v += mid + 1;
    cnt -= mid + 1;
    depth = uint8_t(axis + 1);
  }
}
