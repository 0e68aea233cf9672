// The fighting members the character tick and the AI actions call, as an unarmed character that
// takes no harm: no tags fire, nothing is cast or regenerated, no weapon is drawn, nothing is
// attacked or finished. The fight code replaces these.
#include "npc.h"

bool Npc::tickCast(uint64_t) { return false; }

bool Npc::implAttack(uint64_t) { return false; }

bool Npc::implTurnToFai(uint64_t) { return false; }

bool Npc::drawWeaponMelee() { return false; }

bool Npc::drawWeaponBow() { return false; }

bool Npc::drawSpell(int32_t) { return false; }

bool Npc::canSwitchWeapon() const { return false; }

bool Npc::canFinish(Npc&) { return false; }

bool Npc::finishingMove() { return false; }
