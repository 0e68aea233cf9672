// The item's developer overlay: its model box, its middle, and the ray a character sees it by.
#include "item.h"

#include "utils/dbgpainter.h"
#include "world/objects/npc.h"

void Item::drawVobBox(DbgPainter& p) const {
  p.setPen(1, 0.5f, 1);
  if (const Vantor::Vec3* box = bBox()) p.drawObb(transform(), box[0], box[1]);
  p.setBrush(0.5f, 0, 1);
  p.drawPoint(midPosition(), 2);
}

void Item::drawVobRay(DbgPainter& p, const Npc& npc) const {
  const bool seen = npc.canSeeItem(*this, false);
  p.setPen(seen ? 0.f : 1.f, seen ? 1.f : 0.f, 0);
  p.drawLine(npc.mapHeadBone(), midPosition());
}
