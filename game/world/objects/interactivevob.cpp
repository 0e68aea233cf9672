/*
 * Joins a usable object to the level's object tree by passing the node's calls on to the object it
 * owns. The record type picks the constructor, which fills either plain or fire, and mob points at
 * that same object for the shared calls. Saving and loading use one entry, so both must keep the
 * node's fields first.
 */
#include "interactivevob.h"

#include "game/serialize.h"
#include "world/objects/fireplace.h"
#include "world/objects/interactive.h"
#include "world/world.h"

#include <skarda/vobs/mob.h>

InteractiveVob::InteractiveVob(Vob* parent, World& owner, const skarda::VMovableObject& rec, Flags flags)
    : Vob(parent, owner, rec, flags), plain(std::make_unique<Interactive>(owner, rec, flags)), mob(plain.get()) {}

InteractiveVob::InteractiveVob(Vob* parent, World& owner, const skarda::VFire& rec, Flags flags)
    : Vob(parent, owner, rec, flags), fire(std::make_unique<FirePlace>(owner, rec, flags)), mob(fire.get()) {}

InteractiveVob::~InteractiveVob() = default;

void InteractiveVob::save(Serialize& fout) const {
  Vob::save(fout);
  mob->save(fout);
}

void InteractiveVob::load(Serialize& fin) {
  // Without its entry the object keeps what the level gave it, as every node does.
  if (!fin.setEntry("worlds/", world.name(), "/mobsi/", vobObjectID, "/data")) return;
  Vob::load(fin);
  // Interactive has no virtual functions, so a call through mob would run Interactive::load even
  // for a fire place.
  if (fire != nullptr)
    fire->load(fin);
  else
    mob->load(fin);
}

bool InteractiveVob::setMobState(std::string_view scheme, int32_t state) {
  const bool own = mob->setMobState(scheme, state);
  // Vob's call stands first so that && cannot skip it when the object returned false.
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
