#include "demoassets.h"

#include "demoglyphs.h"
#include "demoscripts.h"
#include "demoworld.h"

#include <game_kit/meshes/boneturn.h>
#include <skarda_kit/anim_man_builder.h>
#include <skarda_kit/fnt_writer.h>
#include <skarda_kit/mds_writer.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>
#include <skarda_kit/msb_writer.h>
#include <skarda_kit/ztex_writer.h>
#include <vantor_kit/soundwavewriter.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

namespace demo {
namespace {

// Where the sword hand hangs from the pelvis, in the model's axes: out beside the body at the hip.
constexpr std::array<float, 3> kHandAt = {-40, 0, 20};
// The draw, the thrust (the blow lands at its optimal frame) and the death, in frames of 25 a
// second: the thrust lasts long enough for a player to see it hold the hero.
constexpr int kDrawFrames     = 8;
constexpr int kAttackFrames   = 40;
constexpr int kAttackHitFrame = 12;
constexpr int kDyingFrames    = 12;

skarda_kit::Rgba rgb(std::uint32_t c) {
  return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), 255};
}

// The compiled name the program looks up for a texture "NAME.TGA".
std::string compiledName(const std::string& tga) {
  return tga.substr(0, tga.size() - 4) + "-C.TEX";
}

// A glyph file over the shared sheet: each printable letter's cell, as wide as its advance, drawn
// at the font's height; codes outside the sheet take no room.
std::vector<std::byte> fontFile(const GlyphSheet& sheet, const std::string& textureName, std::uint32_t height) {
  skarda_kit::FntWriter w;
  w.name(textureName).height(height);
  for (std::uint32_t i = 0; i < 256; ++i) {
    skarda_kit::FntGlyph g;
    if (sheet.advance[i] != 0) {
      const std::uint32_t x = (i % GlyphSheet::kColumns) * GlyphSheet::kCell;
      const std::uint32_t y = (i / GlyphSheet::kColumns - GlyphSheet::kFirst / GlyphSheet::kColumns) * GlyphSheet::kCell;
      g.width  = std::uint8_t(std::max<std::uint32_t>(1, (sheet.advance[i] * height + GlyphSheet::kCell / 2) / GlyphSheet::kCell));
      g.left   = float(x) / float(sheet.width);
      g.top    = float(y) / float(sheet.height);
      g.right  = float(x + sheet.advance[i]) / float(sheet.width);
      g.bottom = float(y + GlyphSheet::kCell) / float(sheet.height);
    }
    w.glyph(g);
  }
  return w.build();
}

// A mono 16-bit tone as a triangle wave, computed in whole numbers so every machine writes the
// same samples.
std::vector<std::byte> toneWave(std::uint32_t rate, std::uint32_t samples, std::uint32_t period,
                                int amplitude) {
  std::vector<int16_t> pcm(samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const int phase = int(i % period);
    const int half  = int(period / 2);
    const int tri   = phase < half ? phase : int(period) - phase;  // 0..half
    pcm[i]          = int16_t((tri * 2 - half) * amplitude / (half == 0 ? 1 : half));
  }
  return bytesOf(VantorKit::pcm16Wave(1, rate, pcm));
}

// A short tone that dies away, as a footfall does: a triangle wave of `period` samples whose
// amplitude falls in a straight line to nothing.
std::vector<std::byte> fadingTone(std::uint32_t rate, std::uint32_t samples, std::uint32_t period, int amplitude) {
  std::vector<int16_t> pcm(samples);
  const int half = int(period / 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const int phase = int(i % period);
    const int tri   = phase < half ? phase : int(period) - phase;
    const int level = int(std::int64_t(amplitude) * (samples - i) / samples);
    pcm[i]          = int16_t((tri * 2 - half) * level / half);
  }
  return bytesOf(VantorKit::pcm16Wave(1, rate, pcm));
}

// A spoken line of three syllables of half a second, each at a pitch of its own and swelling and
// fading, so the line is told apart from any steady tone.
std::vector<std::byte> spokenLine(std::uint32_t rate) {
  const std::uint32_t periods[] = {30, 40, 34};
  const std::uint32_t syllable  = rate / 2;
  std::vector<int16_t> pcm;
  for (const std::uint32_t period : periods) {
    const int half = int(period / 2);
    for (std::uint32_t i = 0; i < syllable; ++i) {
      const int phase = int(i % period);
      const int tri   = phase < half ? phase : int(period) - phase;
      const int rise  = int(std::min(i, syllable - i));
      const int level = int(std::int64_t(14000) * rise / (syllable / 2));
      pcm.push_back(int16_t((tri * 2 - half) * level / half));
    }
  }
  return bytesOf(VantorKit::pcm16Wave(1, rate, pcm));
}

