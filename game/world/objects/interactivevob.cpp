#include "interactivevob.h"

#include "game/serialize.h"
#include "world/objects/fireplace.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <skarda/vobs/mob.h>

InteractiveVob::InteractiveVob(Vob* parent, World& owner, const skarda::VMovableObject& rec, Flags flags)
    : Vob(parent, owner, rec, flags), mob(std::make_unique<Interactive>(owner, rec, flags)) {}

InteractiveVob::InteractiveVob(Vob* parent, World& owner, const skarda::VFire& rec, Flags flags)
    : Vob(parent, owner, rec, flags) {
  auto f = std::make_unique<FirePlace>(owner, rec, flags);
  fire   = f.get();
  mob    = std::move(f);
}

InteractiveVob::~InteractiveVob() = default;

void InteractiveVob::save(Serialize& fout) const {
  Vob::save(fout);
  mob->save(fout);
}

void InteractiveVob::load(Serialize& fin) {
  // Without its entry the object keeps what the level gave it, as every node does.
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  Vob::load(fin);
  if (fire != nullptr)
    fire->load(fin);
  else
    mob->load(fin);
}

bool InteractiveVob::setMobState(std::string_view scheme, int32_t state) {
  const bool own = mob->setMobState(scheme, state);
  return Vob::setMobState(scheme, state) && own;
}

float InteractiveVob::extendedSearchRadius() const {
  return mob->extendedSearchRadius();
}

void InteractiveVob::moveEvent() {
  // The first move comes from the node's own construction, before the object exists.
  if (mob == nullptr) return;
  mob->objMatrix = transform();
  if (fire != nullptr)
    fire->moveEvent();
  else
    mob->moveEvent();
}
