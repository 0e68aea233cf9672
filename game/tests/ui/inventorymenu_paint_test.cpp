#include "dialogfixture.h"

#include "graphics/inventoryrenderer.h"
#include "graphics/shaders.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"

#include <skarda/addon/item.h>
#include <skarda_kit/mesh_material.h>
#include <skarda_kit/mesh_mrm_section.h>
#include <skarda_kit/model_builders.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using dialogfixture::DialogFixture;
using vantor_kit::Shape;

struct PaintProbe : InventoryMenu {
  static void back(InventoryMenu& m, Vantor::PaintEvent& e) { (m.*(&PaintProbe::paintEvent))(e); }
};

// The window at 800 x 600 with 70-pixel cells: grids of 5 x 5 at (43, 134) and (407, 134), the
// gold box at (617, 70), the panel 720 x 90 at (40, 490).
class InventoryMenuPaint : public DialogFixture {
 protected:
  void stage(int columns = 0) {
    for (const char* t : {"INV_BACK.TGA", "INV_SLOT.TGA", "INV_SLOT_HIGHLIGHTED.TGA", "INV_SLOT_EQUIPPED.TGA"})
      put(std::string("_work/Data/") + t, dialogfixture::tgaOf(4, 4));
    makeDialog();
    if (columns != 0) Morrak::settingsSetI("GAME", "invMaxColumns", columns);
    inv = std::make_unique<InventoryMenu>(*keys);
    inv->resize(800, 600);
  }
  std::vector<Shape> paint(bool front = false) {
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, uint32_t(inv->w()), uint32_t(inv->h()));
    if (front)
      inv->paintNumOverlay(e);
    else
      PaintProbe::back(*inv, e);
    return vantor_kit::shapesOf(dev);
  }
  static int count(const std::vector<Shape>& shapes, int x, int y, int w, int h) {
    int n = 0;
    for (const Shape& s : shapes) n += s.kind == Shape::Rect && s.x == x && s.y == y && s.w == w && s.h == h;
    return n;
  }
  static int cells(const std::vector<Shape>& shapes) {
    int n = 0;
    for (const Shape& s : shapes) n += s.kind == Shape::Rect && s.w == 70 && s.h == 70;
    return n;
  }
};

TEST_F(InventoryMenuPaint, TradeLayout) {
  stage();
  npc->addItem(100, 1);
  npc->addItem(101, 3);
  pl->addItem(200, 1);
  inv->trade(*pl, *npc);
  const auto shapes = paint();
  EXPECT_EQ(count(shapes, 43, 134, 350, 350), 1) << "the trader's grid background";
  EXPECT_EQ(count(shapes, 407, 134, 350, 350), 1) << "the player's";
  EXPECT_EQ(count(shapes, 43 + 4 * 70, 134 + 4 * 70, 70, 70), 1) << "its last cell";
  EXPECT_EQ(count(shapes, 43, 134, 70, 70), 2) << "the selected cell: slot and highlight";
  EXPECT_EQ(count(shapes, 407, 134, 70, 70), 1) << "the player's selection is not the active one";
  EXPECT_EQ(count(shapes, 617, 70, 140, 34), 2) << "the gold box: background and frame";
  EXPECT_EQ(count(shapes, 43, 70, 140, 34), 2) << "the trader's header";
  EXPECT_EQ(count(shapes, 40, 490, 720, 90), 1) << "the information panel";
  EXPECT_EQ(cells(shapes), 51);

  // The count of the stack of three in the front pass, right edge 10 inside the cell: it is the
  // first entry, as the higher class shows first among equal items.
  const auto front = paint(true);
  ASSERT_EQ(front.size(), 1u) << "one glyph: \\\"3\\\"";
  EXPECT_EQ(front[0].x + front[0].w, 43 + 70 - 10);
  EXPECT_EQ(front[0].y + front[0].h, 134 + 70 - 10);
}

TEST_F(InventoryMenuPaint, RansackShowsOnlyTheVictim) {
  stage();
  npc->down = true;
  npc->addItem(100, 1);
  ASSERT_TRUE(inv->ransack(*pl, *npc));
  const auto shapes = paint();
  EXPECT_EQ(count(shapes, 43, 134, 350, 350), 1);
  EXPECT_EQ(count(shapes, 407, 134, 350, 350), 0);
  EXPECT_EQ(count(shapes, 617, 70, 140, 34), 0) << "no gold box";
}

