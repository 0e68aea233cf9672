/*
 * Consumes a walk from the back of its vector and stores it in that same order, so a loaded path
 * continues without reversing.
 */
#include "waypath.h"

#include "game/serialize.h"

#include <algorithm>

void WayPath::reverse() {
  std::reverse(dat.begin(), dat.end());
}

const WayPoint* WayPath::pop() {
  if (dat.empty()) return nullptr;
  const WayPoint* p = dat.back();
  dat.pop_back();
  return p;
}

void WayPath::save(Serialize& fout) const {
  fout.write(uint32_t(dat.size()));
  for (const WayPoint* p : dat) fout.write(p);
}

void WayPath::load(Serialize& fin) {
  uint32_t n = 0;
  fin.read(n);
  // Each point is stored as at least its name's u32 length.
  fin.checkLeft(uint64_t(n) * 4);
  // Must follow the check, or a damaged count could size this allocation.
  dat.assign(n, nullptr);
  for (auto& p : dat) fin.read(p);
}