// A cry that falls in pitch over a second, from a period of 20 samples to one of 60, fading as it
// falls: no steady tone of the room or the characters matches it.
std::vector<std::byte> deathCry(std::uint32_t rate) {
  std::vector<int16_t> pcm;
  const std::uint32_t length = rate;
  std::uint32_t phase        = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::uint32_t period = 20 + 40 * i / length;
    const int half             = int(period / 2);
    phase                      = (phase + 1) % period;
    const int tri              = int(phase) < half ? int(phase) : int(period) - int(phase);
    const int level            = int(std::int64_t(15000) * (length - i) / length);
    pcm.push_back(int16_t((tri * 2 - half) * level / half));
  }
  return bytesOf(VantorKit::pcm16Wave(1, rate, pcm));
}

// The particle sprite: a warm dot, bright in the middle and fading to nothing at the rim, in
// whole numbers so every machine writes the same texels.
std::vector<std::byte> dotTexture(std::uint32_t side) {
  std::vector<skarda_kit::Rgba> px(std::size_t(side) * side);
  const int c = int(side) - 1;  // twice the centre
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x) {
      const int dx = 2 * int(x) - c, dy = 2 * int(y) - c;
      const int d2 = dx * dx + dy * dy, r2 = int(side * side);
      const int a  = d2 >= r2 ? 0 : 255 - 255 * d2 / r2;
      px[std::size_t(y) * side + x] = {std::uint8_t(a), std::uint8_t(a * 7 / 8), std::uint8_t(a * 5 / 8),
                                       std::uint8_t(a)};
    }
  return skarda_kit::ZtexWriter(skarda::TextureFormat::B8G8R8A8, side, side)
      .level(0, skarda_kit::pack_pixels(skarda::TextureFormat::B8G8R8A8, px))
      .build();
}

// A tetrahedron of four points, the fourth its tip, in one sub-mesh of one material drawing the wall
// texture: the shape of the demo's body and of its sword.
skarda_kit::MrmSectionBuilder tetrahedron(const std::array<std::array<float, 3>, 4>& points,
                                          const std::string& material) {
  skarda_kit::MrmSectionBuilder section;
  section.positions.assign(points.begin(), points.end());
  section.normals = {{0, 1, 0}};
  section.bbox    = {points[0][0], points[0][1], points[0][2], points[0][0], points[0][1], points[0][2]};
  for (const auto& p : points)
    for (int a = 0; a < 3; ++a) {
      section.bbox[a]     = std::min(section.bbox[a], p[a]);
      section.bbox[a + 3] = std::max(section.bbox[a + 3], p[a]);
    }
  skarda_kit::MrmSubMesh body;
  const std::array<std::array<float, 2>, 4> uv = {{{0, 1}, {1, 1}, {0.5f, 1}, {0.5f, 0}}};
  for (std::uint16_t i = 0; i < 4; ++i) {
    body.wedges.push_back({{0, 1, 0}, uv[i], i, 0});
    body.wedge_map.push_back(i);
  }
  body.triangles = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
  section.sub_meshes.push_back(body);
  skarda_kit::MaterialEntries skin;
  skin.name                = material;
  skin.texture             = kWallTexture;
  skin.detail_object       = "";
  skin.environment_mapping = false;
  skin.wave_mode           = 0;
  skin.alpha_func          = 0;
  section.materials = std::vector<skarda_kit::ArchiveObjectNode>{skarda_kit::material_object(skin, true)};
  return section;
}

}  // namespace

std::vector<std::byte> checkerTexture(std::uint32_t w, std::uint32_t h, std::uint32_t cell, std::uint32_t a,
                                      std::uint32_t b) {
  std::vector<skarda_kit::Rgba> px(std::size_t(w) * h);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      px[std::size_t(y) * w + x] = rgb(((x / cell + y / cell) % 2) ? b : a);
  return skarda_kit::ZtexWriter(skarda::TextureFormat::B8G8R8A8, w, h)
      .level(0, skarda_kit::pack_pixels(skarda::TextureFormat::B8G8R8A8, px))
      .build();
}

