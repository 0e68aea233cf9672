#pragma once

#include "game/playercontrol.h"
#include "utils/keycodec.h"

#include <skarda_kit/script_builder.h>

#include <Vantor/ui/event.h>

#include <string>
#include <vector>

// Script pieces and input for the player-control tests.
namespace game_kit::player {

// The item script of the kit with the first edition's lock pick "ITKELOCKPICK" beside it, plus the player's hooks: G_PickLock writes its two arguments to
// PICK_SUCCESS and PICK_BROKEN and counts in G_PICKLOCK_RUNS; the heal, potion and map keys and
// the empty-plunder message count in PLAYER_HOTKEY_LAME_HEAL_RUNS, PLAYER_HOTKEY_LAME_POTION_RUNS,
// PLAYER_HOTKEY_SCREEN_MAP_RUNS and PLAYER_PLUNDER_IS_EMPTY_RUNS; the guild values of the AI kit
// (guild 1 turns at 360 degrees a second); focus records that take every character within 50 m
// and 90 degrees of the heading.
skarda_kit::ScriptBuilder playerScript();

// One key event as the main window passes it.
struct KeyStep {
  KeyCodec::Action action;
  bool press                         = true;
  KeyCodec::Mapping mapping          = KeyCodec::Primary;
  Vantor::KeyEvent::KeyType key      = Vantor::KeyEvent::K_NoKey;
};
inline KeyStep down(KeyCodec::Action a, KeyCodec::Mapping m = KeyCodec::Primary) { return {a, true, m}; }
inline KeyStep up(KeyCodec::Action a, KeyCodec::Mapping m = KeyCodec::Primary) { return {a, false, m}; }

// Plays the events in order.
void play(PlayerControl& pc, const std::vector<KeyStep>& steps);

// The raised focus requests as letters in the order of the requests' numbers: F(orward), B(ack),
// L(eft), R(ight), G(eneric), M(ove), K(ill); "" when none.
std::string focusRequests(const PlayerControl& pc);
// The raised weapon requests: "close", "mele", "bow", "3" .. "10", joined by spaces.
std::string weaponRequests(const PlayerControl& pc);

}  // namespace game_kit::player
