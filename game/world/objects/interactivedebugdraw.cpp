// The usable object's developer overlay: its box, where characters attach, and what they see.
#include "interactive.h"

#include "graphics/mesh/protomesh.h"
#include "utils/dbgpainter.h"
#include "world/objects/npc.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/pen.h>

namespace {
void pen(DbgPainter& p, float r, float g, float b) {
  p.setPen(Vantor::Pen(Vantor::Color(r, g, b, 1), Vantor::PaintDevice::NoBlend, 1.f));
}
}  // namespace

void Interactive::drawVobBox(DbgPainter& p) const {
  pen(p, 0, 1, 1);
  const ProtoMesh* proto = visual.protoMesh();
  if (const Vantor::Vec3* box = proto != nullptr ? proto->bbox() : nullptr)
    p.drawObb(objMatrix, box[0], box[1]);
  else
    p.drawAabb(bbox[0], bbox[1]);
  p.setBrush(Vantor::Brush(Vantor::Color(1, 0, 1, 1), Vantor::PaintDevice::NoBlend));
  for (const Pos& at : attPos) p.drawPoint(nodePosition(nullptr, at), 2);
}

void Interactive::drawVobRay(DbgPainter& p, const Npc& npc) const {
  if (canSeeNpc(npc, false))
    pen(p, 0, 1, 0);
  else
    pen(p, 1, 0, 0);
  p.drawLine(npc.mapHeadBone(), (bbox[0] + bbox[1]) * 0.5f);
}

void Interactive::marchInteractives(DbgPainter& p) const {
  const std::string_view scheme = schemeName();
  if (attPos.empty()) {
    p.drawText(displayPosition(), scheme);
    return;
  }
  for (const Pos& at : attPos) p.drawText(nodePosition(nullptr, at), scheme);
}