Files textures() {
  Files f;
  const std::string dir                = "_WORK/DATA/TEXTURES/_COMPILED/";
  f[dir + compiledName(kFloorTexture)] = checkerTexture(32, 32, 8, 0x806040, 0x604830);
  f[dir + compiledName(kWallTexture)]  = checkerTexture(32, 32, 16, 0x9090A0, 0x707080);
  f[dir + "DEMO_MENU-C.TEX"]           = checkerTexture(16, 16, 4, 0x202040, 0x303060);
  f[dir + compiledName(kDustTexture)]  = dotTexture(16);
  // The inventory's back, its cells and the cell of the chosen item: without them its screen
  // draws no more than a few words.
  f[dir + "INV_BACK-C.TEX"]             = checkerTexture(8, 8, 4, 0x202020, 0x282828);
  f[dir + "INV_SLOT-C.TEX"]             = checkerTexture(8, 8, 8, 0x404050, 0x404050);
  f[dir + "INV_SLOT_HIGHLIGHTED-C.TEX"] = checkerTexture(8, 8, 8, 0xC0A040, 0xC0A040);
  return f;
}

Files fonts() {
  Files f;
  const std::string fontDir = "_WORK/DATA/ANIMS/_COMPILED/";  // where the game's glyph files live
  const std::string texDir  = "_WORK/DATA/TEXTURES/_COMPILED/";
  const GlyphSheet sheet    = drawGlyphSheet();
  const std::vector<std::byte> texture =
      skarda_kit::ZtexWriter(skarda::TextureFormat::B8G8R8A8, sheet.width, sheet.height)
          .level(0, skarda_kit::pack_pixels(skarda::TextureFormat::B8G8R8A8, sheet.pixels))
          .build();
  struct Font {
    const char* base;
    std::uint32_t height;
  };
  // The program takes a font's texture by the font's own name: each has a copy of the sheet.
  for (const Font& font : {Font{"FONT_OLD_10_WHITE", 10}, Font{"FONT_OLD_10_WHITE_HI", 20}, Font{"FONT_OLD_20_WHITE", 20},
                           Font{"FONT_OLD_20_WHITE_HI", 40}}) {
    const std::string base      = font.base;
    f[fontDir + base + ".FNT"]  = fontFile(sheet, base + ".TGA", font.height);
    f[texDir + base + "-C.TEX"] = texture;
  }
  return f;
}

