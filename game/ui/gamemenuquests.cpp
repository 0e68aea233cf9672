/*
 * Filters the quest log by menu category, opens a list dialog for a category and a text dialog for
 * one quest, and paints the list with its scroll arrows. A row number is a position among the
 * matching quests, counted from the end of the log backwards. showQuest and drawQuestList must
 * count alike, or the text opened would belong to another row than the highlighted one. Both
 * dialogs borrow curItem while they run and put the old index back afterwards.
 */
#include "gamemenu.h"

#include "game/gamesession.h"
#include "listcontentdialog.h"
#include "listviewdialog.h"
#include "menuroot.h"
#include "morrak.h"
#include "resources.h"
#include "utils/vykfont.h"

#include <Vantor/2d/brush.h>
#include <Vantor/2d/painter.h>

#include <skarda/addon/menu_item.h>

#include <algorithm>

bool GameMenu::isCompatible(const QuestLog::Quest& q, QuestStat st) {
  // Notes match whatever their status is. A mission is sorted by status alone, and one whose
  // status fits none of the three cases appears in no list.
  if (st == Log) return q.section == QuestLog::Section::Note;
  if (q.section != QuestLog::Section::Mission) return false;
  switch (st) {
    case Current:
      return q.status == QuestLog::Status::Running;
    case Failed:
      return q.status == QuestLog::Status::Failed;
    case Old:
      return q.status == QuestLog::Status::Success;
    default:
      return false;
  }
}

size_t GameMenu::numQuests(const QuestLog* log, QuestStat st) {
  if (log == nullptr) return 0;
  size_t n = 0;
  for (size_t i = 0; i < log->questCount(); ++i)
    if (isCompatible(log->quest(i), st)) ++n;
  return n;
}

const QuestLog* GameMenu::questLog() const {
  const Morrak* m = Morrak::inst();
  return m != nullptr ? m->questLog() : nullptr;
}

GameMenu::Item* GameMenu::selectedContentItem(Item* list) {
  if (list == nullptr) return nullptr;
  // The subtraction gives an index only if list is an element of hItems.
  const size_t at = size_t(list - hItems.data());
  // The search starts behind the list and wraps around, so the nearest following text item wins;
  // the last step, i == kItems, comes back to the list itself.
  for (size_t i = 1; i <= kItems; ++i) {
    Item& n = hItems[(at + i) % kItems];
    if (isEnabled(n) && n.handle->type == skarda::MenuItemType::TEXT) return &n;
  }
  return nullptr;
}

void GameMenu::openListDialog(Item& list) {
  ListViewDialog dlg(*this, list);
  if (numQuests(questLog(), dlg.status) == 0) return;
  const uint32_t prev = curItem;
  // drawQuestList highlights a row only while curItem points at the list being drawn.
  curItem             = uint32_t(&list - hItems.data());
  runDialog(dlg);
  curItem = prev;
}

void GameMenu::showQuest(Item& list, QuestStat st) {
  Item* viewer        = selectedContentItem(&list);
  const QuestLog* log = questLog();
  if (log == nullptr || viewer == nullptr) return;
  const QuestLog::Quest* shown = nullptr;
  int32_t row                  = 0;
  // The test runs before the decrement, so an empty log skips the body and the unsigned index
  // cannot wrap inside it.
  for (size_t i = log->questCount(); i-- > 0;) {
    const QuestLog::Quest& q = log->quest(i);
    if (!isCompatible(q, st)) continue;
    // With matches at log indices 1, 3 and 4, row 0 is index 4 and a value of 1 opens index 3.
    if (row == list.value) {
      shown = &q;
      break;
    }
    ++row;
  }
  if (shown == nullptr) return;

  const bool wasVisible = viewer->visible;
  const uint32_t prev   = curItem;
  std::string text;
  for (size_t i = 0; i < shown->entry.size(); ++i) {
    if (i > 0) text += "\n---\n";
    text += shown->entry[i];
  }
  viewer->visible        = true;
  viewer->scroll         = 0;
  viewer->handle->text[0] = std::move(text);
  curItem                = uint32_t(viewer - hItems.data());

  ListContentDialog dlg(*viewer);
  runDialog(dlg);
  viewer->visible = wasVisible;
  curItem         = prev;
}

void GameMenu::drawQuestList(Vantor::Painter& p, Item& it, int x, int y, int w, int h, const QuestLog& log,
                             QuestStat st) {
  const float s           = Morrak::interfaceScale(this);
  const int64_t total     = int64_t(numQuests(&log, st));
  // Kept because it.scroll may change below, while the up arrow must fit the rows painted now.
  const int32_t s0        = it.scroll;
  const bool listSelected = curItem < kItems && &hItems[curItem] == &it;
  const std::string_view fontName = it.handle->fontname;

  int64_t r     = 0;
  // Stays at total if all rows from the scroll position on fit; otherwise it becomes the first row
  // that did not.
  int64_t first = total;
  int rowTop    = y;
  for (size_t i = log.questCount(); i-- > 0;) {
    const QuestLog::Quest& q = log.quest(i);
    if (!isCompatible(q, st)) continue;
    const int64_t row = r++;
    if (row < it.scroll) continue;
    const bool hi      = listSelected && row == it.value;
    const VykFont& fnt = Resources::font(fontName, hi ? Resources::Hi : Resources::Normal, s);
    const int rowH     = fnt.textSize(w, q.name).h;
    if (int64_t(rowTop) + rowH > int64_t(y) + h) {
      first = row;
      break;
    }
    fnt.drawText(p, x, rowTop + fnt.pixelSize(), w, rowH, q.name, Vantor::AlignLeft, 0);
    rowTop += rowH;
  }

  if (it.value < s0) {
    it.scroll = std::max(it.scroll - 1, 0);
    update();
  }
  // Scrolling moves one row per paint and asks for another paint until the selection is visible.
  // With five equal rows fitting and value 7, scroll goes 0, 1, 2, 3, and then first is 8.
  if (first <= it.value) {
    it.scroll = int32_t(std::min<int64_t>(int64_t(it.scroll) + 1, total));
    update();
  }
  if (first < total && down != nullptr) {
    p.setBrush(Vantor::Brush(*down, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
    p.drawRect(x + w - down->w(), y + h - down->h(), down->w(), down->h(), 0.f, 0.f, float(down->w()),
               float(down->h()));
  }
  if (s0 > 0 && up != nullptr) {
    p.setBrush(Vantor::Brush(*up, Vantor::Painter::Alpha, Vantor::ClampMode::Repeat));
    p.drawRect(x + w - up->w(), y, up->w(), up->h(), 0.f, 0.f, float(up->w()), float(up->h()));
  }
}
