#pragma once

#include "game/questlog.h"
#include "game/savegameheader.h"
#include "utils/keycodec.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/texture2d.h>

#include <Vantor/math/rect.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/widget.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KeyEditDialog;
class MenuRoot;
class Npc;
class SavNameDialog;
class VykFont;

namespace Vantor {
class Dialog;
class Painter;
class Texture2d;
}

namespace skarda {
class DaedalusVm;
class IMenu;
class IMenuItem;
}  // namespace skarda

// One open menu of the menu script: a C_MENU instance and its up to 150 C_MENU_ITEM slots, laid out
// in 1/8192 units of the screen and of the menu, painted over the game picture.
class GameMenu : public Vantor::Widget {
 public:
  static constexpr size_t kItems   = 150;
  static constexpr uint32_t kNone  = ~uint32_t(0);
  static constexpr size_t kNoSlot  = size_t(-1);

  enum QuestStat : uint8_t {
    Current = 1,
    Failed  = 2,
    Old     = 3,
    Log     = 5,
  };

  struct Item {
    std::string name;
    std::shared_ptr<skarda::IMenuItem> handle;
    const Vantor::Texture2d* img = nullptr;
    SaveGameHeader savHdr;
    Vantor::Pixmap savPriview;
    int32_t value                = 0;
    int32_t scroll               = 0;
    bool visible                 = true;
  };

  using KeyEditDialog = ::KeyEditDialog;
  using SavNameDialog = ::SavNameDialog;

  GameMenu(MenuRoot& owner, KeyCodec& keyCodec, skarda::DaedalusVm& vm, std::string_view menuSection,
           KeyCodec::Action kClose);
  ~GameMenu() override;

  void resetVm(skarda::DaedalusVm* vm);
  void onTick();
  void processMusicTheme();
  void setPlayer(const Npc& pl);
  KeyCodec::Action keyClose() const { return kClose; }
  // The C_MENU instance name the menu was opened with.
  const std::string& section() const { return sectionName; }

  void setSelection(int desired, int seek);
  void onKeyboard(KeyCodec::Action a);

  void set(std::string_view itemName, const Vantor::Texture2d* tex);
  void set(std::string_view itemName, std::string_view text);
  void set(std::string_view itemName, uint32_t v);
  void set(std::string_view itemName, int32_t v);
  void set(std::string_view itemName, int32_t v, int32_t max);

  Item* selectedItem();
  Item* selectedNextItem(Item* it);
  uint32_t selection() const { return curItem; }
  const Item& slot(size_t i) const { return hItems[i]; }
  const skarda::IMenu* menuInstance() const { return menu.get(); }
  bool isExit() const { return exitFlag; }
  bool isClose() const { return closeFlag; }
  // The input dialog running for an item, null when none runs.
  Vantor::Dialog* inputDialog() const { return dialog; }
  const Item* inputItem() const { return ctrlInput; }

  // Item predicates; all false for an empty slot.
  static bool isEnabled(const Item& it);
  static bool isHidden(const Item& it);
  static bool isSelectable(const Item& it);
  static bool isHorSelectable(const Item& it);

  // Where an item lies in a menu of w x h pixels.
  static Vantor::Rect itemRect(const skarda::IMenuItem& it, int w, int h);
  // Where the menu lies inside a root of rw x rh at interface scale s.
  static Vantor::Rect menuRect(const skarda::IMenu& m, int rw, int rh, float s);

  // Choice lists: an optional label ended by '#', then entries split at '|'.
  static std::string_view strEnumRange(std::string_view list, int32_t id);
  static std::string_view strEnum(std::string_view list, int32_t id, std::vector<char>& out);
  static int32_t strEnumSize(std::string_view list);
  static size_t saveSlotId(std::string_view itemName);
  static QuestStat toStatus(std::string_view kind);
  static bool isCompatible(const QuestLog::Quest& q, QuestStat st);
  static size_t numQuests(const QuestLog* log, QuestStat st);
  // The running session's quest log; null without a session.
  const QuestLog* questLog() const;
  // Shows the list's selected topic in the content viewer while its dialog runs.
  void showQuest(Item& list, QuestStat st);
  Item* selectedContentItem(Item* list);

  // The game time and play time as the slot display writes them.
  static std::string gameTimeText(int64_t ms);
  static std::string playTimeText(uint64_t ms);
  static std::string slotFile(size_t slot);
  // A settings section or key that cannot break a line of the settings file.
  static bool isSafeSettingName(std::string_view name);

 protected:
  void paintEvent(Vantor::PaintEvent& e) override;
  void resizeEvent(Vantor::SizeEvent& e) override;

 private:
  void initItems();
  void updateValues();
  void updateVideo();
  void updateItem(Item& it);
  std::string_view getText(const Item& it, std::vector<char>& out) const;
  const VykFont& getTextFont(const Item& it) const;
  static bool isSlotItem(const Item& it);
  static bool slotHasSave(const Item& it) { return it.savHdr.version != 0; }
  void updateSavTitle(Item& it);
  void updateSavThumb(Item& it);
  bool implUpdateSavThumb(Item& it);
  void execSaveGame(const Item& it);
  bool execLoadGame(const Item& it);
  void drawItem(Vantor::Painter& p, Item& it);
  void drawQuestList(Vantor::Painter& p, Item& it, int x, int y, int w, int h, const QuestLog& log, QuestStat st);
  void openListDialog(Item& list);
  void drawSlider(Vantor::Painter& p, const Item& it, int x, int y, int w, int h);

  void exec(Item& p, int slideDx, KeyCodec::Action hint);
  void execSingle(Item& it, int slideDx, KeyCodec::Action hint);
  void execCommands(std::string_view str, bool isClick, KeyCodec::Action hint);
  void execChgOption(Item& it, int slideDx);
  void execFunction(Item& it);
  // True when the item's own actions are to run after its input.
  bool takeInput(Item& it, KeyCodec::Action hint);
  void runDialog(Vantor::Dialog& d);
  void setDefaultKeys(std::string_view preset);

  static int settingI(std::string_view sec, std::string_view key);
  static float settingF(std::string_view sec, std::string_view key);
  static bool settingSetI(std::string_view sec, std::string_view key, int v);
  static bool settingSetF(std::string_view sec, std::string_view key, float v);

  MenuRoot& owner;
  KeyCodec& keyCodec;
  skarda::DaedalusVm* vm = nullptr;
  Vantor::Timer timer;
  const Vantor::Texture2d* up   = nullptr;
  const Vantor::Texture2d* down = nullptr;
  std::shared_ptr<skarda::IMenu> menu;
  const Vantor::Texture2d* back   = nullptr;
  const Vantor::Texture2d* slider = nullptr;
  Vantor::Texture2d savThumb;
  std::vector<char> textBuf;
  std::array<Item, kItems> hItems;
  Item* ctrlInput  = nullptr;
  Vantor::Dialog* dialog = nullptr;
  uint32_t curItem = kNone;
  bool exitFlag    = false;
  bool closeFlag   = false;
  KeyCodec::Action kClose;
  std::string sectionName;
  // The slots whose actions run in the current activation, so "RUN " cannot recurse into them.
  std::array<bool, kItems> running{};
};
