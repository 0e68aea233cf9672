/*
 * Paints the interface layer that render() lays over the game's picture. paintEvent() picks the
 * game screen, the loading or saving screen or the start picture from the load state and from
 * whether a world exists, then puts debug drawing and overlays on top in every case. Bars,
 * messages and progress share the helpers below, and a texture that is missing drops its own
 * element without stopping the rest. Positions are window pixels, and most sizes follow the window
 * or the interface scale.
 */
#include "mainwindow.h"

#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/globaleffects.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"
#include "utils/dbgpainter.h"
#include "utils/string_frm.h"
#include "utils/vykfont.h"
#include "world/focus.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/painter.h>

#include <skarda/addon/guild_values.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A projected coordinate in [-1, 1] as a pixel of a side of `size`. A point next to the camera's
// plane projects arbitrarily far: it is held a few screens out, which draws the same off-screen.
int screenCoord(float ndc, int size) {
  const float px = (ndc * 0.5f + 0.5f) * float(size);
  // Must come before the cast, since converting a value that is no finite number to int is
  // undefined. For a side of 800, 0 gives 400 and 1 gives 800, while 100 would give 40400 and is
  // held at 4000.
  if (!std::isfinite(px)) return 0;
  return int(std::clamp(px, -4.f * float(size), 5.f * float(size)));
}

bool isPresent(const Vantor::Texture2d* t) {
  return t != nullptr && !t->isEmpty() && t->w() > 0 && t->h() > 0;
}

void drawWhole(Vantor::Painter& p, const Vantor::Texture2d& t, Vantor::PaintDevice::Blend blend, int x, int y,
               int w, int h) {
  p.setBrush(Vantor::Brush(t, blend, Vantor::ClampMode::Repeat));
  p.drawRect(x, y, w, h, 0, 0, t.w(), t.h());
}

// A fraction to show in a bar: a value that is no number (0 of 0 hit points) shows as empty.
float barFraction(float v) {
  if (!std::isfinite(v)) return 0.f;
  return std::clamp(v, 0.f, 1.f);
}

// Divides as floats, so a maximum of 0 gives no finite number instead of an integer division by
// zero; barFraction() then shows the bar empty.
float ratio(int32_t a, int32_t b) {
  return float(a) / float(b);
}

}  // namespace

void MainWindow::paintEvent(Vantor::PaintEvent& event) {
  Morrak& game = *Morrak::inst();
  Vantor::Painter p(event, Vantor::Painter::Preserve);
  const Morrak::LoadState st = game.checkLoading();
  World* wrld                = game.world();

  if (st == Morrak::Idle && !game.isInGame() && !isPresent(&background))
    background = Resources::loadTextureUncached("STARTSCREEN.TGA", false);

  const auto loadingScreen = [&] {
    const Vantor::Texture2d& banner = game.loadingBanner();
    if (isPresent(&banner)) drawWhole(p, banner, Vantor::PaintDevice::NoBlend, 0, 0, w(), h());
    if (!isPresent(loadBox)) return;
    const float v = float(game.loadingProgress()) / 100.f;
    // Game 1 stretches the bar over half the window: at 1920 x 1080 it is 960 x 54 at (480, 810).
    // Otherwise the box keeps its texture size and its right edge stands at 92% of the width.
    if (game.version().game == 1) {
      const int bw = int(float(w()) * 0.5f), bh = int(float(h()) * 0.05f);
      drawProgress(p, (w() - bw) / 2, int(float(h()) * 0.75f), bw, bh, v);
    } else {
      drawProgress(p, int(float(w()) * 0.92f) - loadBox->w(), int(float(h()) * 0.12f), loadBox->w(),
                   loadBox->h(), v);
    }
  };

  if (wrld != nullptr) {
    if (GlobalEffects* fx = wrld->globalFx()) fx->scrBlend(p, Vantor::Rect(0, 0, w(), h()));
    // Finalize already shows the game, because only finishLoading() in tick() is left to do. With
    // a world present, the failed states keep the loading screen until then.
    if (st == Morrak::Idle || st == Morrak::Finalize)
      paintGameScreen(p);
    else if (st == Morrak::Saving)
      drawSaving(p);
    else
      loadingScreen();
  } else if (st == Morrak::Idle && isPresent(&background)) {
    drawWhole(p, background, Vantor::PaintDevice::NoBlend, 0, 0, w(), h());
  } else if (st == Morrak::Saving) {
    drawSaving(p);
  } else if (st != Morrak::Idle && st != Morrak::Finalize) {
    loadingScreen();
  }

  paintDebug(p);
  paintOverlays(p);
}

