/*
 * Writes a character's save record by hand, so that a reader can be run against known values and
 * older layouts. The script record comes first, then body and position, talents, perceptions and
 * magic, an optional transformation backup, the AI block and the movement. The order of the writes
 * and the type of each argument make up the format, which is why plain constants carry explicit
 * casts.
 */
#include "npcdatarecord.h"

#include "game/fightalgo.h"
#include "game/serialize.h"
#include "world/aiqueue.h"
#include "world/waypath.h"

#include <Vantor/math/basicpoint.h>

#include <cstdint>

namespace game_kit {

namespace {
// Used for the character and again for its transformation backup, so both carry the same symbol
// and guild. Only the first of the five names is filled.
void writeScriptRecord(Serialize& fout, const NpcDataRecipe& s) {
  const std::string names[5] = {"Knight", "", "", "", ""};
  const int32_t zero8[8] = {}, zero5[5] = {}, aivar[100] = {};
  fout.write(s.symbol, int32_t(5), names, std::string(), std::string(), uint32_t(0), uint32_t(0));
  fout.write(zero8, zero5, zero8, zero8);
  fout.write(int32_t(2), s.guild, int32_t(3), zero5);
  for (int i = 0; i < 7; ++i) fout.write(int32_t(0));
  fout.write(std::string(), int32_t(0), int32_t(0), int32_t(0), aivar, std::string());
  for (int i = 0; i < 5; ++i) fout.write(int32_t(0));
}
// An inventory without items: no model slots, empty hand slots, every slot none.
void writeEmptyInventory(Serialize& fout, uint16_t version) {
  fout.write(uint32_t(0), uint32_t(0), std::string(), uint32_t(-1), std::string(), uint32_t(-1));
  // Version 45 still has 15 slots; 46 is the first with 16.
  const int slots = version > 45 ? 16 : 15;
  for (int i = 0; i < slots; ++i) fout.write(uint32_t(-1));
  fout.write(uint8_t(255), int32_t(0), int32_t(0));
}
}  // namespace

// The version checks differ in their bounds: version 45 already writes the two mana fields below,
// yet its backup inventory still has 15 slots.
void writeNpcData(Serialize& fout, const NpcDataRecipe& s, uint16_t version) {
  writeScriptRecord(fout, s);
  fout.write(s.body, s.head, s.vHead, s.vTeeth, s.bdColor, s.vColor, s.fatness);
  fout.write(s.x, s.y, s.z, s.angle, 1.f, 1.f, 1.f);
  fout.write(s.walk, s.trGuild);
  int32_t talents[22] = {};
  talents[1] = s.talent1h;
  const int32_t values[22] = {};
  fout.write(talents, values);
  fout.write(uint64_t(0), int32_t(-1), int32_t(-1), uint64_t(5000), uint64_t(0));
  // Of the 33 perception entries only number 19 takes the recipe's function; the others are none.
  for (int i = 0; i < 33; ++i) fout.write(i == 19 ? s.percFunc : uint32_t(-1));
  fout.write(uint8_t('A'), int32_t(0), s.spell, s.castLevel, uint64_t(0));
  if (version >= 45) fout.write(s.manaInvested, s.aiExpectedInvest);
  fout.write(int32_t(0), uint8_t(s.transformed ? 1 : 0));
  // The backup's body names and its numbers 1 to 4 are fixed here, so changing the recipe's body
  // or head does not alter them. The talents are shared with the main record.
  if (s.transformed) {
    writeScriptRecord(fout, s);
    writeEmptyInventory(fout, version);
    fout.write(talents, values, std::string("HUM_BODY_NAKED0"), std::string("HUM_HEAD_BALD"));
    // vHead, vTeeth, vColor, bdColor: the backup's own order.
    fout.write(int32_t(1), int32_t(2), int32_t(3), int32_t(4), s.skeleton);
  }

  // The AI block.
  fout.write(uint64_t(0), uint64_t(0), uint64_t(0), uint64_t(0), s.policy);
  fout.write(s.stateFunc, uint32_t(-1), uint32_t(-1), uint64_t(0), int64_t(INT64_MAX), uint8_t(0), uint64_t(0));
  fout.write(uint32_t(-1));
  // Fresh AiQueue, WayPath and FightAlgo objects save themselves, so the layout of those parts
  // comes from their classes.
  AiQueue().save(fout);
  AiQueue().save(fout);
  fout.write(s.routineCount);
  // The count is stored as given, but at most one entry follows: a count of 3 writes 3 and then a
  // single routine, a count of 0 writes none.
  for (uint32_t i = 0; i < s.routineCount && i < 1; ++i) {
    fout.write(int64_t(1000), int64_t(2000), s.routineFunc, s.routinePoint);
    if (version >= 52) fout.write(s.routineFallback);
  }

  fout.write(uint32_t(-1), s.other, uint32_t(-1));
  if (version >= 42) fout.write(std::string());
  fout.write(uint32_t(-1), uint32_t(-1), uint32_t(-1));
  fout.write(uint32_t(-1), s.goFlag, std::string(), 1.f, 2.f, 3.f);
  fout.write(std::string());
  fout.write(std::string());
  WayPath().save(fout);
  if (s.movement)
    s.movement(fout);
  else  // standing: Run, speed 1, no fall or climb, no rooms
    fout.write(uint32_t(0), 1.f, Vantor::Vec3{}, 0.f, uint64_t(0), Vantor::Vec3{}, 0.f, uint8_t(0), std::string(),
               std::string(), uint64_t(0));
  FightAlgo().save(fout);
  fout.write(uint64_t(0), 0.f, 0.f);
  if (version >= 37) fout.write(s.invTorch, s.torchInHand);
  // The last point lies 50 above the position: the default y of 20 gives 70.
  fout.write(s.x, s.y + 50, s.z);
}

}  // namespace game_kit
