/*
 * Builds the meshes and the guild table that the locomotion tests walk characters through. The
 * scenes are put together from horizontal floors, walls across the x axis and single triangles,
 * with the feature usually beginning at x = 100 so that a character at the origin has a run-up.
 * The heights in the scenes are meant to be read against the limits in guildRow, which
 * addGuildValues writes into the script cell by cell.
 */
#include "characterstage.h"

#include <game_kit/physics/scenes.h>

#include <cmath>
#include <initializer_list>

namespace game_kit::stage {

namespace {

using physics::SceneBuilder;
using Group = skarda::MaterialGroup;

// Half the width of most scenes, 10 m. Scenes placed past x = 100 still end their far floor here.
constexpr float far = 1000;

// A rectangle seen from both sides.
void sheet(SceneBuilder& s, uint32_t mat, const physics::Vec3& a, const physics::Vec3& b,
           const physics::Vec3& c, const physics::Vec3& d) {
  // The first two triangles cover the rectangle, and the last two cover it again with the corners
  // in reverse order, so that it faces the other way as well.
  s.triangle(mat, a, b, c);
  s.triangle(mat, a, c, d);
  s.triangle(mat, a, c, b);
  s.triangle(mat, a, d, c);
}

}  // namespace

// Starts from the human row and changes just the columns that set a guild apart, so a new human
// value reaches the other guilds too unless they override it.
GuildRow guildRow(Guild g) {
  //                  step slide slide2 knee  chest   fall  up  low  mid  turn dive  damage
  const GuildRow human{50, 50, 10, 30, 100, 300, 200, 130, 170, 180, 20, 100};
  GuildRow r = human;
  switch (g) {
    case Human:
      break;
    case NoStep:
      r.step = 0;
      break;
    case Flyer:
      r.knee = r.chest = 999999;
      break;
    case NoGravity:
      r.fall = 9999;
      break;
    case Small:
      r.step  = 10;
      r.knee  = 10;
      r.chest = 30;
      r.fall  = 100;
      break;
  }
  return r;
}

void addGuildValues(skarda_kit::ScriptBuilder& s) {
  using Op = skarda::DaedalusOpcode;
  s.instance("GIL_VALUES", "C_GILVALUES", "GIL_VALUES");
  auto& code = s.code().label("GIL_VALUES");
  for (Guild g : {Human, NoStep, Flyer, NoGravity, Small}) {
    const GuildRow r = guildRow(g);
    const std::pair<const char*, int32_t> cells[] = {
        {"C_GILVALUES.STEP_HEIGHT", r.step},          {"C_GILVALUES.SLIDE_ANGLE", r.slide},
        {"C_GILVALUES.SLIDE_ANGLE2", r.slide2},       {"C_GILVALUES.WATER_DEPTH_KNEE", r.knee},
        {"C_GILVALUES.WATER_DEPTH_CHEST", r.chest},   {"C_GILVALUES.FALLDOWN_HEIGHT", r.fall},
        {"C_GILVALUES.JUMPUP_HEIGHT", r.jumpUp},      {"C_GILVALUES.JUMPLOW_HEIGHT", r.jumpLow},
        {"C_GILVALUES.JUMPMID_HEIGHT", r.jumpMid},    {"C_GILVALUES.TURN_SPEED", r.turn},
        {"C_GILVALUES.DIVE_TIME", r.dive},            {"C_GILVALUES.FALLDOWN_DAMAGE", r.fallDamage},
    };
    // The guild number is the index into each array member: the Small guild's step height of 10
    // goes to STEP_HEIGHT[19].
    for (const auto& [name, v] : cells) code.pushi(v).pushvv(name, uint8_t(g)).op(Op::MOVI);
  }
  code.op(Op::RSR);
}

skarda::Mesh flat() {
  return physics::stoneFloor();
}

skarda::Mesh step(float h) {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  s.floor(stone, -far, -far, 100, far, 0);
  // The riser closes the gap between the lower floor and the block's top; both floors meet it at x
  // = 100.
  s.wallX(stone, 100, -far, 0, far, h, true);
  s.floor(stone, 100, -far, far, far, h);
  return s.mesh();
}

skarda::Mesh ramp(float degrees) {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  const auto earth = s.material(Group::EARTH);
  constexpr float top = 300;
  // The rise is fixed at 300 and the length follows from the angle: 45 degrees gives 300, so the
  // top edge lies at x = 400, while 30 degrees gives about 520. The angle must lie between 0 and
  // 90, both excluded, for the length to be finite and positive.
  const float len     = top / std::tan(degrees * 0.017453292f);
  s.floor(stone, -far, -far, 100, far, 0);
  // Seen from above the corners run as the floor's do, only the far edge is raised.
  const physics::Vec3 a{100, 0, -far}, b{100 + len, top, -far}, c{100 + len, top, far}, d{100, 0, far};
  s.triangle(earth, a, b, c);
  s.triangle(earth, a, c, d);
  // A level stretch of 10 m at the top, so that a character leaving the slope still has ground
  // under it.
  s.floor(stone, 100 + len, -far, 100 + len + far, far, top);
  return s.mesh();
}

skarda::Mesh ledge() {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  // The drop of 600 is twice the human row's fall height of 300.
  s.floor(stone, -far, -far, 100, far, 600);
  s.wallX(stone, 100, -far, 0, far, 600, false);
  s.floor(stone, 100, -far, far, far, 0);
  return s.mesh();
}

skarda::Mesh wall(float h) {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  s.floor(stone, -far, -far, 100, far, 0);
  s.wallX(stone, 100, -far, 0, far, h, true);
  s.floor(stone, 100, -far, 150, far, h);
  // The back face passes false where the front one passes true, as the two look in opposite
  // directions.
  s.wallX(stone, 150, -far, 0, far, h, false);
  s.floor(stone, 150, -far, far, far, 0);
  return s.mesh();
}

skarda::Mesh basin() {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  const auto earth = s.material(Group::EARTH);
  const auto water = s.material(Group::WATER);
  s.floor(stone, -far, -far, 0, far, 0);
  s.wallX(earth, 0, -far, -40, far, 0, false);
  // A depth of 40 lies between the human row's knee depth of 30 and chest depth of 100. For the
  // Small guild, whose chest depth is 30, it is already deep water.
  s.floor(earth, 0, -far, 300, far, -40);
  s.wallX(earth, 300, -far, -500, far, -40, false);
  s.floor(earth, 300, -far, far, far, -500);
  // One rectangle of water spans the shallow and the deep bed but stops at the shore; the second
  // copy differs only in its last flag.
  s.floor(water, 0, -far, far, far, 0, true);
  s.floor(water, 0, -far, far, far, 0, false);
  return s.mesh();
}

skarda::Mesh crates(const std::vector<Vantor::Vec3>& at, float size) {
  SceneBuilder s;
  const auto stone = s.material(Group::STONE);
  s.floor(stone, -5000, -5000, 5000, 5000, 0);
  // Each point is the crate's centre in x and z: with size 100, a point at x = 200 gives a crate
  // from 150 to 250, reaching from y = 0 up to 100. There is no bottom face, as the crate stands
  // on the floor.
  const float h = size / 2;
  for (const Vantor::Vec3& p : at) {
    const float x0 = p.x - h, x1 = p.x + h, z0 = p.z - h, z1 = p.z + h, top = size;
    sheet(s, stone, {x0, 0, z0}, {x1, 0, z0}, {x1, top, z0}, {x0, top, z0});
    sheet(s, stone, {x0, 0, z1}, {x1, 0, z1}, {x1, top, z1}, {x0, top, z1});
    sheet(s, stone, {x0, 0, z0}, {x0, 0, z1}, {x0, top, z1}, {x0, top, z0});
    sheet(s, stone, {x1, 0, z0}, {x1, 0, z1}, {x1, top, z1}, {x1, top, z0});
    sheet(s, stone, {x0, top, z0}, {x1, top, z0}, {x1, top, z1}, {x0, top, z1});
  }
  return s.mesh();
}

skarda::Mesh twoRooms() {
  SceneBuilder s;
  // The two floors share a height and a material group and meet at x = 0, so the material name is
  // what tells the rooms apart.
  const auto a = s.material(Group::STONE, "ROOM_A:1");
  const auto b = s.material(Group::STONE, "ROOM_B:1");
  s.floor(a, -far, -far, 0, far, 0);
  s.floor(b, 0, -far, far, far, 0);
  return s.mesh();
}

}  // namespace game_kit::stage