Files heroModel() {
  Files f;
  const std::string dir = "_WORK/DATA/ANIMS/_COMPILED/";

  // Hierarchy: the root, turned as the game's root bones are, the pelvis turning back, so the body
  // it carries faces the way the model looks, and the head above it.
  using game_kit::BoneTurn;
  std::vector<skarda_kit::HierarchyNode> nodes;
  const auto node = [&nodes](const char* name, std::int16_t parent, BoneTurn turn, float up) {
    nodes.push_back({name, parent, game_kit::transformRows(turn, {0, up, 0})});
  };
  node("BIP01", -1, BoneTurn::Root, 90);
  node("BIP01 PELVIS", 0, BoneTurn::BackFromRoot, 0);
  node("BIP01 HEAD", 1, BoneTurn::Along, 70);
  // Where a sword hangs: drawn, in the hand at the hip, out beside the body; sheathed, inside the
  // body, from below the hip, where nothing of it shows.
  nodes.push_back({"ZS_RIGHTHAND", 1, game_kit::transformRows(BoneTurn::Along, kHandAt)});
  nodes.push_back({"ZS_SWORD", 1, game_kit::transformRows(BoneTurn::Along, {0, -80, 0})});
  f[dir + "HUMANS.MDH"] = skarda_kit::hierarchy_file(nodes);

  // The body: one soft-skin mesh, a tall tetrahedron whose feet hang on the pelvis and whose tip
  // hangs on the head.
  const skarda_kit::MrmSectionBuilder section =
      tetrahedron({{{-30, 0, -20}, {30, 0, -20}, {0, 0, 30}, {0, 180, 0}}}, "HUM_BODY_NAKED0");
  skarda_kit::SoftSkinNodes weights;
  for (std::size_t i = 0; i < section.positions.size(); ++i) {
    const std::uint8_t n = i == 3 ? 2 : 1;
    const float up       = i == 3 ? 20.f : -90.f;  // the position as seen from its node
    weights.weights.push_back({{1.f, {section.positions[i][0], up, section.positions[i][2]}, n}});
  }
  weights.nodes                  = {0, 1, 2};
  f[dir + "HUM_BODY_NAKED0.MDM"] = skarda_kit::model_mesh_file(
      {skarda_kit::soft_skin_file(section.build(), weights)}, 0x5EED, "HUM_BODY_NAKED0.ASC");

  // The model script: the skeleton (whose own mesh is not used: the body is put on apart, as the
  // game does), the body mesh and one run cycle.
  skarda::ModelScript script;
  script.skeleton = {"HUMANS.ASC", true};
  script.meshes   = {"HUM_BODY_NAKED0.ASC"};
  skarda::MdsAnimation run;
  run.name                   = "S_RUNL";
  run.layer                  = 1;
  run.next                   = "S_RUNL";
  run.blend_in               = 0.1f;
  run.blend_out              = 0.1f;
  run.flags                  = skarda::AnimationFlags::MOVE | skarda::AnimationFlags::IDLE;
  run.model                  = "HUM_RUNLOOP_M01.ASC";
  run.direction              = skarda::AnimationDirection::FORWARD;
  run.first_frame            = 0;
  run.last_frame             = 3;
  run.fps                    = 25;
  run.collision_volume_scale = 1;
  // One step a cycle, as the foot comes down.
  run.sfx = {{1, kFootstep, 1000.0f, false}};
  script.animations.push_back(run);
  // A greeting the guide plays once over his idle cycle, on a layer of its own, stepping as it
  // starts; it moves his head alone.
  skarda::MdsAnimation greet = run;
  greet.name                 = kGreeting;
  greet.layer                = 2;
  greet.next                 = "";
  greet.flags                = skarda::AnimationFlags::NONE;
  greet.model                = "HUM_GREET_M01.ASC";
  greet.sfx                  = {{1, "DEMO_STEP", 1000.0f, false}};
  script.animations.push_back(greet);
  // Standing: the run cycle's first pose held, which a character with no weapon drawn stands in
  // between runs.
  skarda::MdsAnimation stand = run;
  stand.name                 = "S_RUN";
  stand.next                 = "S_RUN";
  stand.flags                = skarda::AnimationFlags::IDLE;
  stand.model                = "HUM_RUN_M01.ASC";
  stand.sfx.clear();
  script.animations.push_back(stand);
  // The sword drawn from standing, the hand taking it as the draw passes its middle, and the stand
  // with it in hand.
  skarda::MdsAnimation draw = stand;
  draw.name                 = "T_1H_2_1HRUN";
  draw.next                 = "S_1HRUN";
  draw.flags                = skarda::AnimationFlags::NONE;
  draw.model                = "HUM_1H_DRAW_M01.ASC";
  draw.last_frame           = kDrawFrames - 1;
  skarda::MdsEventTag takeSword;
  takeSword.frame      = kDrawFrames / 2;
  takeSword.type       = skarda::MdsEventType::SET_FIGHT_MODE;
  takeSword.fight_mode = skarda::MdsFightMode::SINGLE_HANDED;
  draw.events          = {takeSword};
  script.animations.push_back(draw);
  // And put away again, the hand letting go of it as the sheathe passes its middle.
  skarda::MdsAnimation sheathe = draw;
  sheathe.name                 = "T_1HRUN_2_1H";
  sheathe.next                 = "S_RUN";
  sheathe.model                = "HUM_1H_SHEATHE_M01.ASC";
  sheathe.events[0].fight_mode = skarda::MdsFightMode::NONE;
  script.animations.push_back(sheathe);
  skarda::MdsAnimation standArmed = stand;
  standArmed.name                 = "S_1HRUN";
  standArmed.next                 = "S_1HRUN";
  standArmed.model                = "HUM_1HRUN_M01.ASC";
  script.animations.push_back(standArmed);
  // A thrust of the sword, the blow landing at its optimal frame; it plays to its end before
  // anything else, so a character stands while it lasts.
  skarda::MdsAnimation attack = stand;
  attack.name                 = "S_1HATTACK";
  attack.next                 = "S_1HRUN";
  attack.flags                = skarda::AnimationFlags::NONE;
  attack.model                = "HUM_1HATTACK_M01.ASC";
  attack.last_frame           = kAttackFrames - 1;
  skarda::MdsEventTag blowLands;
  blowLands.type   = skarda::MdsEventType::OPTIMAL_FRAME;
  blowLands.frames = {kAttackHitFrame};
  attack.events    = {blowLands};
  script.animations.push_back(attack);
  // Dying: the body sinks through the floor and stays below it.
  skarda::MdsAnimation dying = stand;
  dying.name                 = "T_DEAD";
  dying.next                 = "S_DEAD";
  dying.flags                = skarda::AnimationFlags::NONE;
  dying.model                = "HUM_DEAD_M01.ASC";
  dying.last_frame           = kDyingFrames - 1;
  script.animations.push_back(dying);
  skarda::MdsAnimation dead = stand;
  dead.name                 = "S_DEAD";
  dead.next                 = "S_DEAD";
  dead.model                = "HUM_DEADS_M01.ASC";
  script.animations.push_back(dead);
  // The text form, and the binary form the second edition reads in its place.
  f["_WORK/DATA/ANIMS/HUMANS.MDS"] = bytesOf(skarda_kit::mds_script(script, "HUMANS"));
  f[dir + "HUMANS.MSB"]            = skarda_kit::msb_script(script);

  // The animation: four frames of the three nodes, the root moving forward 10 cm a frame.
  skarda_kit::ManHeader h;
  h.name            = "S_RUNL";
  h.next            = "S_RUNL";
  h.layer           = 1;
  h.frame_count     = 4;
  h.node_count      = 3;
  h.fps             = 25;
  h.fps_source      = 25;
  h.position_min    = 0;
  h.position_scalar = 1;
  h.bbox            = {-50, 0, -50, 50, 180, 50};
  std::vector<skarda_kit::PackedSample> samples;
  for (int frame = 0; frame < 4; ++frame) {
    samples.push_back(game_kit::turnedSample(BoneTurn::Root, {0, 90, frame * 10}));
    samples.push_back(game_kit::turnedSample(BoneTurn::BackFromRoot, {0, 0, 0}));
    samples.push_back(game_kit::turnedSample(BoneTurn::Along, {0, 70, 0}));
  }
  f[dir + "HUMANS-S_RUNL.MAN"] = skarda_kit::man_file(h, {0, 1, 2}, samples);

  // Standing: the same nodes, the root staying where it is.
  h.name = "S_RUN";
  h.next = "S_RUN";
  samples.clear();
  for (int frame = 0; frame < 4; ++frame) {
    samples.push_back(game_kit::turnedSample(BoneTurn::Root, {0, 90, 0}));
    samples.push_back(game_kit::turnedSample(BoneTurn::BackFromRoot, {0, 0, 0}));
    samples.push_back(game_kit::turnedSample(BoneTurn::Along, {0, 70, 0}));
  }
  f[dir + "HUMANS-S_RUN.MAN"] = skarda_kit::man_file(h, {0, 1, 2}, samples);

  // The greeting: the head nodding forward.
  h.name       = kGreeting;
  h.next       = "";
  h.layer      = 2;
  h.node_count = 1;
  samples.clear();
  for (int frame = 0; frame < 4; ++frame)
    samples.push_back(game_kit::turnedSample(BoneTurn::Along, {0, 70, frame * 5}));
  f[dir + "HUMANS-" + kGreeting + ".MAN"] = skarda_kit::man_file(h, {2}, samples);

  // The draw, the sheathe and the armed stand: the standing pose, the hand where it hangs.
  const auto standing = [](std::vector<skarda_kit::PackedSample>& out, int pelvisDown, int positionMin) {
    out.push_back(game_kit::turnedSample(BoneTurn::Root, {0, 90, 0}, positionMin));
    out.push_back(game_kit::turnedSample(BoneTurn::BackFromRoot, {0, -pelvisDown, 0}, positionMin));
    out.push_back(game_kit::turnedSample(BoneTurn::Along, {0, 70, 0}, positionMin));
  };
  // Below the floor and behind the body: the positions these store reach below 0.
  constexpr int kBelow = -200;
  h.position_min       = kBelow;
  h.layer              = 1;
  h.node_count         = 3;
  for (const auto& [name, next, frames] : {std::tuple{"T_1H_2_1HRUN", "S_1HRUN", kDrawFrames},
                                           std::tuple{"T_1HRUN_2_1H", "S_RUN", kDrawFrames},
                                           std::tuple{"S_1HRUN", "S_1HRUN", 4}}) {
    h.name        = name;
    h.next        = next;
    h.frame_count = std::uint32_t(frames);
    samples.clear();
    for (int frame = 0; frame < frames; ++frame) standing(samples, 0, kBelow);
    f[dir + "HUMANS-" + name + ".MAN"] = skarda_kit::man_file(h, {0, 1, 2}, samples);
  }

  // The thrust: the hand goes forward to the blow and comes back.
  h.name        = "S_1HATTACK";
  h.next        = "S_1HRUN";
  h.frame_count = kAttackFrames;
  h.node_count  = 4;
  samples.clear();
  for (int frame = 0; frame < kAttackFrames; ++frame) {
    standing(samples, 0, kBelow);
    const int reach = frame <= kAttackHitFrame ? frame * 40 / kAttackHitFrame
                                               : 40 * (kAttackFrames - 1 - frame) / (kAttackFrames - 1 - kAttackHitFrame);
    samples.push_back(game_kit::turnedSample(
        BoneTurn::Along, {int(kHandAt[0]), int(kHandAt[1]), int(kHandAt[2]) + reach}, kBelow));
  }
  f[dir + "HUMANS-S_1HATTACK.MAN"] = skarda_kit::man_file(h, {0, 1, 2, 3}, samples);

  // Dying, the pelvis, and all the body hangs on, goes down by as much as the body is tall.
  h.node_count = 3;
  for (const auto& [name, next, frames] : {std::tuple{"T_DEAD", "S_DEAD", kDyingFrames}, std::tuple{"S_DEAD", "S_DEAD", 4}}) {
    h.name        = name;
    h.next        = next;
    h.frame_count = std::uint32_t(frames);
    samples.clear();
    for (int frame = 0; frame < frames; ++frame)
      standing(samples, std::string_view(name) == "S_DEAD" ? 180 : 180 * frame / (frames - 1), kBelow);
    f[dir + "HUMANS-" + name + ".MAN"] = skarda_kit::man_file(h, {0, 1, 2}, samples);
  }
  return f;
}

