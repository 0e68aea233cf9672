#include "effect.h"

// Only what the model visual hands over is kept here; placing by the node and emitting from the
// mesh come with the effect layer.
void Effect::bindAttaches(const Pose& p, const Skeleton& to) {
  pose     = &p;
  skeleton = &to;
}

void Effect::setMesh(const MeshObjects::Mesh* mesh) { meshEmitter = mesh; }
