/*
 * Paints the conversation in three layers: the subtitle box at the top, the choice box at the
 * bottom, and the timed screen texts over both. The boxes grow and shrink with the countdowns that
 * tick() maintains, and their text appears only at full size. Painting reads the state and changes
 * none of it. drawMsg() stands apart from paintEvent(): its caller supplies the painter and the
 * vertical offset.
 */
#include "dialogmenu.h"

#include "inventorymenu.h"
#include "morrak.h"
#include "resources.h"
#include "utils/vykfont.h"
#include "world/objects/npc.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/ui/event.h>

#include <algorithm>

namespace {

// The source rectangle spans the whole texture, so the picture is scaled to the target instead of
// tiled.
void stretch(Vantor::Painter& p, const Vantor::Texture2d& t, int x, int y, int w, int h) {
  p.setBrush(Vantor::Brush(t, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  p.drawRect(x, y, w, h, 0.f, 0.f, float(t.w()), float(t.h()));
}

}  // namespace

void DialogMenu::paintEvent(Vantor::PaintEvent& e) {
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  paintSubtitles(p);
  paintChoice(p);
  paintPrintScreens(p);
}

void DialogMenu::paintSubtitles(Vantor::Painter& p) {
  const uint64_t t = current.time, m = current.msgTime;
  const uint64_t a = dlgAnimation ? ANIM_TIME : 0;
  if (t == 0 || tradeOpen() || !haveToShowSubtitles(curentIsPl)) return;

  const float s = Morrak::interfaceScale(this);
  const int W   = w();
  const int bw  = std::min(int(600.f * s), W);
  const int bh  = int(100.f * s);

  if (ambient != nullptr) {
    float k = 1.f;
    // The time runs down from m + 2a. With m = 1000 and a = 200 the box is empty at 1400, half
    // size at 1300, full from 1200 to 200, and half size again at 100. Without animation it stays
    // full size.
    if (a != 0 && t > m + a)
      k = 1.f - float(t - m - a) / float(a);
    else if (t < a)
      k = float(t) / float(ANIM_TIME);
    const int rw = int(float(bw) * k), rh = int(float(bh) * k);
    stretch(p, *ambient, (W - rw) / 2, 20 + (bh - rh) / 2, rw, rh);
  }
  if (a < t && t < a + m) drawTextMultiline(p, (W - bw) / 2, 20, bw, bh, current.txt, curentIsPl);
}

void DialogMenu::drawTextMultiline(Vantor::Painter& p, int x, int y, int w, int h, std::string_view txt,
                                   bool isPl) const {
  // The first pass has no painter and only measures; the second draws. Text 60 high in a box of
  // 100 moves down by 20, while text taller than the box starts at its top.
  const Vantor::Size sz = processTextMultiline(nullptr, 0, 0, w, h, txt, isPl);
  const int free        = h - sz.h;
  if (free >= 2) y += free / 2;
  processTextMultiline(&p, x, y, w, h, txt, isPl);
}

Vantor::Size DialogMenu::processTextMultiline(Vantor::Painter* p, int x, int y, int w, int h, std::string_view txt,
                                              bool isPl) const {
  const float s    = Morrak::interfaceScale(this);
  const VykFont& f = Resources::font(s);
  int nw = 0, nh = 0;
  // Only the other speaker gets a name line, which takes its height from the space left for the
  // body.
  if (!isPl && other != nullptr) {
    const std::string_view name = other->displayName();
    y += f.pixelSize();
    const Vantor::Size ns = f.textSize(w, name);
    nw                    = ns.w;
    nh                    = ns.h;
    if (p != nullptr) f.drawText(*p, x + (w - nw) / 2, y, name);
    h -= nh;
  }
  const VykFont& body = Resources::font(isPl ? Resources::Normal : Resources::Yellow, s);
  const int pad       = int(s * 10.f);
  const int ps        = body.pixelSize();
  if (p != nullptr) body.drawText(*p, x + pad, y + ps, w - 2 * pad, h, txt, Vantor::AlignHCenter, 0);
  const Vantor::Size ts = body.textSize(w, txt);
  return Vantor::Size(std::max(nw, ts.w), nh + ps + ts.h);
}

void DialogMenu::paintChoice(Vantor::Painter& p) {
  if (choice.empty()) return;
  const float s  = Morrak::interfaceScale(this);
  const int W    = w();
  const int H    = h();
  const int padd = int(20.f * s);
  const int boxW = std::min(int(600.f * s), W);
  const int txtW = boxW - padd;

  const VykFont& dlgFont = Resources::dialogFont(s);
  // Two 18-pixel titles with a padding of 20 make a box 76 high, so in a window of 600 y0 is 524.
  int boxH               = 2 * padd;
  for (const GameScript::DlgChoice& c : choice) boxH += dlgFont.textSize(txtW, c.title).h;
  const int y0 = H - boxH;

  const bool menu = isChoiceMenuActive();
  if (tex != nullptr) {
    // An inactive menu is still drawn while its animation runs down; after that nothing is left to
    // show.
    if (choiceAnimTime == 0 && !menu) return;
    const float k = dlgAnimation ? float(choiceAnimTime) / float(ANIM_TIME) : 1.f;
    const int aw = int(float(boxW) * k), ah = int(float(boxH) * k);
    stretch(p, *tex, (W - aw) / 2, y0 - padd + (boxH - ah) / 2, aw, ah);
  }
  if (!menu || (dlgAnimation && choiceAnimTime < ANIM_TIME)) return;

  const VykFont& hi = Resources::font(Resources::Hi, s);
  const int x       = (W - boxW) / 2 + padd;
  int y             = y0 + padd;
  for (size_t i = 0; i < choice.size(); ++i) {
    const VykFont& f = i == dlgSel ? hi : dlgFont;
    f.drawText(p, x, y, txtW, 0, choice[i].title, Vantor::AlignLeft, 0);
    // Advances by the normal font even for the highlighted row, so rows match the measured box and
    // do not shift with the selection.
    y += dlgFont.textSize(txtW, choice[i].title).h;
  }
}

void DialogMenu::paintPrintScreens(Vantor::Painter& p) {
  const float s = Morrak::interfaceScale(this);
  const int W = w(), H = h();
  for (const PScreen& ps : pscreen) {
    if (ps.font == nullptr) continue;
    // A copy, because setScale() would otherwise change the font the slot points to.
    VykFont f = *ps.font;
    f.setScale(s);
    const Vantor::Size sz = f.textSize(ps.txt);
    // Script positions are percentages of the window, and any negative value centres. With a
    // height of 600 and text 20 high, y = 0 gives 20 and y = 100 gives 600.
    const int64_t x       = ps.x < 0 ? (W - sz.w) / 2 : int64_t(ps.x) * W / 100;
    const int64_t y       = ps.y < 0 ? (H - sz.h) / 2 : int64_t(H - sz.h) * ps.y / 100 + sz.h;
    // Positions from scripts: far outside the window draws nothing rather than overflowing.
    if (x < -W || x > 2 * int64_t(W) || y < -H || y > 2 * int64_t(H)) continue;
    f.drawText(p, int(x), int(y), ps.txt);
  }
}

void DialogMenu::drawMsg(Vantor::Painter& p, int offsetY) {
  const int W = w();
  for (size_t k = 0; k < MAX_PRINT; ++k) {
    const PScreen& m = printMsg[k];
    if (m.font == nullptr) continue;
    const Vantor::Size sz = m.font->textSize(m.txt);
    // Slot 0 holds the oldest message and stands on top. With text 20 high the three slots are
    // drawn at offsets 20, 60 and 100.
    m.font->drawText(p, (W - sz.w) / 2, offsetY + int(2 * k + 1) * sz.h, m.txt);
  }
}
