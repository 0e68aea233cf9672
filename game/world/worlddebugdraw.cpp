// The world's developer overlays: cut-scene cameras, and the boxes of what lies near the eye.
#include "worldobjects.h"

#include "camera.h"
#include "morrak.h"
#include "physics/collisionzone.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/triggers/cscamera.h"

namespace {
// Beyond this the boxes would only clutter the picture.
constexpr float boxRange = 3000;
}  // namespace

void WorldObjects::marchCsCameras(DbgPainter& p) const {
  for (AbstractTrigger* t : triggers)
    if (const auto* cam = dynamic_cast<const CsCamera*>(t)) cam->debugDraw(p);
}

void WorldObjects::drawVobBoxNpcNear(DbgPainter& p) const {
  for (Npc* n : npcNear) n->drawVobBox(p);

  const Camera* cam = Morrak::inst() != nullptr ? Morrak::inst()->camera() : nullptr;
  if (cam == nullptr) return;
  const Vantor::Vec3 eye = cam->origin + cam->shake;
  auto near              = [&eye](const Vantor::Vec3& at) { return (at - eye).quadLength() <= boxRange * boxRange; };
  for (const Interactive* obj : interactiveObj)
    if (obj != nullptr && near((obj->bBox()[0] + obj->bBox()[1]) * 0.5f)) obj->drawVobBox(p);
  for (const auto& it : itemArr)
    if (it != nullptr && near(it->midPosition())) it->drawVobBox(p);
  for (const CollisionZone* z : collisionZn)
    if (near(z->position())) z->drawVobBox(p);
}
