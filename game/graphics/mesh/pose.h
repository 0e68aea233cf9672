#pragma once

#include <cstdint>

// The body state a layer puts a character in: a state number in the low five bits plus
// modifier and flag bits.
enum BodyState : uint32_t {
  BS_NONE                  = 0,
  BS_MOD_HIDDEN            = 0x80,
  BS_MOD_DRUNK             = 0x100,
  BS_MOD_NUTS              = 0x200,
  BS_MOD_BURNING           = 0x400,
  BS_MOD_CONTROLLED        = 0x800,
  BS_MOD_TRANSFORMED       = 0x1000,
  BS_FLAG_INTERRUPTABLE    = 0x8000,
  BS_FLAG_FREEHANDS        = 0x10000,
  BS_STAND                 = 0x18000,
  BS_MOD_MASK              = 0xF80,
  BS_FLAG_MASK             = 0x18000,
  BS_WALK                  = 0x8001,
  BS_SNEAK                 = 0x8002,
  BS_RUN                   = 3,
  BS_SPRINT                = 4,
  BS_SWIM                  = 5,
  BS_CRAWL                 = 6,
  BS_DIVE                  = 7,
  BS_JUMP                  = 8,
  BS_CLIMB                 = 0x8009,
  BS_FALL                  = 10,
  BS_SIT                   = 0x1000B,
  BS_LIE                   = 12,
  BS_INVENTORY             = 13,
  BS_ITEMINTERACT          = 0x800E,
  BS_MOBINTERACT           = 15,
  BS_MOBINTERACT_INTERRUPT = 0x8010,
  BS_TAKEITEM              = 17,
  BS_DROPITEM              = 18,
  BS_THROWITEM             = 19,
  BS_PICKPOCKET            = 0x8014,
  BS_STUMBLE               = 21,
  BS_UNCONSCIOUS           = 22,
  BS_DEAD                  = 23,
  BS_AIMNEAR               = 24,
  BS_AIMFAR                = 25,
  BS_HIT                   = 0x801A,
  BS_PARADE                = 27,
  BS_CASTING               = 28,
  BS_PETRIFIED             = 29,
  BS_CONTROLLING           = 0x801E,
  BS_MAX                   = 31,
  BS_MAX_FLAGS             = 0x18F9F,
};

// The kind of weapon a character holds drawn.
enum class WeaponState : uint8_t {
  NoWeapon = 0,
  Fist     = 1,
  W1H      = 2,
  W2H      = 3,
  Bow      = 4,
  CBow     = 5,
  Mage     = 6,
};

// Walk-mode bits; no bit set is running.
enum WalkBit : uint8_t {
  WM_Run   = 0,
  WM_Walk  = 1,
  WM_Sneak = 2,
  WM_Water = 4,
  WM_Swim  = 8,
  WM_Dive  = 16,
};