void MainWindow::paintGameScreen(Vantor::Painter& p) {
  Morrak& game = *Morrak::inst();
  World* wrld  = game.world();
  if (wrld == nullptr || wrld->view() == nullptr) return;

  Vantor::Matrix4x4 viewProj;
  viewProj.identity();
  if (const Camera* c = game.camera()) viewProj = c->viewProj();

  p.setBrush(Vantor::Brush(Vantor::Color(1, 1, 1, 1), Vantor::PaintDevice::Alpha));
  drawMsg(p);
  paintFocus(p, wrld->validateFocus(player.focus()), viewProj);

  const Npc* pl = game.player();
  if (pl == nullptr || game.isDesktop()) return;
  const Morrak::Options& opt = Morrak::options();
  if (opt.showHealthBar)
    drawBar(p, barHp, 10, h() - 10, ratio(pl->attribute(ATR_HITPOINTS), pl->attribute(ATR_HITPOINTSMAX)),
            Vantor::AlignLeft | Vantor::AlignBottom);
  // For the mana and swim bars 2 means shown all the time and 1 only when it matters: with magic
  // drawn or the inventory open, and during a dive.
  if (opt.showManaBar == 2 ||
      (opt.showManaBar == 1 && (pl->weaponState() == WeaponState::Mage || inventory.isActive())))
    drawBar(p, barMana, w() - 10, h() - 10, ratio(pl->attribute(ATR_MANA), pl->attribute(ATR_MANAMAX)),
            Vantor::AlignRight | Vantor::AlignBottom);
  if (opt.showSwimBar == 2 || (opt.showSwimBar == 1 && pl->isDive())) {
    float maxDive = 0;
    if (const GameScript* script = wrld->script()) {
      const int32_t guild = pl->guild();
      const auto& gv      = script->guildVal();
      if (guild >= 0 && size_t(guild) < std::size(gv.dive_time)) maxDive = float(gv.dive_time[guild]);
    }
    // Without a positive limit there is no bar, which also rules out dividing by 0. The limit is
    // in seconds and diveTime() in milliseconds: 12000 of 30 gives (30 - 12) / 30 = 0.6.
    if (maxDive > 0)
      drawBar(p, barMisc, w() / 2, h() - 10, (maxDive - float(pl->diveTime()) / 1000.f) / maxDive,
              Vantor::AlignHCenter | Vantor::AlignBottom);
  }
}

void MainWindow::paintDebug(Vantor::Painter& p) {
  Morrak& game = *Morrak::inst();
  if (Camera* c = game.camera()) {
    DbgPainter dbg(p, c->viewProj(), w(), h());
    c->debugDraw(dbg);
    if (World* wrld = game.world()) {
      wrld->marchPoints(dbg);
      wrld->marchInteractives(dbg);
      if (WorldView* view = wrld->view()) view->dbgLights(dbg);
      wrld->marchCsCameras(dbg);
    }
  }
  renderer.dbgDraw(p);
}

void MainWindow::paintOverlays(Vantor::Painter& p) {
  Morrak& game       = *Morrak::inst();
  const float scale  = Morrak::interfaceScale(this);
  const VykFont& fnt = Resources::font(scale);

  if (game.doFrate() && !game.isDesktop()) {
    char text[64] = {};
    std::snprintf(text, sizeof(text), "fps = %.2f", fps.get());
    fnt.drawText(p, 5, fnt.pixelSize() + 5, text);
  }

  World* wrld = game.world();
  if (!game.isDesktop() && wrld != nullptr) {
    if (game.doClock()) {
      // World time counts milliseconds and runs on past midnight: 95400000 is 26.5 hours and gives
      // hour 2, minute 30.
      const gtime t   = wrld->time();
      const int hours = int((t / 3600000) % 24), minutes = int((t / 60000) % 60);
      const string_frm<64> clock(hours, ":", minutes);
      const int tw = fnt.textSize(clock.view()).w;
      fnt.drawText(p, w() - tw - 5, fnt.pixelSize() + 5, clock.view());
    }
    if (Camera* c = game.camera()) {
      if (game.doVobBox()) {
        DbgPainter dbg(p, c->viewProj(), w(), h());
        wrld->drawVobBoxNpcNear(dbg);
      }
      if (game.doVobRays()) {
        DbgPainter dbg(p, c->viewProj(), w(), h());
        player.drawVobRay(dbg);
      }
    }
  }

  if (WorldView* view = game.worldView()) view->dbgClusters(p, Vantor::Vec2(float(w()), float(h())));
}

// At scale 1 a window 1920 wide gives 200 and one 640 wide gives 160. drawMsg() works out the
// bar's height from the same width, so the two must stay in step.
float MainWindow::barWidth() const {
  const float s = Morrak::interfaceScale(this);
  return float(std::min(w(), 800)) * s * 200.f / 800.f;
}

