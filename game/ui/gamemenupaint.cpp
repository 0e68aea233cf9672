/*
 * Places the menu in the root widget and paints its background, items, information line and
 * version text. Script measures in 1/8192 units become pixels through menuRect and itemRect,
 * limited to the int range. The timer calls onTick, which sets the geometry again and repaints, so
 * a new root size or interface scale takes effect without further events. paintEvent hands each
 * slot to drawItem, which draws picture, text and then what the item's type needs, and also
 * corrects the scroll position stored in multiline items.
 */
#include "gamemenu.h"

#include "menuroot.h"
#include "morrak.h"
#include "resources.h"
#include "utils/vykfont.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>
#include <Vantor/graphics/texture2d.h>

#include <skarda/addon/menu.h>
#include <skarda/addon/menu_item.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr std::string_view kVersion = "Brisveldan v1.0.3756";

// Script positions and sizes are any 32-bit value: the product is taken in 64 bits and the result
// brought into the int range before it is truncated.
int scaled(int64_t pos, int64_t extent) {
  // For example, position 4096 across an extent of 800 pixels is 400.
  const double v = double(pos * extent) / 8192.0;
  if (!(v > double(INT_MIN))) return INT_MIN;
  if (!(v < double(INT_MAX))) return INT_MAX;
  return int(v);
}

int clampToInt(double v) {
  // The negated comparison also catches NaN, which becomes INT_MIN instead of reaching the
  // conversion.
  if (!(v > double(INT_MIN))) return INT_MIN;
  if (!(v < double(INT_MAX))) return INT_MAX;
  return int(v);
}

