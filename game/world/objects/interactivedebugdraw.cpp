// The usable object's developer overlay: its box, where characters attach, and what they see.
#include "interactive.h"

#include "graphics/mesh/protomesh.h"
#include "utils/dbgpainter.h"
#include "world/objects/npc.h"

void Interactive::drawVobBox(DbgPainter& p) const {
  p.setPen(0, 1, 1);
  const ProtoMesh* proto = visual.protoMesh();
  // The mesh's box is in model space and turns with objMatrix; without a mesh or its box, the
  // axis-aligned bbox is drawn as it stands.
  if (const Vantor::Vec3* box = proto != nullptr ? proto->bbox() : nullptr)
    p.drawObb(objMatrix, box[0], box[1]);
  else
    p.drawAabb(bbox[0], bbox[1]);
  p.setBrush(1, 0, 1);
  for (const Pos& at : attPos) p.drawPoint(nodePosition(nullptr, at), 2);
}

void Interactive::drawVobRay(DbgPainter& p, const Npc& npc) const {
  const bool seen = canSeeNpc(npc, false);
  p.setPen(seen ? 0.f : 1.f, seen ? 1.f : 0.f, 0);
  // The line ends at the middle of bbox, whatever attach point canSeeNpc tested.
  p.drawLine(npc.mapHeadBone(), (bbox[0] + bbox[1]) * 0.5f);
}

void Interactive::marchInteractives(DbgPainter& p) const {
  const std::string_view scheme = schemeName();
  // With no positions the loop below would draw nothing.
  if (attPos.empty()) {
    p.drawText(displayPosition(), scheme);
    return;
  }
  for (const Pos& at : attPos) p.drawText(nodePosition(nullptr, at), scheme);
}
