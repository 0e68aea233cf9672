/*
 * Lets tests see which perceptions reached a character by having script handlers note them in the
 * character's own AIVAR array. addHeardHandlers goes into the script before it is built, listen
 * then assigns handlers to a character, and heard and forgetHeard read or reset the list from the
 * C++ side.
 */
#include "heardperceptions.h"

#include "game/gamescript.h"
#include "world/objects/npc.h"

#include <skarda/addon/npc.h>

#include <stdexcept>
#include <string>

namespace game_kit {

namespace {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

constexpr const char* list = "C_NPC.AIVAR";
// AIVAR[0] counts, the rest hold the kinds.
constexpr uint32_t slots = skarda::INpc::aivar_count - 1;

std::string handlerOf(int32_t kind) {
  return "HEARD_" + std::to_string(kind);
}

}  // namespace

void addHeardHandlers(skarda_kit::ScriptBuilder& s) {
  // HEARD_NOTE(K): the script has no indexed store, so the slot the count points at is found by
  // comparing the count with each slot's number.
  s.function("HEARD_NOTE", Type::VOID, {{"K", Type::INT}});
  auto& c = s.code().label("HEARD_NOTE");
  c.pushv("HEARD_NOTE.K").op(Op::MOVI);
  // Makes SELF the current instance, so that the AIVAR accesses below go to its record.
  c.gmovi("SELF");
  for (uint32_t i = 0; i < slots; ++i) {
    const std::string next = "HEARD_NOTE_NOT_" + std::to_string(i);
    c.pushi(int32_t(i)).pushvv(list, 0).op(Op::EQ).bz(next);
    // Slot i lies at AIVAR[i + 1], behind the count. With a count of 2 the kind goes to AIVAR[3],
    // and the jump skips the remaining comparisons.
    c.pushv("HEARD_NOTE.K").pushvv(list, uint8_t(i + 1)).op(Op::MOVI).b("HEARD_NOTE_COUNT");
    c.label(next);
  }
  // A full list matches no slot and falls through to here: nothing is stored, but the count
  // becomes 100, which makes heard throw.
  c.label("HEARD_NOTE_COUNT").pushi(1).pushvv(list, 0).op(Op::ADDMOVI).op(Op::RSR);

  for (int32_t kind = 1; kind < int32_t(PERC_Count); ++kind) {
    const std::string fn = handlerOf(kind);
    s.function(fn);
    s.code().label(fn).pushi(kind).bl("HEARD_NOTE").op(Op::RSR);
  }
}

void listen(Npc& n, GameScript& gs, std::initializer_list<int32_t> kinds) {
  if (!n.hasScriptRecord()) throw std::invalid_argument("a listener needs a record the script made");
  for (int32_t kind : kinds) n.setPerceptionEnable(kind, gs.findSymbolIndex(handlerOf(kind)));
}

std::vector<int32_t> heard(const Npc& n) {
  if (n.hnpc == nullptr) return {};
  const int32_t count = n.hnpc->aivar[0];
  if (count < 0 || uint32_t(count) > slots) throw std::length_error("more perceptions than the list holds");
  return {n.hnpc->aivar + 1, n.hnpc->aivar + 1 + count};
}

void forgetHeard(Npc& n) {
  // Old kinds stay in their slots and are overwritten as the count rises again.
  if (n.hnpc != nullptr) n.hnpc->aivar[0] = 0;
}

}  // namespace game_kit
