/*
 * Tests the document menu: how pages, text and the player marker are laid out, which keys close
 * it, and what closing does to the player's interaction. The fixture writes small textures and
 * fonts, mounts them and creates the key codec that the menus take. Layout tests show a document,
 * paint it into a recording device at 1920 x 1080 and compare the recorded rectangles as text. The
 * marker arithmetic is also tested alone, without a menu or resources.
 */
#include "ui/documentmenu.h"
#include "game/gamesession.h"
#include "morrakfixture.h"
#include "utils/keycodec.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/painter.h>
#include <Vantor/graphics/textureatlas.h>
#include <Vantor/ui/event.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/recordingpaintdevice.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace {

using morrakfixture::MorrakFixture;
using Page = DocumentMenu::Page;

// Makes the event handlers callable from the tests, which send events straight to the menu without
// a window.
struct TestMenu : DocumentMenu {
  using DocumentMenu::DocumentMenu;
  using DocumentMenu::keyDownEvent;
  using DocumentMenu::keyUpEvent;
  using DocumentMenu::paintEvent;
};

using gamegpu::tgaOf;

// Byte 1 is the only glyph with a width.
std::vector<std::byte> glyphs(uint8_t width) {
  return skarda_kit::FntWriter().height(10).glyph({0, 0, 0, 0, 0}).glyph({width, 0, 0, 1, 1}).build();
}

class DocumentMenuTest : public MorrakFixture {
 protected:
  // The files have to be on disk before the folder is mounted. The two fonts differ only in glyph
  // width, 8 against 6, so a painted rectangle tells which font was used.
  void SetUp() override {
    MorrakFixture::SetUp();
    put("_work/Data/P512.TGA", tgaOf(512, 512));
    put("_work/Data/U.TGA", tgaOf(4, 4));
    put("_work/Data/DOC.fnt", glyphs(8));
    put("_work/Data/DOC.tga", tgaOf(1, 1));
    put("_work/Data/font_old_10_white.fnt", glyphs(6));
    put("_work/Data/font_old_10_white.tga", tgaOf(1, 1));
    make();
    Resources::mountWork(folder.host() / "_work");
    keys = std::make_unique<KeyCodec>();
  }
  // The codec goes before the base fixture is torn down, the reverse of the order in SetUp.
  void TearDown() override {
    keys.reset();
    MorrakFixture::TearDown();
  }

  // The filled rectangles of one paint at 1920 x 1080, as "x,y,w,h".
  std::string paint(TestMenu& m) {
    m.resize(1920, 1080);
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, 1920u, 1080u);
    m.paintEvent(e);
    std::string out;
    const auto px = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
    // A rectangle is two triangles of 6 vertices, and vertices 0 and 2 are opposite corners. This
    // holds for unrotated quads; the marker test takes the extremes of the 6 points instead.
    for (size_t i = 0; i + 5 < dev.points.size(); i += 6) {
      const auto& a = dev.points[i];
      const auto& b = dev.points[i + 2];
      if (!out.empty()) out += ' ';
      out += std::to_string(px(a.x, 1920)) + "," + std::to_string(px(a.y, 1080)) + "," +
             std::to_string(px(b.x, 1920) - px(a.x, 1920)) + "," +
             std::to_string(px(b.y, 1080) - px(a.y, 1080));
    }
    return out;
  }

  static Vantor::KeyEvent key(Vantor::KeyEvent::KeyType k) {
    return Vantor::KeyEvent(k, Vantor::Event::M_NoModifier, Vantor::Event::KeyDown);
  }

  std::unique_ptr<KeyCodec> keys;
};

