/*
 * Draws the developer overlays of objects, items and the world into a recording paint device and
 * judges them by vertices per colour and by glyph quads. The eye of dbgdrawing::draw looks along
 * +z from the origin, so whatever is to be seen is placed at a positive z. A point is six
 * vertices, so a colour's count can be turned back into a number of points. Rays are told apart by
 * colour alone: green for a target the character sees, red for one it does not.
 */
#include "../shell/morrakfixture.h"
#include "dbgdrawing.h"

#include "camera.h"
#include "game/gamesession.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/characterfixture.h>
#include <game_kit/meshes/posefixture.h>
#include <skarda_kit/fnt_writer.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Vec3 = Vantor::Vec3;
using dbgdrawing::draw;
using dbgdrawing::Rgb;

const Rgb green{0, 1, 0}, blue{0, 0, 1}, red{1, 0, 0}, cyan{0, 1, 1}, magenta{1, 0, 1}, pink{1, 0.5f, 1},
    violet{0.5f, 0, 1};

// The developer overlays of objects, items and the world near the eye, read back as the colours
// of what reached the paint device.
class DebugOverlay : public morrakfixture::MorrakFixture {
 protected:
  // The font and its texture are written before make() runs; the last step of the first test
  // counts glyph quads, so text has to produce some.
  void SetUp() override {
    MorrakFixture::SetUp();
    skarda_kit::FntWriter f;
    f.height(10);
    for (int i = 0; i < 128; ++i) f.glyph({i == 0 ? uint8_t(0) : uint8_t(6), 0, 0, 1, 1});
    put("_work/Data/font_old_10_white.fnt", f.build());
    put("_work/Data/font_old_10_white.tga", gamegpu::tgaOf(1, 1));
    make();
  }
  // The last test hands a game session to morrak; it is dropped here, before the base class takes
  // its own state down.
  void TearDown() override {
    morrak->setGame(nullptr);
    MorrakFixture::TearDown();
  }

  // Gives the object a cube of 100 units a side around the point, since an object without a model
  // has no other source for its box.
  static void place(Interactive& obj, const Vec3& at) {
    obj.setPosition(at);
    obj.bbox = {at - Vec3{50, 50, 50}, at + Vec3{50, 50, 50}};
  }
  static void attachAt(Interactive& obj, const Vec3& at, const char* name) {
    Interactive::Pos p;
    p.name = name;
    obj.attPos.push_back(p);
    obj.setPosition(at);
  }
};

TEST_F(DebugOverlay, AnObjectShowsItsBoxAttachPointsAndWhatACharacterSees) {
  World w("DBG.ZEN");
  // Bench models with an attach point at either side and without any.
  const game_kit::PoseModel sides({}, game_kit::namedHierarchy({"BIP01", "ZS_POS0_FRONT", "ZS_POS0_BACK"}),
                                  "BENCH");
  const game_kit::PoseModel bare({}, game_kit::namedHierarchy({"BIP01"}), "BENCH");
  Interactive bench;
  place(bench, {0, 0, 800});
  // Without a model: the record's box, no attach point.
  EXPECT_EQ(draw([&](DbgPainter& d) { bench.drawVobBox(d); }).colours.count(magenta), 0u);
  EXPECT_GT(draw([&](DbgPainter& d) { bench.drawVobBox(d); }).colours.count(cyan), 0u);
  attachAt(bench, {0, 0, 800}, "POS_FRONT");
  attachAt(bench, {0, 0, 800}, "POS_BACK");
  // Two points at six vertices each make 12. Both lie at the same spot, but the count is of
  // vertices, so they do not merge.
  EXPECT_EQ(draw([&](DbgPainter& d) { bench.drawVobBox(d); }).colours[magenta], 2u * 6u) << "a point each";

  // The ray turns red once the character cannot see the entry: here beyond its senses.
  Npc& looking = *w.addNpc(size_t(-1), {0, 0, 500});
  // Heading 90 looks along +z, so the bench at z 800 is 300 units straight ahead.
  looking.setDirection(90);
  const auto seen = draw([&](DbgPainter& d) { bench.drawVobRay(d, looking); }).colours;
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen.count(green), 1u);
  Interactive far;
  place(far, {0, 0, 9000});
  attachAt(far, {0, 0, 9000}, "POS_FRONT");
  const auto hidden = draw([&](DbgPainter& d) { far.drawVobRay(d, looking); }).colours;
  EXPECT_EQ(hidden.size(), 1u);
  EXPECT_EQ(hidden.count(red), 1u);

  // The scheme, the model's, is written at each attach point, or once at the display position.
  bench.setVisual(sides.skeleton());
  // Two and not four: the points attached by hand above do not add up with those of the model.
  ASSERT_EQ(bench.positions().size(), 2u);
  const size_t twice = draw([&](DbgPainter& d) { bench.marchInteractives(d); }).quads;
  Interactive plain;
  place(plain, {0, 0, 800});
  plain.setVisual(bare.skeleton());
  const size_t once  = draw([&](DbgPainter& d) { plain.marchInteractives(d); }).quads;
  // Without this check the comparison below would also hold if no text were drawn at all, as 0
  // equals 2 * 0.
  EXPECT_GT(once, 0u);
  EXPECT_EQ(twice, 2 * once);
}

