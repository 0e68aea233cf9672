/*
 * Feeds the ray-tracing scene in two steps: updateRtAs reports one object's material and category
 * through notifyTlas, and updateRtScene later walks the whole object list and refills the scene if
 * it says an update is required.
 */
#include "visualobjects.h"

// The ray-tracing scene's side of the object store: which objects take part and when the scene
// must be rebuilt.

RtScene::Category VisualObjects::rtCategory(DrawCommands::Type t) {
  switch (t) {
    case DrawCommands::Landscape: return RtScene::Landscape;
    case DrawCommands::Static: return RtScene::Static;
    case DrawCommands::Movable: return RtScene::Movable;
    default: return RtScene::None;
  }
}

void VisualObjects::notifyTlas(const Material& m, RtScene::Category cat) const {
  scene.rtScene.notifyTlas(m, cat);
}

void VisualObjects::updateRtAs(size_t id) {
  const Object& obj = objects[id];
  const RtScene::Category cat = rtCategory(obj.type);
  if (cat == RtScene::None) return;
  if (obj.alpha != Material::Solid && obj.alpha != Material::AlphaTest && obj.alpha != Material::Transparent) return;
  const DrawBuckets::Bucket* b = obj.bucketId.operator->();
  if (b == nullptr || b->staticMesh == nullptr || b->staticMesh->blas(obj.iboOff, obj.iboLen) == nullptr) return;
  notifyTlas(b->mat, cat);
}

bool VisualObjects::updateRtScene(RtScene& out) {
  if (!out.isUpdateRequired()) return false;
  for (const Object& obj : objects) {
    // Slots without a draw command are skipped, and so is an object whose index range has no
    // acceleration structure, as there would be nothing to instance.
    if (obj.cmdId == DrawCommands::noCommand) continue;
    const DrawBuckets::Bucket* b = obj.bucketId.operator->();
    if (b == nullptr || b->staticMesh == nullptr) continue;
    const Vantor::AccelerationStructure* blas = b->staticMesh->blas(obj.iboOff, obj.iboLen);
    if (blas == nullptr) continue;
    out.addInstance(obj.pos, *blas, b->mat, *b->staticMesh, obj.iboOff, obj.iboLen, rtCategory(obj.type));
  }
  // Runs even if the loop added nothing, so the scene also follows when its last object has gone.
  out.buildTlas();
  return true;
}
