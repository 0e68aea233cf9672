/*
 * Parses the compact strings the menu works with: choice lists, slot numbers at the end of item
 * names, quest list kinds and setting names. strEnumRange returns a view into the list itself,
 * while strEnum copies the entry into the caller's buffer, so its result holds only until that
 * buffer changes.
 */
#include "gamemenu.h"

#include <charconv>
#include <climits>

namespace {

constexpr std::string_view kLoadSlot = "MENUITEM_LOAD_SLOT";
constexpr std::string_view kSaveSlot = "MENUITEM_SAVE_SLOT";

}  // namespace

// In "a#b|c" the entries start after the '#': 0 is "b" and 1 is "c". An index out of range yields
// the text before the first separator, here "a", or nothing if there is no separator.
std::string_view GameMenu::strEnumRange(std::string_view list, int32_t id) {
  size_t start     = 0;
  const size_t hash = list.find('#');
  if (hash != std::string_view::npos && hash + 1 < list.size()) start = hash + 1;

  // A negative index is past the last entry as much as a large one.
  if (id >= 0) {
    size_t at = start;
    // at may equal the size, so that an empty last entry counts: index 1 of "a|" is "".
    for (int32_t i = 0; at <= list.size(); ++i) {
      size_t end = list.find('|', at);
      if (end == std::string_view::npos) end = list.size();
      if (i == id) return list.substr(at, end - at);
      if (end == list.size()) break;
      at = end + 1;
    }
  }
  const size_t sep = list.find_first_of("#|");
  if (sep == std::string_view::npos) return {};
  return list.substr(0, sep);
}

std::string_view GameMenu::strEnum(std::string_view list, int32_t id, std::vector<char>& out) {
  std::string_view r = strEnumRange(list, id);
  if (const size_t nul = r.find('\0'); nul != std::string_view::npos) r = r.substr(0, nul);
  out.assign(r.begin(), r.end());
  return std::string_view(out.data(), out.size());
}

int32_t GameMenu::strEnumSize(std::string_view list) {
  const size_t sep = list.find_first_of("#|");
  if (sep == std::string_view::npos) return 0;
  // A leading '|' already parts two entries, a '#' only introduces the first. Thus "a|b|c" has 3
  // entries and "a#b|c" has 2.
  int64_t n = list[sep] == '#' ? 1 : 2;
  for (size_t i = sep + 1; i < list.size(); ++i)
    if (list[i] == '|') ++n;
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

size_t GameMenu::saveSlotId(std::string_view itemName) {
  std::string_view rest;
  if (itemName.starts_with(kLoadSlot))
    rest = itemName.substr(kLoadSlot.size());
  else if (itemName.starts_with(kSaveSlot))
    rest = itemName.substr(kSaveSlot.size());
  else
    return kNoSlot;
  // A name without a number means slot 0.
  if (rest.empty()) return 0;
  for (char c : rest)
    if (c < '0' || c > '9') return kNoSlot;
  // The number names a file through "%d": one beyond an int names none.
  int v          = 0;
  const auto res = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (res.ec != std::errc() || res.ptr != rest.data() + rest.size()) return kNoSlot;
  return size_t(v);
}

GameMenu::QuestStat GameMenu::toStatus(std::string_view kind) {
  if (kind == "CURRENTMISSIONS") return Current;
  if (kind == "FAILEDMISSIONS") return Failed;
  if (kind == "OLDMISSIONS") return Old;
  return Log;
}

bool GameMenu::isSafeSettingName(std::string_view name) {
  for (char c : name) {
    // Unsigned, so that bytes from 0x80 up pass; as negative chars they would fall below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '[' || c == ']' || c == '=') return false;
  }
  return true;
}
