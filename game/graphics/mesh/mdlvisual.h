#pragma once

class Npc;
class Serialize;
class Skeleton;

// A character's animated model. This form holds the skeleton it is built on; the pose, the
// attachments and the animation calls grow with the body code.
class MdlVisual {
 public:
  MdlVisual() = default;
  MdlVisual(const MdlVisual&)            = delete;
  MdlVisual& operator=(const MdlVisual&) = delete;

  void setVisual(const Skeleton* sk) { skeleton = sk; }
  const Skeleton* visualSkeleton() const { return skeleton; }

  // The record of the "/visual" entry; empty until the visual keeps state worth saving.
  void save(Serialize& fout, const Npc& npc) const;
  void load(Serialize& fin, Npc& npc);

 private:
  const Skeleton* skeleton = nullptr;
};
