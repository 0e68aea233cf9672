#pragma once

#include "game/inventory.h"

#include <Vantor/graphics/commandbuffer.h>
#include <Vantor/graphics/encoder.h>
#include <Vantor/system/timer.h>
#include <Vantor/ui/widget.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace Vantor {
class Painter;
class Texture2d;
}  // namespace Vantor

class Interactive;
class InventoryRenderer;
class Item;
class KeyCodec;
class Npc;

// The inventory and trade screen: the player's own items, a container's contents, trading with a
// character and plundering one who is down. Up to two item grids, the other party's on the left and the
// player's on the right, a gold box and an information panel. It opens with its sound, closes
// itself when the player can no longer use it, and lets go of the player on the tick after.
class InventoryMenu : public Vantor::Widget {
 public:
  enum class State : uint8_t {
    Closed      = 0,
    Equip       = 1,
    Chest       = 2,
    Trade       = 3,
    Ransack     = 4,
    LockPicking = 5,
  };

  enum class LootMode : uint8_t {
    Normal  = 0,
    Stack   = 1,
    Ten     = 2,
    Hundred = 3,
  };

  enum class DrawPass : uint8_t {
    Back  = 0,
    Front = 1,
  };

  // A page of the window: the base page stands for no page at all.
  class Page {
   public:
    Page()          = default;
    virtual ~Page() = default;
    virtual bool is(const Inventory* i) const { return i == nullptr; }
    virtual Inventory::Iterator iterator() const;

    // What the page lists: no inventory for the base page.
    const Inventory* inventory() const { return inv; }
    Inventory::IteratorType kind() const { return type; }

   protected:
    Page(const Inventory& i, Inventory::IteratorType t) : inv(&i), type(t) {}

   private:
    const Inventory* inv          = nullptr;
    Inventory::IteratorType type = Inventory::T_Inventory;
    friend class InventoryMenu;
  };
  class InvPage;
  class TradePage;
  class RansackPage;

  struct PageLocal {
    size_t sel    = 0;
    size_t scroll = 0;
  };

  // One listed position of a page. An equipped stack of several items without the multi flag is
  // two entries: the worn one first, the rest second.
  struct Entry {
    const Item* item = nullptr;
    size_t count     = 0;
    bool equipped    = false;
    // The quick slot of the worn part (Item::NSLOT for none), 0xFFFFFFFF for the second row.
    uint32_t slot = 255;
  };

  // How items change hands: the kind of item transaction the window asks its actions for.
  enum class Transfer : uint8_t {
    PutIntoChest,
    TakeFromChest,
    Sell,
    Buy,
    TakeFromVictim,
    Drop,
  };
  struct Actions {
    // other is the trader or victim, chest the container; each null where it takes no part.
    std::function<void(Npc& pl, Transfer how, Npc* other, Interactive* chest, size_t cls, size_t amount)> transfer;
    std::function<void(Npc& pl, size_t cls)> unequip;
    std::function<void(Npc& pl, size_t cls, uint8_t slotHint)> use;
  };
  // The character's item transactions: moveItem, addItem, sellItem, buyItem, dropItem, the
  // inventory's unequip and useItem. A new window starts with these.
  static Actions defaultActions();

  explicit InventoryMenu(const KeyCodec& keyCodec);
  ~InventoryMenu() override;

  void open(Npc& pl);
  void open(Npc& pl, Interactive& chest);
  void trade(Npc& pl, Npc& tr);
  bool ransack(Npc& pl, Npc& tr);
  void close();
  bool isActive() const { return state != State::Closed; }
  State isOpen() const { return state; }

  void tick(uint64_t dt);
  void onWorldChanged();
  void paintNumOverlay(Vantor::PaintEvent& e);
  // Records the 3D item previews the last paint queued into the frame.
  void draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd);
  // The previews the last paint queued; null before the first one that could be drawn.
  const InventoryRenderer* previews() const { return renderer.get(); }

  void keyDownEvent(Vantor::KeyEvent& e) override;
  void keyRepeatEvent(Vantor::KeyEvent& e) override;
  void keyUpEvent(Vantor::KeyEvent& e) override;
  void mouseDownEvent(Vantor::MouseEvent& e) override;
  void mouseUpEvent(Vantor::MouseEvent& e) override;
  void mouseWheelEvent(Vantor::MouseEvent& e) override;
  void paintEvent(Vantor::PaintEvent& e) override;

  // The entries a page lists, in order.
  static std::vector<Entry> entries(const Page& p);
  // Items moved by the take step number takeCount in the Normal mode: 10 to the power of
  // takeCount / 10, saturating.
  static size_t normalTakeAmount(size_t takeCount);
  // The script class of gold in the running world; all ones without one.
  static size_t goldClass();
  // The take step, run by the timer's timeout; public so tests fire it by hand.
  void onTakeStuff();

  Npc* currentPlayer() const { return player; }
  Npc* currentTrader() const { return trader; }
  Interactive* currentChest() const { return chest; }
  size_t columns() const { return columsCount; }
  size_t rowsCount() const;
  uint8_t activePageIndex() const { return page; }
  const PageLocal& selection(size_t i) const { return pageLocal[i]; }
  LootMode lootModeNow() const { return lootMode; }
  size_t takeSteps() const { return takeCount; }
  bool isTaking() const { return taking; }
  int32_t wheelRest() const { return scrollDelta; }

  Actions actions = defaultActions();

 private:
  const Page& activePage() const;
  PageLocal& activePageSel();
  size_t pagesCount() const;
  size_t activeCount() const;
  void setPages(std::unique_ptr<Page>&& other, std::unique_ptr<Page>&& own);

  void processMove(Vantor::KeyEvent& e);
  void moveUp();
  void moveDown();
  void moveLeft(bool usePage);
  void moveRight(bool usePage);
  void adjustScroll();
  void onItemAction(uint8_t slotHint);
  void startTaking(LootMode m);

  int cellSize() const;
  void drawAll(Vantor::Painter& p, DrawPass pass);
  void drawHeader(Vantor::Painter& p, std::string_view title, int x, int y);
  void drawGold(Vantor::Painter& p, int x, int y);
  void drawItems(Vantor::Painter& p, DrawPass pass, const Page& pg, const PageLocal& sel, int x0, int y0);
  void drawSlot(Vantor::Painter& p, DrawPass pass, const Page& pg, const Entry& e, size_t index, size_t sel, int x,
                int y);
  void drawInfo(Vantor::Painter& p);
  void queuePreview(int x, int y, int w, int h, const Item& item);
  void dropPreviews();

  const KeyCodec& keycodec;
  const Vantor::Texture2d* tex  = nullptr;
  const Vantor::Texture2d* slot = nullptr;
  const Vantor::Texture2d* selT = nullptr;
  const Vantor::Texture2d* selU = nullptr;
  State state                   = State::Closed;
  Npc* player                   = nullptr;
  Npc* trader                   = nullptr;
  Interactive* chest            = nullptr;
  std::unique_ptr<Page> pageOth;
  std::unique_ptr<Page> pagePl;
  PageLocal pageLocal[2];
  uint8_t page = 0;
  Vantor::Timer takeTimer;
  bool taking          = false;
  size_t takeCount     = 0;
  LootMode lootMode    = LootMode::Normal;
  // Made with the first preview that can be drawn: a window without a device or without the
  // renderer's pipelines (tools, most tests) queues none.
  std::unique_ptr<InventoryRenderer> renderer;
  size_t columsCount   = 5;
  int32_t scrollDelta  = 0;
};