// Draws the frame and, inside it, the bar cut to v. The flags say which point of the frame (x, y)
// is, with left and top needing no shift. The height follows the frame texture's proportions: for
// a texture of 128 x 32 and a width of 200, k is 1.5625 and the height 50. The inner bar then
// starts 14 right and 6 down, is 37 high, and at v = 0.5 is 85 wide.
void MainWindow::drawBar(Vantor::Painter& p, const Vantor::Texture2d* bar, int x, int y, float v,
                         Vantor::AlignFlag flg) {
  if (!isPresent(barBack) || !isPresent(bar)) return;
  const float destW  = barWidth();
  const float k      = destW / float(std::max(barBack->w(), 1));
  const float destH  = float(barBack->h()) * k;
  const float innerH = 24.f * destH * 0.03125f;
  v                  = barFraction(v);

  if (flg & Vantor::AlignRight)
    x -= int(destW);
  else if (flg & Vantor::AlignHCenter)
    x -= int(destW) / 2;
  if (flg & Vantor::AlignBottom) y -= int(destH);

  drawWhole(p, *barBack, Vantor::PaintDevice::Alpha, x, y, int(destW), int(destH));
  const float edge = 9.f * k;
  const int dy     = int((destH - innerH) * 0.5f);
  drawWhole(p, *bar, Vantor::PaintDevice::Alpha, x + int(edge), y + dy, int((destW - 2.f * edge) * v),
            int(innerH));
}

void MainWindow::drawMsg(Vantor::Painter& p) {
  // Without "BAR_BACK.TGA" there is no bar to keep clear of: the messages start at the top margin.
  int barH = 0;
  if (isPresent(barBack)) barH = int(barWidth() / float(std::max(barBack->w(), 1)) * float(barBack->h()));
  dialogs.drawMsg(p, barH + 20);
}

void MainWindow::drawProgress(Vantor::Painter& p, int x, int y, int w, int h, float v) {
  if (!isPresent(loadBox) || !isPresent(loadVal)) return;
  // The fill is never shorter than a tenth, so a load that has just begun still shows something.
  v = std::isfinite(v) ? std::max(v, 0.1f) : 0.1f;
  drawWhole(p, *loadBox, Vantor::PaintDevice::Alpha, x, y, w, h);
  int padX = 0, padY = 0;
  if (Morrak::inst()->version().game == 1) {
    // The margins are given in pixels of the box texture and scaled to the drawn size: a box
    // texture 480 wide drawn at 960 turns 30 into 60 on each side, leaving 840 for a full bar.
    padX = int(float(w) * 30.f / float(loadBox->w()));
    padY = int(float(h) * 5.f / float(loadBox->h()));
  } else {
    padX = int(float(w) * 75.f / float(loadBox->w()));
    padY = int(float(h) * 10.f / float(loadBox->h()));
  }
  drawWhole(p, *loadVal, Vantor::PaintDevice::Alpha, x + padX, y + padY, int(float(w - 2 * padX) * v),
            h - 2 * padY);
}

void MainWindow::drawLoading(Vantor::Painter& p, int x, int y, int w, int h) {
  drawProgress(p, x, y, w, h, float(Morrak::inst()->loadingProgress()) / 100.f);
}

void MainWindow::drawSaving(Vantor::Painter& p) {
  Morrak& game                    = *Morrak::inst();
  const Vantor::Texture2d& banner = game.loadingBanner();
  if (isPresent(&banner)) drawWhole(p, banner, Vantor::PaintDevice::NoBlend, 0, 0, w(), h());
  if (saveback == nullptr) saveback = Resources::loadTexture("SAVING.TGA", false);
  if (!isPresent(saveback)) return;

  const float scale = Morrak::interfaceScale(this);
  Vantor::Size size = Morrak::options().saveGameImageSize;
  // One side that is too small replaces both, so 800 x 280 becomes 460 x 300 and the panel keeps
  // room for the progress bar.
  if (size.w <= 460 || size.h <= 300) size = Vantor::Size(460, 300);
  drawSaving(p, *saveback, int(float(size.w) * scale), int(float(size.h) * scale), scale);
}