// Two 512 wide pages need 1024 but get 800, so the widths scale by 0.78125 to 400 while the height
// stays 512. The block is centred: x = (1920 - 800) / 2 = 560 and y = (1080 - 512) / 2 = 284. Side
// margins of 40 + 40 raise the room to 880, which gives 440 a page, starting at 520.
TEST_F(DocumentMenuTest, PagesAreFittedAndCentred) {
  const Page p512{"P512.TGA", "", "", {}, DocumentMenu::F_Backgr};
  const Page none{"NONE.TGA", "", "", {}, DocumentMenu::F_Backgr};
  struct Case {
    const char* what;
    std::vector<Page> pages;
    Vantor::Margin margins;
    std::string rects;
  } const cases[] = {
      {"two pages shrink to 800", {p512, p512}, {}, "560,284,400,512 960,284,400,512"},
      {"margins widen the room", {p512, p512}, {40, 40, 0, 0}, "520,284,440,512 960,284,440,512"},
      {"one page keeps its size", {p512}, {}, "704,284,512,512"},
      {"a page without texture takes no room", {p512, none, p512}, {}, "560,284,400,512 960,284,400,512"},
      {"no texture at all", {none, none}, {}, ""},
  };
  for (const Case& c : cases) {
    TestMenu m(*keys);
    DocumentMenu::Show doc;
    doc.pages   = c.pages;
    doc.margins = c.margins;
    m.show(doc);
    EXPECT_EQ(paint(m), c.rects) << c.what;
  }
  // The document's own background serves pages without one.
  TestMenu m(*keys);
  DocumentMenu::Show doc;
  doc.img   = "P512.TGA";
  doc.pages = {Page{}};
  EXPECT_EQ(paint(m), "");  // not shown yet
  m.show(doc);
  EXPECT_EQ(paint(m), "704,284,512,512");
}

// A rectangle after the page is the glyph. Margins are given as left, right, top, bottom: the
// document's 5 and 7 put the text at 704 + 5, 284 + 7, and a page's own 30 and 20 put it at
// 734,304. The flags decide whether the page's own font or margins replace those of the document.
TEST_F(DocumentMenuTest, PageTextMarginsAndFonts) {
  struct Case {
    const char* what;
    Page page;
    std::string rects;
  } const cases[] = {
      {"document font and margins",
       {"", "\x01", "", {}, DocumentMenu::F_None},
       "704,284,512,512 709,291,8,10"},
      {"page margins, not shrunk",
       {"", "\x01", "", {30, 0, 20, 0}, DocumentMenu::F_Margin},
       "704,284,512,512 734,304,8,10"},
      {"page font", {"", "\x01", "DOC.TGA", {}, DocumentMenu::F_Font}, "704,284,512,512 709,291,8,10"},
      {"missing font falls back to the default",
       {"", "\x01", "GONE.TGA", {}, DocumentMenu::F_Font},
       "704,284,512,512 709,291,6,10"},
  };
  for (const Case& c : cases) {
    TestMenu m(*keys);
    DocumentMenu::Show doc;
    doc.img     = "P512.TGA";
    doc.font    = "DOC.TGA";
    doc.margins = {5, 5, 7, 7};
    doc.pages   = {c.page};
    m.show(doc);
    // The document margins (10 wide in all) leave the single page unshrunk.
    EXPECT_EQ(paint(m), c.rects) << c.what;
  }
}

// Shrunk margins would put the first glyph at about 583,300 instead of 590,304. The second page
// has no margin flag and the document's margins are zero, so its glyph starts at the page's
// corner.
TEST_F(DocumentMenuTest, PageMarginsAreNotShrunkWithThePages) {
  TestMenu m(*keys);
  DocumentMenu::Show doc;
  doc.img   = "P512.TGA";
  doc.font  = "DOC.TGA";
  doc.pages = {Page{"", "\x01", "", {30, 0, 20, 0}, DocumentMenu::F_Margin},
               Page{"", "\x01", "", {}, DocumentMenu::F_None}};
  m.show(doc);
  // c is 0.78125 here; the margins stay 30 and 20 pixels.
  EXPECT_EQ(paint(m), "560,284,400,512 590,304,8,10 960,284,400,512 960,284,8,10");
}

