/*
 * Shows a document or map as a centred row of textured pages with their text and, if asked, the
 * player's marker. show() stores the document and sets the active flag; paintEvent draws from that
 * state until close() clears the flag and ends the player's interaction. Painting goes over the
 * pages twice: the first pass measures them for a common width scale and origin, the second draws
 * them left to right. Both must skip the same pages, or the row would end up off centre.
 */
#include "documentmenu.h"

#include "morrak.h"
#include "resources.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/ui/event.h>

#include <skarda/font.h>

#include <algorithm>
#include <cmath>

namespace {

// Page sizes and marker offsets come from textures and world data; any that would not convert to
// an int pixel leave the page or the marker out.
bool toPixel(double v, int& out) {
  // NaN must be caught first, since both range comparisons are false for it. On failure out keeps
  // its old value.
  if (!std::isfinite(v) || v < -1073741824.0 || v > 1073741824.0) return false;
  out = int(v);
  return true;
}

const VykFont& pageFont(const std::string& name, float s) {
  const VykFont& f = Resources::font(name, Resources::Normal, s);
  // The empty font of a missing file draws nothing; the default font at least shows the text.
  if (f.texture() == nullptr || f.glyphs().glyphs.empty()) return Resources::font(s);
  return f;
}

}  // namespace

DocumentMenu::DocumentMenu(const KeyCodec& keys) : keycodec(keys) {
  setFocusPolicy(Vantor::NoFocus);
  cursor = Resources::loadTexture("U.TGA", false);
}

void DocumentMenu::show(const Show& doc) {
  document = doc;
  active   = true;
  update();
}

// The early return keeps a second call from clearing an interaction the player has started since.
// The document is kept, so shown() still returns it.
void DocumentMenu::close() {
  if (!active) return;
  active = false;
  if (Morrak* m = Morrak::inst())
    if (Npc* pl = m->player()) pl->setInteraction(nullptr, false);
}

void DocumentMenu::keyDownEvent(Vantor::KeyEvent& e) {
  if (active && (e.key == Vantor::KeyEvent::K_ESCAPE || keycodec.tr(e) == KeyCodec::Inventory)) {
    close();
    return;
  }
  e.ignore();
}

void DocumentMenu::keyUpEvent(Vantor::KeyEvent&) {}

std::optional<Vantor::Point> DocumentMenu::markerPlace(const Vantor::Rect& wbounds, float x, float z, int px,
                                                       int py, int pw, int ph) {
  if (wbounds.w == 0 || wbounds.h == 0) return std::nullopt;
  // The rectangle's y and h hold world z. With x = -1000, w = 2000 and a player at 500, fx is
  // 0.75, which on a 400 pixel page at px 100 gives 400. A player outside the rectangle gets a
  // point off the page.
  const double fx = (double(x) - wbounds.x) / wbounds.w;
  const double fz = (double(z) - wbounds.y) / wbounds.h;
  int dx = 0, dz = 0;
  if (!toPixel(double(float(float(pw) * float(fx))), dx) ||
      !toPixel(double(float(float(ph) * float(fz))), dz))
    return std::nullopt;
  return Vantor::Point(px + dx, py + dz);
}

void DocumentMenu::paintEvent(Vantor::PaintEvent& e) {
  if (!active) return;
  const float s = Morrak::interfaceScale(this);

  const auto background = [&](const Page& pg) {
    return Resources::loadTexture((pg.flg & F_Backgr) != 0 ? pg.img : document.img, false);
  };
  double mw = 0, mh = 0;
  for (const Page& pg : document.pages) {
    if (const Vantor::Texture2d* t = background(pg)) {
      mw += double(float(t->w()) * s);
      mh = std::max(mh, double(float(t->h()) * s));
    }
  }
  // Only widths shrink. At s = 1 with side margins of 50 each, fit is 900, so two 900 pixel pages
  // give c = 0.5 and are drawn 450 wide at full height. The cap at 1 keeps narrow rows from being
  // stretched, and the inner test avoids dividing by zero when no texture loaded.
  const double fit = double((float(document.margins.left + document.margins.right) + 800.f) * s);
  const float c    = float(std::min(1.0, fit / (mw < 1 ? 1.0 : mw)));

  int totalW = 0, pageH = 0;
  if (!toPixel(mw * c, totalW) || !toPixel(mh, pageH)) return;
  int x        = (w() - totalW) / 2;
  const int y0 = (h() - pageH) / 2;

  Npc* pl = nullptr;
  if (document.showPlayer && cursor != nullptr)
    if (Morrak* m = Morrak::inst()) pl = m->player();

  Vantor::Painter p(e, Vantor::Painter::Preserve);
  for (const Page& pg : document.pages) {
    const Vantor::Texture2d* t = background(pg);
    if (t == nullptr) continue;
    const VykFont& fnt       = pageFont((pg.flg & F_Font) != 0 ? pg.font : document.font, s);
    const Vantor::Margin& mg = (pg.flg & F_Margin) != 0 ? pg.margins : document.margins;

    int pw = 0, ph = 0;
    if (!toPixel(double(float(t->w()) * (s * c)), pw) || !toPixel(double(float(t->h()) * s), ph)) continue;
    p.setBrush(Vantor::Brush(*t, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
    p.drawRect(x, y0, pw, ph, 0.f, 0.f, float(t->w()), float(t->h()));

    const int ml = int(float(mg.left) * s), mr = int(float(mg.right) * s);
    const int mt = int(float(mg.top) * s), mb = int(float(mg.bottom) * s);
    fnt.drawText(p, x + ml, y0 + mt + fnt.pixelSize(), pw - ml - mr, ph - mt - mb, pg.text, Vantor::AlignLeft,
                 0);

    if (pl != nullptr) {
      const Vantor::Vec3& pos = pl->position();
      if (const auto at = markerPlace(document.wbounds, pos.x, pos.z, x, y0, pw, ph)) {
        const int cw = cursor->w(), ch = cursor->h();
        p.pushState();
        // Moving before turning puts the origin on the marker, so the picture rotates about its
        // own middle; popState undoes both for the next page.
        p.translate(at->x, at->y);
        p.rotate(-pl->rotation() - 90.f);
        p.setBrush(Vantor::Brush(*cursor, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
        p.drawRect(-cw / 2, -ch / 2, cw, ch, 0.f, 0.f, float(cw), float(ch));
        p.popState();
      }
    }
    x += pw;
  }
}
