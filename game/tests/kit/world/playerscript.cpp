/*
 * Assembles the script that player-control tests run against, feeds key events to a PlayerControl
 * and turns its raised requests into short strings for comparison. The script starts from the
 * kit's items and gains guild values, focus records and hook functions that leave their traces in
 * global variables a test can read.
 */
#include "playerscript.h"

#include "../sensesscript.h"
#include "aistage.h"
#include "itemscript.h"

#include <skarda/script_types.h>

namespace game_kit::player {

using Op   = skarda::DaedalusOpcode;
using Type = skarda::DaedalusDataType;

skarda_kit::ScriptBuilder playerScript() {
  // The first edition names its lock pick differently; both are there.
  std::vector<ItemSpec> items = kitItems();
  // The fields after the name are main flag, flags and value.
  ItemSpec pick               = {"ITKELOCKPICK", 0x1, 0x200000, 10};
  items.push_back(pick);
  skarda_kit::ScriptBuilder s = itemScript(items);
  ai::addGuildValues(s);
  // Wide focus cones: every character within 50 m in front is a candidate.
  for (const char* name : {"Focus_Normal", "Focus_Melee", "Focus_Ranged", "Focus_Magic"}) {
    FocusRecord f;
    f.name      = name;
    f.npcRange2 = 5000;
    f.npcAzi    = 90;
    addFocus(s, f);
  }
  s.int_var("PICK_SUCCESS");
  s.int_var("PICK_BROKEN");
  s.int_var("G_PICKLOCK_RUNS");
  s.function("G_PICKLOCK", Type::VOID, {{"S", Type::INT}, {"B", Type::INT}});
  // For a call with (1, 0) the 0 is on top of the stack and goes to B, then the 1 goes to S. The
  // parameters are then copied to globals, which can be read after the call.
  auto& c = s.code().label("G_PICKLOCK");
  // Arguments come off the stack last first.
  c.pushv("G_PICKLOCK.B").op(Op::MOVI).pushv("G_PICKLOCK.S").op(Op::MOVI);
  c.pushv("G_PICKLOCK.S").pushv("PICK_SUCCESS").op(Op::MOVI);
  c.pushv("G_PICKLOCK.B").pushv("PICK_BROKEN").op(Op::MOVI);
  c.pushi(1).pushv("G_PICKLOCK_RUNS").op(Op::ADDMOVI).op(Op::RSR);

  addCountingFunction(s, "PLAYER_HOTKEY_LAME_HEAL");
  addCountingFunction(s, "PLAYER_HOTKEY_LAME_POTION");
  addCountingFunction(s, "PLAYER_PLUNDER_IS_EMPTY");
  s.int_var("PLAYER_HOTKEY_SCREEN_MAP_RUNS");
  // Unlike the counting functions above, this one returns an INT. The -1 is pushed after the
  // counter is raised, so it is what remains on the stack as the result.
  s.function("PLAYER_HOTKEY_SCREEN_MAP", Type::INT);
  s.code()
      .label("PLAYER_HOTKEY_SCREEN_MAP")
      .pushi(1)
      .pushv("PLAYER_HOTKEY_SCREEN_MAP_RUNS")
      .op(Op::ADDMOVI)
      .pushi(-1)
      .op(Op::RSR);
  return s;
}

void play(PlayerControl& pc, const std::vector<KeyStep>& steps) {
  for (const KeyStep& k : steps) {
    if (k.press)
      pc.onKeyPressed(k.action, k.key, k.mapping);
    else
      pc.onKeyReleased(k.action, k.mapping);
  }
}

std::string focusRequests(const PlayerControl& pc) {
  // The letter's position is the request's number, so a new FocusAction needs its letter at the
  // same place. Requests 0 and 4 together give "FG".
  static constexpr char names[] = "FBLRGMK";
  std::string out;
  for (uint8_t i = 0; i < PlayerControl::ActLast; ++i)
    if (pc.focusRequest(PlayerControl::FocusAction(i))) out += names[i];
  return out;
}

std::string weaponRequests(const PlayerControl& pc) {
  std::string out;
  for (uint8_t i = 0; i < PlayerControl::WeaponLast; ++i) {
    if (!pc.weaponRequest(PlayerControl::WeaponAction(i))) continue;
    if (!out.empty()) out += ' ';
    // Numbers from 3 up have no word and appear as digits: requests 0, 2 and 3 give "close bow 3".
    out += i == 0 ? "close" : i == 1 ? "mele" : i == 2 ? "bow" : std::to_string(i);
  }
  return out;
}

}  // namespace game_kit::player