void drawTexture(Vantor::Painter& p, const Vantor::Texture2d& t, int x, int y, int w, int h) {
  p.setBrush(Vantor::Brush(t, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
  p.drawRect(x, y, w, h, 0.f, 0.f, float(t.w()), float(t.h()));
}

}  // namespace

Vantor::Rect GameMenu::itemRect(const skarda::IMenuItem& it, int w, int h) {
  // A size of -1 asks for a default: the full menu width, or 750 units of height, which is 54
  // pixels in a menu 600 high.
  const int64_t dx = it.dim_x == -1 ? 8192 : it.dim_x;
  const int64_t dy = it.dim_y == -1 ? 750 : it.dim_y;
  return Vantor::Rect(scaled(it.pos_x, w), scaled(it.pos_y, h), scaled(dx, w), scaled(dy, h));
}

Vantor::Rect GameMenu::menuRect(const skarda::IMenu& m, int rw, int rh, float s) {
  // With the flag set, the size is measured against 640 x 480 times s instead of the root. A dim_x
  // of 8192 at s = 1.5 is then 960 pixels, and a centred menu in a root 1920 wide starts at x =
  // 480.
  const int refW = (m.flags & skarda::MenuFlag::DONT_SCALE_DIMENSION) ? int(640.f * s) : rw;
  const int refH = (m.flags & skarda::MenuFlag::DONT_SCALE_DIMENSION) ? int(480.f * s) : rh;
  const int w    = scaled(m.dim_x, refW);
  const int h    = scaled(m.dim_y, refH);
  if (m.flags & skarda::MenuFlag::ALIGN_CENTER)
    return Vantor::Rect(int((int64_t(rw) - w) / 2), int((int64_t(rh) - h) / 2), w, h);
  const int x = clampToInt(double(m.pos_x) / 8192.0 * double(640.f * s));
  const int y = clampToInt(double(m.pos_y) / 8192.0 * double(480.f * s));
  return Vantor::Rect(x, y, w, h);
}

void GameMenu::onTick() {
  const Vantor::Rect r = menuRect(*menu, owner.w(), owner.h(), Morrak::interfaceScale(this));
  setGeometry(r);
  update();
}

void GameMenu::resizeEvent(Vantor::SizeEvent&) {
  const Vantor::Rect r = menuRect(*menu, owner.w(), owner.h(), Morrak::interfaceScale(this));
  // A size set from elsewhere is put back to the script's rectangle. The comparison keeps a menu
  // already in place from setting its geometry again in answer to its own resize.
  if (!(r == Vantor::Rect(x(), y(), w(), h()))) setGeometry(r);
}

// The view returned for a text item points into out, so it lasts only until that buffer changes,
// and drawItem uses the same buffer for each item. Inputs get nothing here, as drawItem builds
// their text itself.
std::string_view GameMenu::getText(const Item& it, std::vector<char>& out) const {
  out.clear();
  if (it.handle == nullptr) return {};
  switch (it.handle->type) {
    case skarda::MenuItemType::TEXT:
      out.assign(it.handle->text[0].begin(), it.handle->text[0].end());
      return std::string_view(out.data(), out.size());
    case skarda::MenuItemType::CHOICEBOX:
      return strEnum(it.handle->text[0], it.value, out);
    default:
      return {};
  }
}

const VykFont& GameMenu::getTextFont(const Item& it) const {
  const float s = Morrak::interfaceScale(this);
  const std::string_view name = it.handle != nullptr ? std::string_view(it.handle->fontname) : "";
  if (!isEnabled(it)) return Resources::font(name, Resources::Disabled, s);
  if (curItem < kItems && &hItems[curItem] == &it) return Resources::font(name, Resources::Hi, s);
  return Resources::font(name, Resources::Normal, s);
}

void GameMenu::paintEvent(Vantor::PaintEvent& e) {
  const float s = Morrak::interfaceScale(this);
  Vantor::Painter p(e, Vantor::Painter::Preserve);
  // Coordinates start at the menu's corner, so this clip area is the whole root and items may
  // reach outside the menu.
  p.setScissor(-x(), -y(), owner.w(), owner.h());

  if (back != nullptr) drawTexture(p, *back, 0, 0, w(), h());
  for (Item& it : hItems) drawItem(p, it);

  if ((menu->flags & skarda::MenuFlag::SHOW_INFO) && curItem < kItems) {
    const Item& sel = hItems[curItem];
    if (sel.handle != nullptr && !sel.handle->text[0].empty()) {
      const VykFont& f          = Resources::font(s);
      const std::string& info   = sel.handle->text[1];
      const Vantor::Size ts     = f.textSize(info);
      f.drawText(p, (w() - ts.w) / 2, h() - int(7.f * s), info);
    }
  }
  if (owner.hasVersionLine()) {
    const VykFont& f      = Resources::font(s);
    const Vantor::Size ts = f.textSize(kVersion);
    f.drawText(p, w() - ts.w - int(25.f * s), h() - int(25.f * s), kVersion);
  }
}

void GameMenu::drawItem(Vantor::Painter& p, Item& it) {
  if (!it.visible || it.name.empty() || it.handle == nullptr || isHidden(it)) return;
  const std::string_view text = getText(it, textBuf);
  const Vantor::Rect r        = itemRect(*it.handle, w(), h());
  const int x = r.x, y = r.y, iw = r.w, ih = r.h;

  if (it.img != nullptr && !it.img->isEmpty())
    drawTexture(p, *it.img, x, y, iw, ih);

  const VykFont& fnt = getTextFont(it);
  const Vantor::AlignFlag align = (it.handle->flags & skarda::MenuItemFlag::CENTERED)
                                      ? Vantor::AlignFlag(Vantor::AlignHCenter | Vantor::AlignVCenter)
                                      : Vantor::NoAlign;
  const int px = fnt.pixelSize();
  if (it.handle->flags & skarda::MenuItemFlag::MULTILINE) {
    // The margin is used only if a line still fits between both sides. With iw 400, ih 300 and px
    // 20 it is 100, which leaves 5 visible lines; for a text of 8 lines, scroll then goes up to 3.
    const int margin   = int64_t(px) + 200 < std::min(iw, ih) ? 100 : 0;
    const int tw       = iw - 2 * margin;
    const int bh       = ih - 2 * margin;
    const int lines    = fnt.lineCount(tw, text);
    const int visLines = px > 0 ? bh / px : 0;
    it.scroll          = std::clamp(it.scroll, 0, std::max(0, lines - visLines));
    if (down != nullptr && int64_t(visLines) + it.scroll < lines)
      drawTexture(p, *down, x + (iw - int(down->w())) / 2, y + ih - margin, int(down->w()), int(down->h()));
    if (up != nullptr && it.scroll > 0)
      drawTexture(p, *up, x + (iw - int(up->w())) / 2, y + margin - int(up->h()), int(up->w()), int(up->h()));
    fnt.drawText(p, x + margin, y + px + margin, tw, bh, text, align, it.scroll);
  } else {
    fnt.drawText(p, x, y + px, iw, std::max(ih, px), text, align, it.scroll);
  }

  switch (it.handle->type) {
    case skarda::MenuItemType::SLIDER:
      if (slider != nullptr) drawSlider(p, it, x, y, iw, ih);
      break;
    case skarda::MenuItemType::LISTBOX:
      if (const QuestLog* log = questLog()) {
        // The frame is measured against the menu, not the item, and taken off on both sides.
        const int mx = scaled(it.handle->frame_sizex, w());
        const int my = scaled(it.handle->frame_sizey, h());
        drawQuestList(p, it, x + mx, y + my, iw - 2 * mx, ih - 2 * my, *log, toStatus(it.handle->user_string[0]));
      }
      break;
    case skarda::MenuItemType::INPUT: {
      std::string input;
      if (it.handle->on_chg_set_option_section == "KEYS") {
        if (ctrlInput == &it)
          input = "_";
        else if (isSafeSettingName(it.handle->on_chg_set_option))
          input = std::string(KeyCodec::keysStr(Morrak::settingsGetS("KEYS", it.handle->on_chg_set_option)).view());
      } else {
        input = it.handle->text[0];
        // An unused save slot shows dashes until its name is being typed. The item being edited
        // gets an underscore after its text, so "abc" is drawn as "abc_".
        if (input.empty() && ctrlInput != &it && saveSlotId(it.name) != kNoSlot) input = "---";
        if (ctrlInput == &it) input += '_';
      }
      fnt.drawText(p, x, y + px, iw, std::max(ih, px), input, align, 0);
      break;
    }
    default:
      break;
  }
}

void GameMenu::drawSlider(Vantor::Painter& p, const Item& it, int x, int y, int w, int h) {
  const std::string& sec = it.handle->on_chg_set_option_section;
  const std::string& key = it.handle->on_chg_set_option;
  if (sec.empty() || key.empty() || slider->h() == 0) return;
  // The knob is half as high as the item and keeps its proportions: h 40 and a 24 x 16 texture
  // give k = 1.25 and a knob of 30 x 20. With w 230 and v 0.5 it sits 100 pixels in; at v 1 it
  // ends flush with the right edge.
  const float k  = float(h / 2) / float(slider->h());
  const int kw   = int(float(slider->w()) * k);
  const int kh   = int(float(slider->h()) * k);
  const float v  = std::clamp(settingF(sec, key), 0.f, 1.f);
  drawTexture(p, *slider, x + int(float(w - kw) * v), y + (h - kh) / 2, kw, kh);
}
