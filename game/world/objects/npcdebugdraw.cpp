// The character's debug drawing: where it stands and what it sees.
#include "npc.h"

#include "graphics/mesh/skeleton.h"
#include "utils/dbgpainter.h"

namespace {
using Vec3 = Vantor::Vec3;
}  // namespace

void Npc::drawVobBox(DbgPainter& p) const {
  if (!physic.isEmpty()) physic.debugDraw(p);
  const Vec3 root = centerPosition();
  p.setBrush(0, 1, 0);
  p.drawPoint(position(), 2);
  p.setBrush(0, 0, 1);
  p.drawPoint(root, 2);
  p.setPen(1, 1, 1);
  p.drawLine(root, root + Vec3{0, 25, 0});
  p.setPen(1, 1, 0);
  p.drawLine(root, root + Vec3{25, 0, 0});
  p.setPen(1, 0.5f, 0);
  p.drawLine(root, root + Vec3{0, 0, 25});
  if (const Vec3* box = bBoxCol()) {
    p.setPen(1, 0, 0);
    p.drawObb(transform(), box[0], box[1]);
  }
}

void Npc::drawVobRay(DbgPainter& p, const Npc& oth) const {
  // The eye the sight tests look from: the head bone, or head height without a model.
  const Skeleton* own = visual.visualSkeleton();
  const Vec3 eye      = own != nullptr && own->BIP01_HEAD != Skeleton::none ? mapHeadBone() : position() + Vec3{0, 180, 0};
  const Vec3 body = oth.collosionCenter();
  if (canRayHitPoint(body, false, 0)) {
    p.setPen(0, 1, 0);
    p.drawLine(eye, body);
    return;
  }
  const Skeleton* sk = oth.visual.visualSkeleton();
  if (sk != nullptr && sk->BIP01_HEAD != Skeleton::none && canRayHitPoint(oth.mapHeadBone(), false, 0)) {
    p.setPen(0, 1, 0);
    p.drawLine(eye, oth.mapHeadBone());
    return;
  }
  p.setPen(1, 0, 0);
  p.drawLine(eye, body);
}
