#pragma once

#include "graphics/mesh/pose.h"

#include <skarda/model_script.h>

#include <string_view>

class Item;

// The sound of a weapon coming out or going away when the fight mode becomes mode, having been
// previous; empty for none (fists, magic, and sheathing anything but a melee weapon).
std::string_view weaponDrawSound(skarda::MdsFightMode mode, WeaponState previous, const Item* melee);