TEST_F(DocumentMenuTest, KeysCloseOnlyAnOpenDocument) {
  TestMenu m(*keys);
  EXPECT_EQ(m.focusPolicy(), Vantor::NoFocus);
  Vantor::KeyEvent::KeyType inventory = Vantor::KeyEvent::K_NoKey, other = Vantor::KeyEvent::K_NoKey;
  // Looks the keys up through the codec rather than naming them, so the test follows the bindings
  // in force. The first key found for the inventory and the first one bound to nothing are kept.
  for (int k = 2; k < 256; ++k) {
    const auto e             = key(Vantor::KeyEvent::KeyType(k));
    const KeyCodec::Action a = keys->tr(e);
    if (a == KeyCodec::Inventory && inventory == Vantor::KeyEvent::K_NoKey) inventory = e.key;
    if (a == KeyCodec::Idle && other == Vantor::KeyEvent::K_NoKey) other = e.key;
  }
  ASSERT_NE(inventory, Vantor::KeyEvent::K_NoKey);
  ASSERT_NE(other, Vantor::KeyEvent::K_NoKey);

  for (auto k : {inventory, Vantor::KeyEvent::K_ESCAPE, other}) {
    auto e = key(k);
    m.keyDownEvent(e);
    EXPECT_FALSE(e.isAccepted()) << int(k);  // closed: every key reaches the game
  }
  // The document is shown anew for both keys, since the pass before has closed it. An unrelated
  // key and the release of a closing key leave it open; only the press closes it and is accepted.
  for (auto k : {inventory, Vantor::KeyEvent::K_ESCAPE}) {
    m.show(DocumentMenu::Show{});
    auto o = key(other);
    m.keyDownEvent(o);
    EXPECT_FALSE(o.isAccepted());
    EXPECT_TRUE(m.isActive());
    auto up = key(k);
    m.keyUpEvent(up);
    EXPECT_TRUE(m.isActive());
    auto e = key(k);
    m.keyDownEvent(e);
    EXPECT_TRUE(e.isAccepted()) << int(k);
    EXPECT_FALSE(m.isActive()) << int(k);
  }
}

