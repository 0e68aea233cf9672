#pragma once

#include <Vantor/math/basicpoint.h>
#include <skarda/mesh.h>
#include <skarda_kit/script_builder.h>

#include <cstdint>
#include <vector>

// Scenes and guild tables for the locomotion tests. Lengths in centimetres; every scene is a
// stone floor at y = 0 around the origin unless it says otherwise, and the feature under test
// lies ahead along +x.
namespace game_kit::stage {

// Guilds of the kit's movement table, each with values the others do not share.
enum Guild : int32_t {
  // The humans' row (the script copies it to every guild below the public one).
  Human = 1,
  // Step height 0 (reads as 50), otherwise the humans' values.
  NoStep = 16,
  // Both water depths 999999: walks on water.
  Flyer = 17,
  // Fall height 9999: never falls by gravity.
  NoGravity = 18,
  // Short: chest depth 30, knee 10, fall height 100, step 10.
  Small = 19,
};

struct GuildRow {
  int32_t step, slide, slide2, knee, chest, fall, jumpUp, jumpLow, jumpMid, turn, dive;
  // Hit points per metre fallen beyond the fall height.
  int32_t fallDamage;
};
GuildRow guildRow(Guild g);

// The "Gil_Values" instance over those guilds, into a script that has the library's classes.
void addGuildValues(skarda_kit::ScriptBuilder& s);

skarda::Mesh flat();
// A block whose top is h above the floor, from x = 100 on.
skarda::Mesh step(float h);
// A slope of that many degrees rising along +x from x = 100, 10 m wide.
skarda::Mesh ramp(float degrees);
// A platform at y = 600 for x < 100; beyond its edge the floor at y = 0.
skarda::Mesh ledge();
// A wall 50 cm thick from x = 100 to 150, h high, floor on both sides.
skarda::Mesh wall(float h);
// Shore floor at y = 0 for x < 0; beyond it a basin under a water surface at y = 0: its bed at
// y = -40 for 0 <= x < 300 (wading) and y = -500 from there on (swimming, diving).
skarda::Mesh basin();
// Stone crates on a floor that reaches 50 m from the origin: a cube `size` a side standing over
// each point (the point's height does not count), seen from outside and from inside. A crate hides what it
// holds from everyone outside, and everything outside from whoever stands in it. A ray that ends
// on the floor meets nothing there.
skarda::Mesh crates(const std::vector<Vantor::Vec3>& at, float size);
// The landscape's sectors: floor of room "ROOM_A:1" for x < 0, "ROOM_B:1" from 0 on.
skarda::Mesh twoRooms();

}  // namespace game_kit::stage
