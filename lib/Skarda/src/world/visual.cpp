#include <skarda/world/visual.h>

namespace skarda {
void VisualDecal::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualMultiResolutionMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualParticleEffect::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualCamera::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualModel::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}

void VisualMorphMesh::load(ReadArchive& r, GameVersion version) {
  Visual::load(r, version);
}
}  // namespace skarda