TEST_F(DocumentMenuTest, PlayerMarkerOnEveryPage) {
  auto session = std::make_unique<GameSession>();
  session->setWorld(std::make_unique<World>("MAP.ZEN"));
  World& world = *session->world();
  Npc& hero    = *world.insertPlayer(std::make_unique<Npc>(world, 0, ""), "");
  // The hero stands halfway along both sides of the bounds set below, so a marker belongs in the
  // middle of a 400 x 512 page: 560 + 200 = 760 and 284 + 256 = 540.
  hero.setPosition(500, 0, 250);
  // Moving the pointer leaves the session where it is, so the references to the world and the hero
  // stay good.
  morrak->setGame(std::move(session));

  DocumentMenu::Show doc;
  doc.img            = "P512.TGA";
  doc.pages          = {Page{}, Page{}};
  doc.showPlayer     = true;
  doc.wbounds        = {0, 0, 1000, 500};
  const auto markers = [&](const DocumentMenu::Show& d) {
    TestMenu m(*keys);
    m.show(d);
    m.resize(1920, 1080);
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, 1920u, 1080u);
    m.paintEvent(e);
    // Pages and markers alternate: page, marker, page, marker. A marker is the 6 points after a page.
    std::vector<std::string> out;
    const auto px = [](float v, float size) { return int(std::lround((v + 1.f) * size / 2.f)); };
    for (size_t i = 0; i + 5 < dev.points.size(); i += 6) {
      // The marker is rotated, so its first vertex need not be the top left corner; the box is
      // taken from the extremes of all 6 points.
      float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
      for (size_t k = i; k < i + 6; ++k) {
        x0 = std::min(x0, dev.points[k].x), x1 = std::max(x1, dev.points[k].x);
        y0 = std::min(y0, dev.points[k].y), y1 = std::max(y1, dev.points[k].y);
      }
      out.push_back(std::to_string(px(x0, 1920)) + "," + std::to_string(px(y0, 1080)) + "-" +
                    std::to_string(px(x1, 1920)) + "," + std::to_string(px(y1, 1080)));
    }
    return std::make_pair(out, dev.points);
  };
  const auto [rects, points] = markers(doc);
  EXPECT_EQ(rects, (std::vector<std::string>{"560,284-960,796", "758,538-762,542", "960,284-1360,796",
                                             "1158,538-1162,542"}));
  // Heading 0 turns the marker by a quarter: its texture's first corner is no longer at the top left.
  ASSERT_EQ(points.size(), 24u);
  bool found = false;
  // Vertices 6 to 11 are the first marker, after the 6 of the first page. The one with texture
  // coordinates 0,0 must lie at the bottom left or top right, so a quarter turn either way passes.
  for (size_t k = 6; k < 12; ++k) {
    if (points[k].u != 0.f || points[k].v != 0.f) continue;
    found        = true;
    const long x = std::lround((points[k].x + 1.f) * 960.f), y = std::lround((points[k].y + 1.f) * 540.f);
    EXPECT_TRUE((x == 758 && y == 542) || (x == 762 && y == 538)) << x << "," << y;
  }
  EXPECT_TRUE(found);

  DocumentMenu::Show noPlayer = doc;
  noPlayer.showPlayer         = false;
  EXPECT_EQ(markers(noPlayer).first.size(), 2u);
  DocumentMenu::Show flat = doc;
  // Bounds without height cannot place a marker; the two pages are still drawn.
  flat.wbounds.h          = 0;
  EXPECT_EQ(markers(flat).first.size(), 2u);

  // Closing ends the player's use of the object that showed the document; a second close does nothing.
  Interactive bench;
  hero.setInteraction(&bench, false);
  TestMenu m(*keys);
  m.close();
  EXPECT_EQ(hero.currentInteract, &bench);  // not open: nothing to end
  m.show(doc);
  m.close();
  EXPECT_EQ(hero.currentInteract, nullptr);

  // With no game there is no player to mark. The session had been handed over, so the hero and the
  // world are not to be used from here on.
  morrak->setGame(nullptr);
  EXPECT_EQ(markers(doc).first.size(), 2u);
}

// The place is the page's corner plus the fraction of the bounds covered, times the page size. For
// the centre case (1200 - 1000) / 400 = 0.5 of 400 gives 200, and (1600 - 2000) / -800 = 0.5 of
// 512 gives 256; a negative height thus serves maps whose z falls down the page. A zero side, a
// result no pixel can hold and a NaN give no place.
TEST(DocumentMenuMarker, PlaceOnThePage) {
  struct Case {
    const char* what;
    Vantor::Rect wb;
    float x, z;
    bool drawn;
    Vantor::Point at;
  } const cases[] = {
      {"centre of the bounds", {1000, 2000, 400, -800}, 1200, 1600, true, {100 + 200, 50 + 256}},
      {"top left", {1000, 2000, 400, 800}, 1000, 2000, true, {100, 50}},
      {"zero width", {1000, 2000, 0, 800}, 1000, 2000, false, {}},
      {"zero height", {1000, 2000, 400, 0}, 1000, 2000, false, {}},
      {"far off any pixel", {0, 0, 1, 1}, 1e30f, 0, false, {}},
      {"not a number", {0, 0, 1, 1}, std::nanf(""), 0, false, {}},
      // The world differences are taken in floating point: INT_MIN to 0 spans just over one width.
      {"extreme bounds", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 0, 0, true, {100 + 400, 50 + 512}},
  };
  for (const Case& c : cases) {
    const auto at = DocumentMenu::markerPlace(c.wb, c.x, c.z, 100, 50, 400, 512);
    // Has to stop the test on a mismatch, because the next step dereferences the optional.
    ASSERT_EQ(at.has_value(), c.drawn) << c.what;
    if (c.drawn) {
      EXPECT_EQ(*at, c.at) << c.what;
    }
  }
}

}  // namespace
