#include "game/serialize.h"
#include "graphics/mesh/animationsolver.h"
#include "graphics/mesh/pose.h"
#include "graphics/mesh/skeleton.h"

#include <algorithm>
#include <string>

namespace {
// The world version from which each layer keeps its blend start.
constexpr uint16_t layerBlendVersion = 44;
}  // namespace

void Pose::save(Serialize& fout) const {
  // The count is one byte: a pose with more layers saves the first ones, so that the count and
  // the records that follow it agree.
  const size_t n = std::min(lay.size(), maxSavedLayers);
  fout.write(uint8_t(n));
  for (size_t i = 0; i < n; ++i) fout.write(lay[i].seq->name, lay[i].sAnim, lay[i].bs, lay[i].sBlend);
  fout.write(lastUpdate, combo.bits);
  fout.write(rotation != nullptr ? std::string_view(rotation->name) : std::string_view());
  fout.write(itemUseSt, itemUseDestSt, headRotX, headRotY);
  fout.writeBytes(hasSamples, sizeof(hasSamples));
  for (const auto& s : base) fout.write(s);
  for (const auto& s : prev) fout.write(s);
  for (const auto& m : tr) fout.write(m);
}

void Pose::load(Serialize& fin, const AnimationSolver& solver) {
  uint8_t n = 0;
  fin.read(n);
  std::vector<Layer> loaded(n);
  std::string name;
  for (auto& l : loaded) {
    fin.read(name, l.sAnim, l.bs);
    if (fin.version() >= layerBlendVersion) fin.read(l.sBlend);
    l.seq = solver.solveFrm(name);
  }
  fin.read(lastUpdate, combo.bits);
  // Without a skeleton of its own the pose plays nothing. An overlay could still name the layer's
  // sequence now, but once it runs out the layer is saved with no model left to find it in, and a
  // second load would drop what the first one kept.
  std::erase_if(loaded, [this](const Layer& l) { return l.seq == nullptr || skeleton == nullptr; });
  lay = std::move(loaded);
  lay.reserve(4);

  fin.read(name);
  for (const auto& l : lay)
    if (l.seq->name == name) rotation = l.seq;
  fin.read(itemUseSt, itemUseDestSt);
  hasEvents = isFlyCombined = hasTransitions = 0;
  for (const auto& l : lay) onAddLayer(l);

  fin.read(headRotX, headRotY);
  needToUpdate = true;
  numBones     = skeleton != nullptr ? std::min(skeleton->nodes.size(), maxBones) : 0;
  uint8_t st[maxBones];
  fin.readBytes(st, sizeof(st));
  for (size_t i = 0; i < maxBones; ++i) hasSamples[i] = st[i] <= S_Valid ? SampleStatus(st[i]) : S_None;
  for (auto& s : base) fin.read(s);
  for (auto& s : prev) fin.read(s);
  for (auto& m : tr) fin.read(m);
}
