#pragma once

#include <cstdint>
#include <functional>
#include <string>

class Serialize;

namespace game_kit {

// The values a hand-built "/data" record of a character carries; everything else is zero, none
// or empty.
struct NpcDataRecipe {
  uint32_t symbol = uint32_t(-1);
  int32_t guild   = 0;
  std::string body = "HUM_BODY_NAKED0", head = "HUM_HEAD_BALD";
  int32_t vHead = 1, vTeeth = 2, bdColor = 3, vColor = 4;
  float fatness = 0.5f;
  float x = 10, y = 20, z = 30, angle = 120;
  uint8_t walk      = 1;
  int32_t trGuild   = 0;
  int32_t talent1h  = 2;
  uint32_t percFunc = uint32_t(-1);
  uint8_t castLevel = 0;
  uint32_t spell    = uint32_t(-1);
  int32_t manaInvested = 7, aiExpectedInvest = 9;
  uint8_t policy       = 1;
  uint32_t stateFunc   = uint32_t(-1);
  uint32_t routineFunc = uint32_t(-1);
  std::string routinePoint = "WP_ROUTINE", routineFallback = "WP_GONE";
  uint32_t routineCount = 1;
  uint8_t goFlag        = 0;
  // A transformation backup of the knight's body with that skeleton name.
  bool transformed = false;
  std::string skeleton;
  // The world index of the script's other character.
  uint32_t other = uint32_t(-1);
  uint8_t invTorch = 1, torchInHand = 0;
  // Writes the movement record; by default the one of a new character.
  std::function<void(Serialize&)> movement;
};

// Writes the fields of a "/data" entry of that save version into the open entry, field by field
// as the version laid them out: fields a version did not have are left out.
void writeNpcData(Serialize& fout, const NpcDataRecipe& recipe, uint16_t version);

}  // namespace game_kit