TEST_F(DebugOverlay, AnItemShowsItsMiddleAndTheRayToIt) {
  World w("DBG.ZEN");
  Item apple(w, size_t(-1), Item::T_World);
  apple.setLocalTransform(Vantor::Matrix4x4::mkIdentity());
  Vantor::Matrix4x4 at = Vantor::Matrix4x4::mkIdentity();
  at.translate(0, 0, 800);
  apple.setGlobalTransform(at);
  const auto box = draw([&](DbgPainter& d) { apple.drawVobBox(d); }).colours;
  EXPECT_EQ(box.count(pink), 0u) << "no model, no box";
  EXPECT_EQ(box.at(violet), 6u) << "the middle";

  Npc& looking = *w.addNpc(size_t(-1), {0, 0, 500});
  looking.setDirection(90);
  EXPECT_EQ(draw([&](DbgPainter& d) { apple.drawVobRay(d, looking); }).colours.count(green), 1u);
  // Heading 270 looks along -z, away from the item at z 800.
  looking.setDirection(270);
  EXPECT_EQ(draw([&](DbgPainter& d) { apple.drawVobRay(d, looking); }).colours.count(red), 1u) << "behind it";
}

TEST_F(DebugOverlay, TheWorldBoxesTheNearCharactersAndWhatLiesWithin30MetresOfTheEye) {
  auto game = std::make_unique<GameSession>();
  game->setCamera(std::make_unique<Camera>());
  // The pointer is taken before the session is moved away; the camera stays where it is, so it can
  // still be changed through cam.
  Camera* cam = game->camera();
  morrak->setGame(std::move(game));
  cam->origin = {0, 0, 0};

  World w("DBG.ZEN");
  Npc* pl = w.addNpc(size_t(-1), {0, 0, 500});
  w.setPlayer(pl);
  w.addNpc(size_t(-1), {0, 0, 700});
  w.objects().tick(0, 0);
  Interactive nearObj, farObj;
  // A metre is 100 units, so these two lie 29 m and 31 m from the eye, one on either side of the
  // limit.
  place(nearObj, {0, 0, 2900});
  place(farObj, {0, 0, 3100});
  w.addInteractive(&nearObj);
  w.addInteractive(&farObj);

  auto drawn = draw([&](DbgPainter& d) { w.drawVobBoxNpcNear(d); }).colours;
  EXPECT_EQ(drawn[blue], w.objects().nearNpcs().size() * 6u) << "a root point per near character";
  EXPECT_GT(drawn[blue], 0u);
  // The size of one box is measured and not written as a number, so the checks hold however many
  // lines a box takes.
  const size_t oneBox = draw([&](DbgPainter& d) { nearObj.drawVobBox(d); }).colours[cyan];
  EXPECT_GT(oneBox, 0u);
  EXPECT_EQ(drawn[cyan], oneBox) << "only the object within 30 m";
  // The earthquake's offset moves the eye.
  cam->shake = {0, 0, 400};
  drawn      = draw([&](DbgPainter& d) { w.drawVobBoxNpcNear(d); }).colours;
  // With the eye at z 400 the objects are 2500 and 2700 units away, both under 3000, so the second
  // box appears.
  EXPECT_EQ(drawn[cyan], 2 * oneBox);
  // The world was given plain pointers to these locals and is destroyed after them, so they are
  // taken out while they still exist.
  w.removeInteractive(&nearObj);
  w.removeInteractive(&farObj);
}

}  // namespace
