#include "mdlvisual.h"

#include "game/serialize.h"
#include "graphics/mesh/skeleton.h"
#include "resources.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"

#include <stdexcept>
#include <string>

namespace {

// Saves written before the visuals had records of their own hold an empty entry: such a model
// keeps what its owner set up. Any entry with bytes is read in full, and a short one fails.
bool hasRecord(Serialize& fin) {
  try {
    fin.checkLeft(1);
  } catch (const std::runtime_error&) {
    return false;
  }
  return true;
}

}  // namespace

// The records are plain concatenations: a field read past the entry's end throws in the
// serializer, so a short or damaged record never leaves a half-read field behind unnoticed.

void MdlVisual::save(Serialize& fout, const Npc& /*npc*/) const {
  fout.write(fgtMode);
  fout.write(skeleton != nullptr ? skeleton->name() : std::string_view());
  solver.save(fout);
  skInst->save(fout);
}

void MdlVisual::load(Serialize& fin, Npc& npc) {
  if (!hasRecord(fin)) return;
  uint8_t mode = 0;
  std::string name;
  fin.read(mode, name);
  // A byte beyond the last mode is no mode a save writes: it reads as no weapon.
  fgtMode = mode <= uint8_t(WeaponState::Mage) ? WeaponState(mode) : WeaponState::NoWeapon;
  // The name goes to the skeleton cache only: it is never opened as a path.
  npc.setVisual(name);
  solver.load(fin, &Resources::loadSkeleton);
  skInst->load(fin, solver);
  if (skeleton != nullptr) rebindAttaches(*skeleton);
}

void MdlVisual::save(Serialize& fout, const Interactive& /*mob*/) const {
  solver.save(fout);
  skInst->save(fout);
}

void MdlVisual::load(Serialize& fin, Interactive& /*mob*/) {
  if (!hasRecord(fin)) return;
  solver.load(fin, &Resources::loadSkeleton);
  skInst->load(fin, solver);
  if (skeleton != nullptr) rebindAttaches(*skeleton);
}