TEST_F(InventoryMenuPaint, LockPickingDrawsNothingUntilCracked) {
  stage();
  Interactive box;
  box.pickLockStr    = "LR";
  box.focName       = "Chest";
  box.inventory().addItem(std::make_unique<Item>(*world, 500, Item::T_Inventory));
  inv->open(*pl, box);
  EXPECT_TRUE(paint().empty());
  EXPECT_TRUE(paint(true).empty());
  box.isLockCracked = true;
  inv->tick(16);
  const auto shapes = paint();
  EXPECT_EQ(count(shapes, 43, 70, 140, 34), 2) << "the container's header";
  EXPECT_EQ(count(shapes, 43, 134, 350, 350), 1) << "its grid";
  EXPECT_EQ(count(shapes, 617, 70, 140, 34), 2) << "the gold box";
  pl->setInteraction(nullptr);
}

TEST_F(InventoryMenuPaint, SizesAndStatesThatDrawLess) {
  struct Case {
    const char* what;
    int w, h;
    bool locked;
    int cells;
  };
  const Case cases[] = {
      {"one row", 800, 134 + 90 + 20 + 70, false, 5 + 1},
      {"less than a row", 800, 134 + 90 + 20 + 69, false, 0},
      {"picking a lock", 800, 600, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetAll();
    stage();
    pl->addItem(200, 1);
    inv->resize(c.w, c.h);
    if (c.locked)
      openLockedChest();
    else
      inv->open(*pl);
    const auto shapes = paint();
    EXPECT_EQ(cells(shapes), c.cells);
    if (c.locked) EXPECT_TRUE(shapes.empty());
  }
}

TEST_F(InventoryMenuPaint, HugeColumnSettingDrawsOnlyWhatFits) {
  stage(1000000000);
  pl->addItem(200, 1);
  inv->open(*pl);
  // The player's grid lies almost wholly left of the window: only the columns inside it.
  const auto shapes = paint();
  EXPECT_LE(cells(shapes), 5 * (800 / 70 + 2));
}

// The glyphs of one line: 6-pixel rectangles whose bottom edge is at y, left to right.
std::vector<int> glyphsAt(const std::vector<Shape>& shapes, int y) {
  std::vector<int> xs;
  for (const Shape& s : shapes)
    if (s.kind == Shape::Rect && s.w == 6 && s.y + s.h == y) xs.push_back(s.x);
  std::sort(xs.begin(), xs.end());
  return xs;
}

TEST_F(InventoryMenuPaint, InformationPanelTextAndTheSellPrice) {
  stage();
  // One item on each side with the same text; the last row is the item's value label.
  for (Item* it : {npc->addItem(101, 1), pl->addItem(201, 1)}) {
    skarda::IItem& h = it->handle();
    h.description   = "AB";
    h.text[0]       = "Dmg";
    h.count[0]      = 12;
    h.text[1]       = "Nil";
    h.text[2]       = "";
    h.count[2]      = 5;
    h.text[5]       = "Val";
    h.count[5]      = 3;
    h.value         = 9;
  }
  inv->trade(*pl, *npc);
  const auto trader = paint();
  // The panel is 720 x 90 at (40, 490) with 10-pixel lines.
  EXPECT_EQ(glyphsAt(trader, 500), (std::vector<int>{394, 400})) << "the description, centred";
  EXPECT_EQ(glyphsAt(trader, 510), (std::vector<int>{60, 66, 72, 728, 734})) << "row 0: label and value";
  EXPECT_EQ(glyphsAt(trader, 520), (std::vector<int>{60, 66, 72})) << "row 1: a value of 0 is not shown";
  EXPECT_TRUE(glyphsAt(trader, 530).empty()) << "row 2 has no label";
  EXPECT_EQ(glyphsAt(trader, 560), (std::vector<int>{60, 66, 72, 734})) << "row 5: the trader's own value";

  // On the player's page the last row shows what the trader pays: without a script, the value.
  for (int k = 1; k < Vantor::Event::K_Last; ++k) {
    Vantor::KeyEvent e(Vantor::Event::KeyType(k), Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
    if (keys->tr(e) != KeyCodec::Right) continue;
    inv->keyDownEvent(e);
    break;
  }
  ASSERT_EQ(inv->activePageIndex(), 1);
  const auto own = paint();
  const auto row5 = glyphsAt(own, 560);
  ASSERT_EQ(row5.size(), 4u);
  EXPECT_EQ(row5[3], 734) << "one digit: 9";
  EXPECT_EQ(glyphsAt(own, 510), (std::vector<int>{60, 66, 72, 728, 734}));

  // Nothing selected: no panel at all.
  pl->delItem(201, 1);
  const auto none = paint();
  EXPECT_EQ(count(none, 40, 490, 720, 90), 0);
  EXPECT_TRUE(glyphsAt(none, 500).empty());
}

TEST_F(InventoryMenuPaint, QuickSlotNumbersInRedOnTheWornPartOnly) {
  stage();
  // Three rings that do not stack as one, one worn in quick slot 4: two entries.
  Item* rings = pl->addItem(300, 3);
  rings->setAsEquipped(true);
  rings->setSlot(4);
  pl->invent.setArmor(rings);
  inv->open(*pl);
  const auto front = paint(true);
  // The player's grid starts at (407, 134): the worn ring first, the other two next to it.
  std::vector<Shape> red, white;
  for (const Shape& s : front) (s.color.r() > 0.9f && s.color.g() < 0.1f ? red : white).push_back(s);
  ASSERT_EQ(red.size(), 1u) << "one number: 4, on the worn ring";
  EXPECT_EQ(red[0].x, 407 + 10);
  EXPECT_EQ(red[0].y + red[0].h, 134 + 35 + 5);
  ASSERT_EQ(white.size(), 1u) << "the count 2 of the rest, no slot number on it";
  EXPECT_EQ(white[0].x + white[0].w, 407 + 2 * 70 - 10);
}

}  // namespace

// The previews of a paint: one per shown entry whose model loads, the selected one 10 pixels larger
// and 5 up-left, none for a model that does not load; every paint queues them anew, closing drops
// them, and the frame records them into the cells (the box model lands in its cell only).
TEST_F(InventoryMenuPaint, ShownItemsQueueTheirPreviewsWhichTheFrameRecords) {
  put("_work/Data/WALL.TGA", dialogfixture::tgaOf(4, 4));
  auto box = skarda_kit::MrmSectionBuilder::sample(1);
  box.sub_meshes[0].triangles = {{0, 1, 2}, {0, 2, 1}};
  skarda_kit::MaterialEntries wall;
  wall.name     = "M";
  wall.texture  = "WALL.TGA";
  box.materials = {skarda_kit::material_object(wall, true)};
  put("_work/Data/BOX.MRM", skarda_kit::mrm_file(box));
  stage();
  Shaders shaders;
  shaders.waitCompiler();
  const char* visuals[] = {"BOX.3DS", "MISSING.3DS", "BOX.3DS"};
  for (size_t i = 0; i < 3; ++i) {
    Item* it = pl->addItem(200 + i, 1);
    it->hitem->visual = visuals[i];
    // A potion is only turned about x by half a turn: the box model's flat triangle faces the eye.
    it->hitem->main_flag = 0x80;
  }
  inv->trade(*pl, *npc);
  paint();
  ASSERT_NE(inv->previews(), nullptr);
  // The player's grid at (407, 134), the higher class first: 202 selected, 201 without a model, 200.
  using Cell = std::array<int, 4>;
  ASSERT_EQ(inv->previews()->queued(), 2u);
  EXPECT_EQ(inv->previews()->queuedCell(0), (Cell{402, 129, 80, 80}));
  EXPECT_EQ(inv->previews()->queuedCell(1), (Cell{547, 134, 70, 70}));
  paint();
  EXPECT_EQ(inv->previews()->queued(), 2u) << "a paint replaces the previews of the last one";

  // The frame's inventory step: the previews over a cleared picture of the window.
  Vantor::Device& dev        = Resources::device();
  Vantor::Attachment picture = dev.attachment(Vantor::TextureFormat::RGBA8, 800, 600);
  Vantor::ZBuffer depth      = dev.zbuffer(Vantor::TextureFormat::Depth32F, 800, 600);
  Vantor::CommandBuffer cmd  = dev.commandBuffer();
  {
    auto enc = cmd.startEncoding(dev);
    enc.setFramebuffer({{picture, Vantor::Vec4(0, 0, 0, 0), Vantor::Preserve}}, {depth, 1.f, Vantor::Preserve});
    inv->draw(enc);
  }
  dev.submit(cmd).wait();
  const Vantor::Pixmap px = dev.readPixels(picture);
  const auto* rgba        = static_cast<const uint8_t*>(px.data());
  auto drawnIn            = [&](int x0, int y0, int w, int h) {
    size_t n = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) n += rgba[(size_t(y) * 800 + size_t(x)) * 4 + 3] != 0;
    return n;
  };
  EXPECT_GT(drawnIn(547, 134, 70, 70), 0u) << "the last item's cell";
  EXPECT_GT(drawnIn(402, 129, 80, 80), 0u) << "the selected item's";
  EXPECT_EQ(drawnIn(482, 134, 65, 70), 0u) << "the cell of the model that does not load";
  EXPECT_EQ(drawnIn(0, 0, 800, 129) + drawnIn(0, 204, 800, 396), 0u) << "nothing beyond the grid's row";

  inv->close();
  EXPECT_EQ(inv->previews()->queued(), 0u);
}
