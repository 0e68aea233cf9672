/*
 * Picks the sound file for a fight-mode change from the new mode, the weapon state before it and
 * the melee weapon's material. Bows and crossbows share one sound, whatever they are made of.
 */
#include "npcweaponsound.h"

#include "world/objects/item.h"

#include <skarda/addon/item.h>

namespace {
// The script material of metal weapons; every other material sounds as wood.
constexpr int32_t metalMaterial = 2;
}  // namespace

std::string_view weaponDrawSound(skarda::MdsFightMode mode, WeaponState previous, const Item* melee) {
  using skarda::MdsFightMode;
  const bool metal = melee != nullptr && melee->handle().material == metalMaterial;
  switch (mode) {
    case MdsFightMode::SINGLE_HANDED:
    case MdsFightMode::DUAL_HANDED:
      if (melee == nullptr) return {};
      return metal ? "DRAWSOUND_ME.WAV" : "DRAWSOUND_WO.WAV";
    case MdsFightMode::BOW:
    case MdsFightMode::CROSSBOW:
      return "DRAWSOUND_BOW";
    case MdsFightMode::NONE:
      // Mode NONE doesn't tell what was put away, so the previous state decides. After a bow or
      // fists there is no sound, even if a sword is carried.
      if (melee == nullptr || (previous != WeaponState::W1H && previous != WeaponState::W2H)) return {};
      return metal ? "UNDRAWSOUND_ME.WAV" : "UNDRAWSOUND_WO.WAV";
    default:
      return {};
  }
}
