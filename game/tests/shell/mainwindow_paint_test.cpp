#include "mainwindowfixture.h"

#include "game/gamescript.h"

#include <game_kit/gamescripts.h>
#include <skarda_kit/fnt_writer.h>

#include <array>
#include <cmath>
#include <future>
#include <limits>
#include <string>

namespace {

using mainwindowfixture::MainWindowTest;
using mainwindowfixture::Quad;
using mainwindowfixture::quadsOf;

// The default bitmap font with a distinct width per character, so a text's width tells it apart
// ("14:7" is 1 + 4 + 2 + 7 wide; a leading zero would add 10).
std::vector<std::byte> widthsFont() {
  skarda_kit::FntWriter f;
  f.height(12);
  for (int c = 0; c < 256; ++c) {
    uint8_t w = 0;
    if (c >= '1' && c <= '9') w = uint8_t(c - '0');
    if (c == '0') w = 10;
    if (c == ':') w = 2;
    if (c >= 'a' && c <= 'z') w = 3;
    if (c == ' ' || c == '=' || c == '.') w = 1;
    f.glyph({w, 0, 0, 1, 1});
  }
  return f.build();
}

class MainWindowPaint : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    putHud();
    put("_work/Data/font_old_10_white.fnt", widthsFont());
    put("_work/Data/font_old_10_white.tga", gamegpu::tga(1, 1, {255, 255, 255, 255}));
  }

  // The window's own painting at w x h.
  std::vector<Quad> paint(int w, int h) {
    window->resize(w, h);
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, uint32_t(w), uint32_t(h));
    probe->paintEvent(e);
    return quadsOf(dev, w, h);
  }

  // The top of the message "99" in a painting: the glyph quads of a 9 are 9 x 12 and nothing else
  // the window paints has that size. -1 when it is not there.
  static int messageTop(const std::vector<Quad>& q) {
    for (const Quad& r : q)
      if (r.w == 9 && r.h == 12) return r.y;
    return -1;
  }
  // Where a single message starts below offsetY: the newest of the three lines, each line
  // followed by a free one, drawn upwards from its baseline.
  static int messageTopBelow(int offsetY) { return offsetY + 5 * 12 - 12; }

  // drawBar alone at window width w.
  std::vector<Quad> bar(int w, int x, int y, float v, Vantor::AlignFlag flg) {
    window->resize(w, 1000);
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, uint32_t(w), 1000u);
    {
      Vantor::Painter p(e, Vantor::Painter::Preserve);
      probe->drawBar(p, probe->barHp(), x, y, v, flg);
    }
    return quadsOf(dev, w, 1000);
  }
};

