// Reads the input as menu-script texts: choice lists with every index near their ends, save-slot
// item names and quest-list kinds. No text may crash, and every entry handed back must be a piece
// of the text it came from.
#include "ui/gamemenu.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool inside(std::string_view part, std::string_view whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<char> buf;

  const int32_t n = GameMenu::strEnumSize(text);
  if (n < 0 || size_t(n) > size + 1) std::abort();
  for (int32_t id : {-2, -1, 0, 1, n - 1, n, n + 1, INT32_MAX, INT32_MIN}) {
    const std::string_view range = GameMenu::strEnumRange(text, id);
    if (!inside(range, text)) std::abort();
    const std::string_view copy = GameMenu::strEnum(text, id, buf);
    if (copy.find('\0') != std::string_view::npos) std::abort();
    if (range.substr(0, copy.size()) != copy) std::abort();
    if (copy.size() < range.size() && range[copy.size()] != '\0') std::abort();
  }

  const size_t slot = GameMenu::saveSlotId(text);
  if (slot != GameMenu::kNoSlot && slot > size_t(INT32_MAX)) std::abort();
  if (slot != GameMenu::kNoSlot && !text.starts_with("MENUITEM_")) std::abort();

  const GameMenu::QuestStat st = GameMenu::toStatus(text);
  if (st != GameMenu::Current && st != GameMenu::Failed && st != GameMenu::Old && st != GameMenu::Log)
    std::abort();
  (void)GameMenu::isSafeSettingName(text);
  return 0;
}