void MainWindow::drawSaving(Vantor::Painter& p, const Vantor::Texture2d& back, int sw, int sh, float scale) {
  const int x = (w() - sw) / 2, y = (h() - sh) / 2;
  // Drawing the panel ten times over itself builds up its translucent parts: an alpha of 0.3
  // covers about 97% in the end.
  for (int i = 0; i < 10; ++i) drawWhole(p, back, Vantor::PaintDevice::Alpha, x, y, sw, sh);
  const int pad = int(scale * 100.f);
  // At scale 1 a panel of 460 x 300 gets a bar of 260 x 40 at (100, 225) from its corner.
  drawProgress(p, x + pad, y + sh - int(75.f * scale), sw - 2 * pad, int(40.f * scale),
               float(Morrak::inst()->loadingProgress()) / 100.f);
}

void MainWindow::paintFocus(Vantor::Painter& p, const Focus& focus, const Vantor::Matrix4x4& viewProj) {
  Morrak& game  = *Morrak::inst();
  const Npc* pl = game.player();
  if (!focus || dialogs.isActive() || game.world() == nullptr || pl == nullptr) return;

  const Vantor::Vec3 at = focus.displayPosition();
  float x = at.x, y = at.y, z = at.z, ww = 1;
  viewProj.project(x, y, z, ww);
  // A point behind the camera would be projected mirrored into the view, so neither name nor bar
  // is drawn for it.
  if (ww <= 0) return;
  const int sx = screenCoord(x / ww, w());
  const int sy = screenCoord(y / ww, h());

  const VykFont& fnt          = Resources::font(Morrak::interfaceScale(this));
  const std::string_view name = focus.displayName();
  const Vantor::Size ts       = fnt.textSize(name);
  const int tx                = sx - ts.w / 2;
  // Keeps the name inside the window vertically when the object itself lies above or below it;
  // sideways it may run off the edge.
  const int ty                = std::min(h(), std::max(sy, ts.h));
  fnt.drawText(p, tx, ty, name);

  const Npc* npc = focus.npc;
  if (npc != nullptr && !npc->isDead())
    drawBar(p, barHp, w() / 2, 10, ratio(npc->attribute(ATR_HITPOINTS), npc->attribute(ATR_HITPOINTSMAX)),
            Vantor::AlignHCenter | Vantor::AlignTop);

  const int highlight  = Morrak::settingsGetI("GAME", "highlightMeleeFocus");
  const WeaponState ws = pl->weaponState();
  if (npc == nullptr || (highlight != 1 && highlight != 3) || !player.isPressed(KeyCodec::ActionGeneric) ||
      ws == WeaponState::NoWeapon || ws == WeaponState::Fist)
    return;

  // The frame starts as a point just above the name's left end and only grows from there, so it
  // takes in that point as well as the body.
  Vantor::Rect r(tx, ty - 20, 0, 0);
  int x0 = r.x, y0 = r.y, x1 = r.x, y1 = r.y;
  const Bounds& b     = npc->bounds();
  Vantor::Matrix4x4 m = viewProj;
  m.mul(npc->transform());
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks the lower or upper entry for one axis, which visits all eight corners: i
    // = 5 takes x and z from bbox[1] and y from bbox[0].
    float cx = b.bbox[i & 1].x, cy = b.bbox[(i >> 1) & 1].y, cz = b.bbox[(i >> 2) & 1].z;
    m.project(cx, cy, cz);
    const int px = screenCoord(cx, w());
    const int py = screenCoord(cy, h());
    x0           = std::min(x0, px);
    y0           = std::min(y0, py);
    x1           = std::max(x1, px);
    y1           = std::max(y1, py);
  }
  paintFocus(p, Vantor::Rect(x0, y0, x1 - x0, y1 - y0));
}

// Puts one quarter of the focus texture at each corner of r and leaves the middle open. A side
// shorter than half the texture is first widened evenly both ways, so the pieces do not stick out
// past r: with a texture 64 wide, a width of 20 becomes 32 and x moves left by 6.
void MainWindow::paintFocus(Vantor::Painter& p, Vantor::Rect r) {
  if (!isPresent(focusImg)) return;
  const int tw = focusImg->w(), th = focusImg->h();
  const int hw = tw / 2, hh = th / 2;
  if (r.w < hw) {
    r.x -= (hw - r.w) / 2;
    r.w = hw;
  }
  if (r.h < hh) {
    r.y -= (hh - r.h) / 2;
    r.h = hh;
  }
  p.setBrush(Vantor::Brush(*focusImg, Vantor::PaintDevice::Add, Vantor::ClampMode::Repeat));
  p.drawRect(r.x, r.y, hw, hh, 0, 0, hw, hh);
  p.drawRect(r.x + r.w - hw, r.y, hw, hh, hw, 0, tw, hh);
  p.drawRect(r.x, r.y + r.h - hh, hw, hh, 0, hh, hw, th);
  p.drawRect(r.x + r.w - hw, r.y + r.h - hh, hw, hh, hw, hh, tw, th);
}