TEST_F(MainWindowPaint, BarGeometry) {
  open();
  struct Case {
    const char* what;
    int w, x, y;
    float v;
    Vantor::AlignFlag flg;
    Quad back, fill;
  };
  // The frame is 64 x 16: at width 1920 k = 200 / 64, destH 50, innerH 37.5, edge 28.125, dy 6;
  // at width 640 k = 2.5, destH 40, innerH 30, edge 22.5, dy 5.
  const Case cases[] = {
      {"left bottom, half",
       1920,
       10,
       990,
       0.5f,
       Vantor::AlignLeft | Vantor::AlignBottom,
       {10, 940, 200, 50},
       {38, 946, 71, 37}},
      {"right bottom, full",
       1920,
       1910,
       990,
       1.f,
       Vantor::AlignRight | Vantor::AlignBottom,
       {1710, 940, 200, 50},
       {1738, 946, 143, 37}},
      {"centred top, above one",
       1920,
       960,
       10,
       1.5f,
       Vantor::AlignHCenter | Vantor::AlignTop,
       {860, 10, 200, 50},
       {888, 16, 143, 37}},
      {"narrow window",
       640,
       10,
       990,
       1.f,
       Vantor::AlignLeft | Vantor::AlignBottom,
       {10, 950, 160, 40},
       {32, 955, 115, 30}},
      {"below zero",
       640,
       10,
       990,
       -3.f,
       Vantor::AlignLeft | Vantor::AlignBottom,
       {10, 950, 160, 40},
       {32, 955, 0, 30}},
      {"zero of zero",
       640,
       10,
       990,
       0.f / 0.f,
       Vantor::AlignLeft | Vantor::AlignBottom,
       {10, 950, 160, 40},
       {32, 955, 0, 30}},
      {"infinite",
       640,
       10,
       990,
       std::numeric_limits<float>::infinity(),
       Vantor::AlignLeft | Vantor::AlignBottom,
       {10, 950, 160, 40},
       {32, 955, 0, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto q = bar(c.w, c.x, c.y, c.v, c.flg);
    ASSERT_GE(q.size(), 1u);
    EXPECT_EQ((std::array{q[0].x, q[0].y, q[0].w, q[0].h}),
              (std::array{c.back.x, c.back.y, c.back.w, c.back.h}));
    EXPECT_EQ((std::array{q[0].u1, q[0].v1, q[0].u2, q[0].v2}), (std::array{0.f, 0.f, 1.f, 1.f}))
        << "the whole frame texture";
    if (c.fill.w == 0) {
      // An empty fill draws nothing or a rectangle without width.
      EXPECT_TRUE(q.size() == 1 || q[1].w == 0);
      continue;
    }
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ((std::array{q[1].x, q[1].y, q[1].w, q[1].h}),
              (std::array{c.fill.x, c.fill.y, c.fill.w, c.fill.h}));
  }
  // Without a frame or a fill texture nothing is drawn.
  probe->barBack() = nullptr;
  EXPECT_TRUE(bar(1920, 10, 990, 0.5f, Vantor::AlignLeft).empty());
}

TEST_F(MainWindowPaint, StatusBarsFollowTheOptionsAndTheDesktopSwitch) {
  // Guild values: the humans (and every guild below 15 with them) dive 20 s, guild 16 not at all.
  skarda_kit::ScriptBuilder s = game_kit::gameScript();
  s.instance("GIL_VALUES", "C_GILVALUES", "GIL_VALUES");
  s.code()
      .label("GIL_VALUES")
      .pushi(20)
      .pushvv("C_GILVALUES.DIVE_TIME", 1)
      .op(skarda::DaedalusOpcode::MOVI)
      .op(skarda::DaedalusOpcode::RSR);
  put("_work/Data/Scripts/_compiled/MORRAK.DAT", s.build());
  folder.file("system/SystemPack.ini", "[INTERFACE]\nShowManaBar=1\nShowSwimBar=2\n");
  open();
  Npc& pl                         = stageGame(0, 0);
  pl.hnpc->attribute[ATR_MANA]    = 5;
  pl.hnpc->attribute[ATR_MANAMAX] = 10;
  pl.hnpc->guild                  = 16;
  GameScript script(*morrak->gameSession());
  morrak->world()->setScript(&script);

  // Bars are the 200 x 50 frames along the bottom: left health, right mana, centre swim.
  std::vector<Quad> last;
  const auto bars = [&] {
    std::string found;
    last = paint(1920, 1080);
    for (const Quad& q : last) {
      if (q.w != 200 || q.h != 50 || q.y != 1020) continue;
      found += q.x == 10 ? "health " : q.x == 1710 ? "mana " : q.x == 860 ? "swim " : "other ";
    }
    return found;
  };
  EXPECT_EQ(bars(), "health ") << "no spell drawn, inventory closed, and a guild without dive time";
  pl.weaponSt = WeaponState::Mage;
  EXPECT_EQ(bars(), "health mana ");
  pl.weaponSt = WeaponState::NoWeapon;
  probe->inventory().open(pl);
  ASSERT_EQ(probe->inventory().isOpen(), InventoryMenu::State::Equip);
  EXPECT_EQ(bars(), "health mana ");
  probe->inventory().close();
  World& world = *morrak->world();
  pl.mvAlgo.setState(MoveAlgo::Dive);
  EXPECT_EQ(bars(), "health ") << "DIVE_TIME 0 never shows the swim bar";

  // A human diving for 5 of 20 seconds has three quarters of the air left.
  pl.hnpc->guild = 1;
  world.setTickCount(world.tickCount() + 5000);
  EXPECT_EQ(bars(), "health swim ");
  bool fill = false;
  for (const Quad& q : last) fill |= q.x == 860 + 28 && q.w == 107 && q.h == 37;
  EXPECT_TRUE(fill);

  morrak->toggleDesktop();
  EXPECT_EQ(bars(), "");
  // ...but messages are still painted, below where the bars' height would be.
  morrak->onPrint("99");
  EXPECT_EQ(messageTop(paint(1920, 1080)), messageTopBelow(50 + 20));
  morrak->toggleDesktop();
  morrak->world()->setScript(nullptr);
}

TEST_F(MainWindowPaint, MessagesStartBelowTheBarHeight) {
  open();
  stageGame();
  morrak->onPrint("99");
  EXPECT_EQ(messageTop(paint(1920, 1080)), messageTopBelow(70));
  EXPECT_EQ(messageTop(paint(640, 480)), messageTopBelow(60));
  // Without "BAR_BACK.TGA" there is no bar: messages start 20 pixels down.
  probe->barBack() = nullptr;
  EXPECT_EQ(messageTop(paint(640, 480)), messageTopBelow(20));
}

TEST_F(MainWindowPaint, ProgressBarFillsATenthAtLeastAndHasNoUpperBound) {
  open();
  struct Case {
    float v;
    int fillW;
  };
  // A box of 500 x 100 over a 250 x 50 texture: second edition insets 150 and 20 pixels.
  for (const Case& c : {Case{0.f, 20}, Case{0.05f, 20}, Case{0.5f, 100}, Case{1.f, 200}, Case{2.f, 400}}) {
    SCOPED_TRACE(c.v);
    window->resize(800, 600);
    vantor_kit::RecordingPaintDevice dev;
    Vantor::TextureAtlas atlas;
    Vantor::PaintEvent e(dev, atlas, 800u, 600u);
    {
      Vantor::Painter p(e, Vantor::Painter::Preserve);
      probe->drawProgress(p, 100, 100, 500, 100, c.v);
    }
    const auto q = quadsOf(dev, 800, 600);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ((std::array{q[0].x, q[0].y, q[0].w, q[0].h}), (std::array{100, 100, 500, 100}));
    EXPECT_EQ((std::array{q[1].x, q[1].y, q[1].w, q[1].h}), (std::array{250, 120, c.fillW, 60}));
  }
}

TEST_F(MainWindowPaint, LoadingBarPlaceByEdition) {
  for (bool first : {false, true}) {
    SCOPED_TRACE(first ? "first edition" : "second edition");
    if (first) put("_work/Data/Scripts/content/CUTSCENE/OU.BIN", "x");
    reopen();
    std::promise<void> release;
    auto gate = release.get_future().share();
    morrak->startLoad("", [gate](std::unique_ptr<GameSession>&&) -> std::unique_ptr<GameSession> {
      gate.wait();
      return nullptr;
    });
    const auto q = paint(1000, 800);
    release.set_value();
    finishLoad();
    ASSERT_GE(q.size(), 2u);
    if (first)  // the middle half at three quarters of the height
      EXPECT_EQ((std::array{q[0].x, q[0].y, q[0].w, q[0].h}), (std::array{250, 600, 500, 40}));
    else  // the box's own size, hanging at the right, 12 % from the top
      EXPECT_EQ((std::array{q[0].x, q[0].y, q[0].w, q[0].h}), (std::array{670, 96, 250, 50}));
  }
}

TEST_F(MainWindowPaint, SavingFrameSizeAndItsTenPasses) {
  struct Case {
    const char* ini;
    int w, h;
  };
  const Case cases[] = {
      {"[INTERFACE]\nSaveGameImageSizeX=400\nSaveGameImageSizeY=300\n", 460, 300},
      {"[INTERFACE]\nSaveGameImageSizeX=800\nSaveGameImageSizeY=600\n", 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    folder.file("system/SystemPack.ini", c.ini);
    reopen();
    stageGame();
    std::promise<void> release;
    auto gate = release.get_future().share();
    morrak->startSave(Vantor::Texture2d(), [gate](std::unique_ptr<GameSession>&& s) {
      gate.wait();
      return std::move(s);
    });
    const auto q = paint(1600, 1200);
    release.set_value();
    finishLoad();
    int frames = 0;
    for (const Quad& r : q)
      if (r.w == c.w && r.h == c.h && r.x == (1600 - c.w) / 2 && r.y == (1200 - c.h) / 2) ++frames;
    EXPECT_EQ(frames, 10);
  }
}

TEST_F(MainWindowPaint, ClockAndFrameCounter) {
  open();
  stageGame();
  morrak->world()->setTime(gtime(((24 + 14) * 60 + 7) * 60000));
  morrak->setClock(true);
  auto q = paint(1000, 800);
  // "14:7" is 14 wide, at the right edge less 5, one line plus 5 down.
  int clockGlyphs = 0;
  for (const Quad& r : q)
    if (r.x >= 1000 - 14 - 5 && r.x < 1000 - 5) ++clockGlyphs;
  EXPECT_EQ(clockGlyphs, 4);

  morrak->setFRate(true);
  morrak->toggleDesktop();
  EXPECT_TRUE(paint(1000, 800).empty()) << "the desktop switch hides bars, counter and clock";
  morrak->toggleDesktop();

  // The counter needs no game.
  morrak->setClock(false);
  morrak->setGame(nullptr);
  q = paint(1000, 800);
  ASSERT_GE(q.size(), 4u);
  EXPECT_EQ(q.front().x, 5) << "the frame counter starts 5 pixels in";
}

TEST_F(MainWindowPaint, FocusNameHealthAndHighlight) {
  open();
  Npc& pl                                 = stageGame();
  // Registered with the world: the painter shows only a focus the world still holds.
  Npc& other                              = *morrak->world()->addNpc(size_t(-1), Vantor::Vec3{});
  other.hnpc                              = std::make_shared<skarda::INpc>();
  other.hnpc->name[0]                     = "ab";
  other.hnpc->attribute[ATR_HITPOINTS]    = 5;
  other.hnpc->attribute[ATR_HITPOINTSMAX] = 10;
  probe->player().setFocus(Focus(other));
  Morrak::settingsSetI("GAME", "highlightMeleeFocus", 1);

  // An identity view: the point (0.5, -0.5) lands at three quarters across, a quarter down.
  morrak->camera()->setViewProj(Vantor::Matrix4x4::mkIdentity());
  other.setPosition(0.5f, -0.5f, 0.f);
  auto q = paint(1000, 800);
  // The name's two glyphs (3 wide each) centred on x 750, then the health bar at the top centre.
  ASSERT_GE(q.size(), 2u);
  EXPECT_EQ(q[0].x, 750 - 3);
  bool health = false;
  for (const Quad& r : q) health |= r.y == 10 && r.w == 200 && r.x == 400;
  EXPECT_TRUE(health);

  // The highlight needs the action held and a weapon other than the fist.
  const auto highlight = [&] {
    int corners = 0;
    for (const Quad& r : paint(1000, 800)) corners += r.w == 16 && r.h == 8;
    return corners;
  };
  EXPECT_EQ(highlight(), 0);
  probe->player().onKeyPressed(KeyCodec::ActionGeneric, Vantor::Event::K_NoKey, KeyCodec::Primary);
  EXPECT_EQ(highlight(), 0);
  pl.weaponSt = WeaponState::Fist;
  EXPECT_EQ(highlight(), 0);
  pl.weaponSt = WeaponState::W1H;
  EXPECT_EQ(highlight(), 4);
  Morrak::settingsSetI("GAME", "highlightMeleeFocus", 2);
  EXPECT_EQ(highlight(), 0);

  // A dead character shows no health; behind the camera nothing shows.
  other.dead = true;
  q          = paint(1000, 800);
  for (const Quad& r : q) EXPECT_FALSE(r.y == 10 && r.w == 200);
  Vantor::Matrix4x4 behind;
  behind.identity();
  behind.set(3, 3, -1);  // w = -1 for every point
  morrak->camera()->setViewProj(behind);
  for (const Quad& r : paint(1000, 800)) EXPECT_NE(r.x, 747) << "no name behind the camera";
  // Next to the camera's plane the point projects beyond any pixel: the name and the highlight box
  // are held off-screen instead of overflowing.
  other.dead = false;
  Vantor::Matrix4x4 grazing;
  grazing.identity();
  grazing.set(3, 3, 1e-30f);
  morrak->camera()->setViewProj(grazing);
  Morrak::settingsSetI("GAME", "highlightMeleeFocus", 1);
  for (const Quad& r : paint(1000, 800)) EXPECT_NE(r.x, 747) << "the name is off-screen";
  probe->player().clearFocus();
}

TEST_F(MainWindowPaint, StartScreenOnlyOutsideAGame) {
  put("_work/Data/STARTSCREEN.TGA", gamegpu::tga(4, 4, std::vector<uint8_t>(64, 30)));
  // A new game builds its script binding: the least script it accepts.
  put("_work/Data/Scripts/_compiled/MORRAK.DAT", game_kit::gameScript().build());
  open();
  auto q = paint(640, 480);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ((std::array{q[0].x, q[0].y, q[0].w, q[0].h}), (std::array{0, 0, 640, 480}));
  // A new game empties it.
  morrak->onStartGame("world.zen");
  EXPECT_TRUE(probe->background().isEmpty());
  finishLoad();
  EXPECT_TRUE(paint(640, 480).empty()) << "a world whose file is missing has no view and paints nothing";
  EXPECT_TRUE(probe->background().isEmpty());
}

}  // namespace
