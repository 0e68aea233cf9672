/*
 * Draws the inventory window in two passes over one layout. The back pass, started by paintEvent,
 * draws headers, slots, selection marks and the info panel and queues the item previews. The front
 * pass, started by paintNumOverlay, writes only stack counts and slot numbers. Both run through
 * drawAll, drawItems and drawSlot, so a change of position there applies to pictures and numbers
 * alike. The number of rows follows from the height the info panel leaves free, and scrolling
 * relies on the same number.
 */
#include "inventorymenu.h"

#include "game/gamescript.h"
#include "morrak.h"
#include "resources.h"
#include "utils/vykfont.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>
#include <Vantor/ui/event.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// The slot number of the second row of a split stack.
constexpr uint32_t kSecondRow = 0xFFFFFFFFu;

// The source rectangle covers the whole texture, so the image is scaled to the target instead of
// tiled. A null texture draws nothing, which spares the callers the check.
void stretch(Vantor::Painter& p, const Vantor::Texture2d* t, int x, int y, int w, int h) {
  if (t == nullptr) return;
  p.setBrush(Vantor::Brush(*t, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  p.drawRect(x, y, w, h, 0.f, 0.f, float(t->w()), float(t->h()));
}

struct Panel {
  int pw, ph, px, py;
};

// Shared by rowsCount and drawInfo, so that the grid ends where the panel begins. A window of 1920
// by 1080 at scale 1 with a 20 pixel font gives a panel 720 wide and 170 high at 600, 890.
Panel panelOf(int W, int H, float s) {
  const int line = Resources::font(s).pixelSize();
  Panel p;
  p.pw = std::min(W, int(720.f * s));
  p.ph = int(10.f * s) + 8 * line;
  p.px = (W - p.pw) / 2;
  p.py = H - p.ph - 20;
  return p;
}

}  // namespace

int InventoryMenu::cellSize() const {
  return int(float(Morrak::options().inventoryCellSize) * Morrak::interfaceScale(this));
}

size_t InventoryMenu::rowsCount() const {
  const int cell = cellSize();
  // Keeps a zero cell size out of the division below.
  if (cell <= 0) return 0;
  const Panel pn = panelOf(w(), h(), Morrak::interfaceScale(this));
  // 134 is the top of the grid in drawAll, and 20 is the panel's gap to the bottom edge. Height
  // 1080, a panel of 170 and cells of 70 leave 756 / 70 = 10 rows.
  const int rows = (h() - 134 - pn.ph - 20) / cell;
  // A low window makes the quotient zero or negative, which must not be converted to size_t.
  return rows < 1 ? 0 : size_t(rows);
}

void InventoryMenu::paintEvent(Vantor::PaintEvent& e) {
  if (player == nullptr || state == State::Closed) return;
  // Every paint queues the previews of what it shows anew.
  dropPreviews();
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  // While a lock is being picked the old previews are still dropped, but nothing new is drawn.
  if (state != State::LockPicking) drawAll(p, DrawPass::Back);
}

void InventoryMenu::paintNumOverlay(Vantor::PaintEvent& e) {
  if (player == nullptr || state == State::Closed || state == State::LockPicking) return;
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  drawAll(p, DrawPass::Front);
}

void InventoryMenu::drawAll(Vantor::Painter& p, DrawPass pass) {
  const int W    = w();
  const int cell = cellSize();
  // The chest's or trader's page goes on the left and keeps its selection in pageLocal[0]; the
  // player's page on the right uses pageLocal[1].
  if ((chest != nullptr || trader != nullptr) && pageOth != nullptr) {
    if (pass == DrawPass::Back) drawHeader(p, chest != nullptr ? chest->displayName() : trader->displayName(), 43, 70);
    drawItems(p, pass, *pageOth, pageLocal[0], 43, 134);
  }
  if (state != State::Ransack) {
    if (pass == DrawPass::Back) drawGold(p, W - 43 - 2 * cell, 70);
    // Aligns the grid to the right margin: width 1920 with 5 columns of 70 starts at 1527. The
    // 64-bit sum and the lower bound keep a huge column count from overflowing int.
    const int64_t x0 = std::max<int64_t>(int64_t(W) - 43 - int64_t(columsCount) * cell, INT32_MIN / 2);
    if (pagePl != nullptr) drawItems(p, pass, *pagePl, pageLocal[1], int(x0), 134);
  }
  if (pass == DrawPass::Back) drawInfo(p);
}

void InventoryMenu::drawHeader(Vantor::Painter& p, std::string_view title, int x, int y) {
  const float s    = Morrak::interfaceScale(this);
  const VykFont& f = Resources::font(s);
  const int cell   = cellSize();
  const Vantor::Size ts = f.textSize(title);
  // At least two cells wide, the width drawAll assumes when it places the gold box at the right
  // margin.
  const int bw          = std::max(ts.w + 2 * int(8.f * s), 2 * cell);
  const int bh          = int(34.f * s);
  stretch(p, tex, x, y, bw, bh);
  stretch(p, slot, x, y, bw, bh);
  f.drawText(p, x + (bw - ts.w) / 2, y + bh / 2 + ts.h / 2, title);
}

void InventoryMenu::drawGold(Vantor::Painter& p, int x, int y) {
  if (slot == nullptr || player == nullptr) return;
  std::string_view currency;
  // If a link in this chain is null or the script gives an empty name, the fallback below is used.
  if (Morrak* m = Morrak::inst())
    if (World* wld = m->world())
      if (GameScript* gs = wld->script()) currency = gs->currencyName();
  if (currency.empty()) currency = "Gold";
  // A gold class of -1 means there is none, so the amount is shown as 0 without a lookup.
  const size_t gold = goldClass() == size_t(-1) ? 0 : player->invent.itemCount(goldClass());
  // The joined string is a temporary that lives until drawHeader returns, long enough for its
  // string_view parameter.
  drawHeader(p, std::string(currency) + " : " + std::to_string(gold), x, y);
}

void InventoryMenu::drawItems(Vantor::Painter& p, DrawPass pass, const Page& pg, const PageLocal& sel, int x0,
                              int y0) {
  const size_t rows = rowsCount();
  if (state == State::LockPicking || rows < 1) return;
  const int cell = cellSize();
  const int W    = w();
  if (pass == DrawPass::Back) {
    // Twice the window width is enough to cover what can be seen, and the cap makes the cast to
    // int fit.
    const int64_t gw = std::min<int64_t>(int64_t(columsCount) * cell, int64_t(W) * 2);
    stretch(p, tex, x0, y0, int(gw), int(rows) * cell);
  }
  const std::vector<Entry> list = entries(pg);
  // Scroll counts whole rows, so scroll 2 with 5 columns starts at entry 10.
  const size_t first            = sel.scroll * columsCount;
  // A huge column setting puts most cells beyond the window's edges: the walk starts at the
  // first cell that can be seen and stops at the first one past the right edge.
  const int64_t skip = x0 < -int64_t(cell) ? (-int64_t(x0)) / cell - 1 : 0;
  for (size_t r = 0; r < rows; ++r) {
    // With x0 at -1000 and cells of 70, skip is 14 - 1 = 13: column 13 ends at -20, just outside,
    // and column 14 is the first in view.
    for (size_t c = size_t(skip); c < columsCount; ++c) {
      const int64_t x = int64_t(x0) + int64_t(c) * cell;
      if (x >= W) break;
      const int y        = y0 + int(r) * cell;
      const size_t index = first + r * columsCount + c;
      if (pass == DrawPass::Back) stretch(p, slot, int(x), y, cell, cell);
      // Cells past the end of the list stay empty slots.
      if (index < list.size()) drawSlot(p, pass, pg, list[index], index, sel.sel, int(x), y);
    }
  }
}

void InventoryMenu::drawSlot(Vantor::Painter& p, DrawPass pass, const Page& pg, const Entry& e, size_t index,
                             size_t sel, int x, int y) {
  if (slot == nullptr) return;
  const int cell = cellSize();
  if (pass == DrawPass::Back) {
    // Pages are compared by address, so pg must be the page itself and not a copy. Only the active
    // page gets the selection mark.
    if (index == sel && &pg == &activePage()) stretch(p, selT, x, y, cell, cell);
    if (e.equipped) stretch(p, selU, x, y, cell, cell);
    // The selected entry of either page stands out a little larger.
    if (index == sel)
      queuePreview(x - 5, y - 5, cell + 10, cell + 10, *e.item);
    else
      queuePreview(x, y, cell, cell, *e.item);
    return;
  }
  const VykFont& f = Resources::font(Morrak::interfaceScale(this));
  // A single item shows no count.
  if (e.count > 1) {
    const std::string num = std::to_string(e.count);
    const Vantor::Size ts = f.textSize(num);
    f.drawText(p, x + cell - 10 - ts.w, y + cell - 10, num);
  }
  // No number for an item in no quick slot, nor for the unworn rest of a split stack.
  if (e.slot != Item::NSLOT && e.slot != kSecondRow) {
    const VykFont& red    = Resources::font(Resources::Red, Morrak::interfaceScale(this));
    const std::string num = std::to_string(e.slot);
    const Vantor::Size ts = red.textSize(num);
    red.drawText(p, x + 10, y + cell / 2 + ts.h / 2, num);
  }
}

void InventoryMenu::drawInfo(Vantor::Painter& p) {
  const std::vector<Entry> list = entries(activePage());
  // Without a second side the selection comes from pageLocal[1], the one the player's page is
  // drawn with.
  const size_t sel = pageOth != nullptr && page == 0 ? pageLocal[0].sel : pageLocal[1].sel;
  // With nothing selected the whole panel is left out.
  if (sel >= list.size()) return;
  const float s  = Morrak::interfaceScale(this);
  const Panel pn = panelOf(w(), h(), s);
  stretch(p, tex, pn.px, pn.py, pn.pw, pn.ph);

  const Item& it   = *list[sel].item;
  const VykFont& f = Resources::font(s);
  const int line   = f.pixelSize();
  const std::string_view desc = it.description();
  f.drawText(p, pn.px + (pn.pw - f.textSize(desc).w) / 2, pn.py + line, desc);
  // While trading, the player's own items show what the trader pays in the last row.
  const bool selling = state == State::Trade && activePage().is(&player->invent);
  for (size_t i = 0; i < Item::MAX_UI_ROWS; ++i) {
    const std::string_view label = it.uiText(i);
    if (label.empty()) continue;
    const int y = pn.py + line * int(i + 2);
    f.drawText(p, pn.px + 20, y, label);
    const int32_t value = selling && i + 1 == Item::MAX_UI_ROWS ? it.sellCost() : it.uiValue(i);
    // A value of 0 leaves the label standing alone.
    if (value == 0) continue;
    const std::string num = std::to_string(value);
    f.drawText(p, pn.px + pn.pw - 20 - f.textSize(num).w, y, num);
  }
  // A square as high as the panel, half its height in from the right edge: the panel of 720 by 170
  // at x 600 puts it at 1065 to 1235.
  queuePreview(pn.px + pn.pw - pn.ph - pn.ph / 2, pn.py, pn.ph, pn.ph, it);
}