Files chestModel() {
  // A root and the one place a user stands at, and a mesh without parts: nothing to draw. The
  // place lies 80 cm before the chest on the side of the start, facing it: a user who stood at the
  // chest's own origin would have it at his feet and out of his focus after the first use, and
  // could not open it again.
  std::array<float, 16> identity{};
  for (int i = 0; i < 4; ++i) identity[size_t(i * 5)] = 1;
  std::array<float, 16> before = identity;
  before[11]                   = -80;  // rows as stored: the translation is the last column
  std::vector<std::byte> file = skarda_kit::hierarchy_file({{"BIP01", -1, identity}, {"ZS_POS0", 0, before}});
  const std::vector<std::byte> mesh = skarda_kit::model_mesh_file({}, 0xC4E57, std::string(kChestModel) + ".ASC");
  file.insert(file.end(), mesh.begin(), mesh.end());
  Files f;
  f[std::string("_WORK/DATA/ANIMS/_COMPILED/") + kChestModel + ".MDL"] = std::move(file);
  return f;
}

Files swordMesh() {
  Files f;
  f[std::string("_WORK/DATA/MESHES/_COMPILED/") + kSwordMesh] =
      skarda_kit::mrm_file(tetrahedron({{{-6, 0, -3}, {6, 0, -3}, {0, 0, 6}, {0, 100, 0}}}, "DEMO_SWORD"));
  return f;
}

Files sounds() {
  Files f;
  const std::string dir     = "_WORK/DATA/SOUND/SFX/";
  f[dir + "DEMO_WIND.WAV"]  = toneWave(22050, 22050, 100, 3000);
  f[dir + "DEMO_STEP.WAV"]  = toneWave(22050, 2205, 40, 8000);
  f[dir + "DEMO_CLICK.WAV"] = toneWave(22050, 441, 20, 6000);
  f[dir + kFootstep + ".WAV"] = fadingTone(22050, 1323, 25, 12000);
  // The blow, a short high ring; the rat's death cry, a long falling wail.
  f[dir + kHitSound + ".WAV"]      = fadingTone(22050, 6615, 14, 16000);
  f[dir + kDeathCrySound + ".WAV"] = deathCry(22050);
  // The guide's one line, where the game keeps its voices.
  f["_WORK/DATA/SOUND/SPEECH/" + std::string(kDialogueLine) + ".WAV"] = spokenLine(22050);
  return f;
}

}  // namespace demo
