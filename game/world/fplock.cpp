/*
 * Keeps a point's useCount in step with the locks that hold it: constructors add one, release
 * takes it back, and moves hand the pointer over without touching the count.
 */
#include "fplock.h"

#include "game/serialize.h"
#include "world/waypoint.h"

#include <utility>

FpLock::FpLock(const WayPoint& p) : pt(&p) {
  ++p.useCount;
}

FpLock::FpLock(const WayPoint* p) : pt(p) {
  if (pt != nullptr) ++pt->useCount;
}

FpLock::FpLock(FpLock&& other) noexcept : pt(std::exchange(other.pt, nullptr)) {}

FpLock& FpLock::operator=(FpLock&& other) noexcept {
  if (this != &other) {
    // The old point must be given up before its pointer is overwritten.
    release();
    pt = std::exchange(other.pt, nullptr);
  }
  return *this;
}

FpLock::~FpLock() {
  release();
}

void FpLock::release() {
  if (pt != nullptr) --pt->useCount;
  pt = nullptr;
}

void FpLock::save(Serialize& fout) const {
  fout.write(pt);
}

void FpLock::load(Serialize& fin) {
  const WayPoint* p = nullptr;
  fin.read(p);
  *this = FpLock(p);
}
