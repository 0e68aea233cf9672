#pragma once

class Serialize;
class WayPoint;

// A character's hold on a point: while held, the point's useCount counts the holder.
class FpLock {
 public:
  FpLock() = default;
  explicit FpLock(const WayPoint& p);
  explicit FpLock(const WayPoint* p);
  FpLock(FpLock&& other) noexcept;
  FpLock& operator=(FpLock&& other) noexcept;
  FpLock(const FpLock&)            = delete;
  FpLock& operator=(const FpLock&) = delete;
  ~FpLock();

  const WayPoint* point() const { return pt; }

  void save(Serialize& fout) const;
  // Releases the point held, then holds the point the record names in the context world.
  void load(Serialize& fin);

 private:
  void release();

  const WayPoint* pt = nullptr;
};
