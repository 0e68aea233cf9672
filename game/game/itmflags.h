#pragma once

#include <cstdint>

// Item category bits of the script's main_flag, and the item flags beside them.
enum ItmFlags : uint32_t {
  ITM_CAT_NONE   = 0x00000001,
  ITM_CAT_NF     = 0x00000002,
  ITM_CAT_FF     = 0x00000004,
  ITM_CAT_MUN    = 0x00000008,
  ITM_CAT_ARMOR  = 0x00000010,
  ITM_CAT_FOOD   = 0x00000020,
  ITM_CAT_DOCS   = 0x00000040,
  ITM_CAT_POTION = 0x00000080,
  ITM_CAT_LIGHT  = 0x00000100,
  ITM_CAT_RUNE   = 0x00000200,
  ITM_RING       = 0x00000800,
  ITM_MISSION    = 0x00001000,
  ITM_2HD_SWD    = 0x00010000,
  ITM_2HD_AXE    = 0x00020000,
  ITM_SHIELD     = 0x00040000,
  ITM_CROSSBOW   = 0x00100000,
  ITM_MULTI      = 0x00200000,
  ITM_AMULET     = 0x00400000,
  ITM_BELT       = 0x01000000,
  ITM_TORCH      = 0x10000000,
  ITM_CAT_MAGIC  = 0x80000000,
};

// The material an item is made of, as the scripts number it.
enum ItemMaterial : int32_t {
  MAT_WOOD    = 0,
  MAT_STONE   = 1,
  MAT_METAL   = 2,
  MAT_LEATHER = 3,
  MAT_CLAY    = 4,
  MAT_GLAS    = 5,
};
