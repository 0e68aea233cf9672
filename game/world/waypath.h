#pragma once

#include <cstddef>
#include <vector>

class Serialize;
class WayPoint;

// The points a character still has to walk, kept in reverse walking order so that taking the
// next one is a pop from the back.
class WayPath {
 public:
  WayPath() = default;

  void clear() { dat.clear(); }
  void reverse();
  // The next point, removed; null when the path is walked.
  const WayPoint* pop();
  // The next point without removing it, null when empty.
  const WayPoint* first() const { return dat.empty() ? nullptr : dat.back(); }
  // The final target, null when empty.
  const WayPoint* last() const { return dat.empty() ? nullptr : dat.front(); }
  bool empty() const { return dat.empty(); }
  size_t size() const { return dat.size(); }

  void add(const WayPoint* p) { dat.push_back(p); }

  // u32 count, then the points from the final target to the next one, as point references.
  void save(Serialize& fout) const;
  // A name that no longer names a point reads as null; the count is checked against the entry.
  void load(Serialize& fin);

  std::vector<const WayPoint*> dat;
};
