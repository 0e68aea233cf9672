#pragma once

#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

class GameScript;
class Npc;

// Perception handlers that write down, on the character that runs them, which perceptions reached
// it: a delivered perception shows as nothing but its receiver's handler running in the script.
namespace game_kit {

// The handlers "HEARD_1" to "HEARD_32", one per kind of perception, and "HEARD_NOTE" that they
// call. Each appends its kind to a list in the receiving character's script record: the count in
// AIVAR[0], the kinds in the order they came after it. Needs the global instance SELF.
void addHeardHandlers(skarda_kit::ScriptBuilder& s);

// Gives the character the handler of each of these kinds, in a bound script that has them. The
// list lives in the character's script record, which the script can only write when it made the
// record from one of its instances: throws std::invalid_argument for any other character.
void listen(Npc& n, GameScript& gs, std::initializer_list<int32_t> kinds);

// The kinds that reached the character, in the order they did. Throws std::length_error when more
// came than the list holds (99), rather than answer with some of them.
std::vector<int32_t> heard(const Npc& n);

// Empties the character's list.
void forgetHeard(Npc& n);

}  // namespace game_kit
