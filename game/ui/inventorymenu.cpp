/*
 * Runs the life cycle of the inventory window. The opening calls check the player, record who
 * takes part, set the state and install the pages; tick then watches for conditions that end or
 * change that state. Closing has two stages: close marks the window Closed and stops the taking,
 * and tick later detaches the player and frees the pages. The lists of items are not cached but
 * built from a page's iterator on each request.
 */
#include "inventorymenu.h"

#include "graphics/inventoryrenderer.h"
#include "graphics/shaders.h"

#include "morrak.h"
#include "resources.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"
#include "game/gamescript.h"

#include <stdexcept>

namespace {

void play(std::string_view name) {
  if (Morrak* m = Morrak::inst()) m->emitGlobalSound(name);
}

}  // namespace

size_t InventoryMenu::goldClass() {
  Morrak* m       = Morrak::inst();
  World* w        = m != nullptr ? m->world() : nullptr;
  GameScript* gs  = w != nullptr ? w->script() : nullptr;
  const auto* sym = gs != nullptr ? gs->goldId() : nullptr;
  // All ones stands for "no gold class" if any link from the game to the symbol is missing.
  return sym != nullptr ? sym->index() : size_t(-1);
}


// A page with a real inventory behind it. The two kinds below differ only in the iterator type
// they pass on, which decides what gets listed. The inventory is held by pointer and must outlive
// the page.
class InventoryMenu::InvPage : public Page {
 public:
  explicit InvPage(const Inventory& i, Inventory::IteratorType t = Inventory::T_Inventory) : Page(i, t) {}
  // The inventory comes from a reference, so is(nullptr) is false here and true for the base page;
  // entries tells them apart this way.
  bool is(const Inventory* i) const override { return i == inventory(); }
  Inventory::Iterator iterator() const override { return inventory()->iterator(kind()); }
};

class InventoryMenu::TradePage : public InvPage {
 public:
  explicit TradePage(const Inventory& i) : InvPage(i, Inventory::T_Trade) {}
};

class InventoryMenu::RansackPage : public InvPage {
 public:
  explicit RansackPage(const Inventory& i) : InvPage(i, Inventory::T_Ransack) {}
};

// The base page has nothing to walk. entries tests is(nullptr) first and so does not get here with
// it.
Inventory::Iterator InventoryMenu::Page::iterator() const {
  throw std::out_of_range("index out of range");
}

InventoryMenu::InventoryMenu(const KeyCodec& keyCodec) : keycodec(keyCodec) {
  setFocusPolicy(Vantor::NoFocus);
  setCursorShape(Vantor::CursorShape::Hidden);
  tex  = Resources::loadTexture("INV_BACK.TGA", false);
  slot = Resources::loadTexture("INV_SLOT.TGA", false);
  selT = Resources::loadTexture("INV_SLOT_HIGHLIGHTED.TGA", false);
  selU = Resources::loadTexture("INV_SLOT_EQUIPPED.TGA", false);
  const int cols = Morrak::settingsGetI("GAME", "invMaxColumns");
  // A setting below 1 falls back to 5, so the column count set here is at least 1.
  columsCount    = cols < 1 ? 5u : size_t(cols);
  takeTimer.timeout.bind(this, &InventoryMenu::onTakeStuff);
}

InventoryMenu::~InventoryMenu() {
  takeTimer.timeout.ubind(this, &InventoryMenu::onTakeStuff);
}

// The entries point at the inventory's own items, so build the list anew after a transfer instead
// of keeping it.
std::vector<InventoryMenu::Entry> InventoryMenu::entries(const Page& p) {
  std::vector<Entry> out;
  if (p.is(nullptr)) return out;
  // The page's iterator hides what its kind does not show and splits the worn part off a stack.
  out.reserve(p.inventory()->size() + 1);
  for (Inventory::Iterator it = p.iterator(); it.isValid(); ++it)
    out.push_back({&*it, it.count(), it.isEquipped(), it.slot()});
  return out;
}

void InventoryMenu::setPages(std::unique_ptr<Page>&& other, std::unique_ptr<Page>&& own) {
  pageOth = std::move(other);
  pagePl  = std::move(own);
  // Index 0 is the other party's page if there is one, otherwise the player's own.
  page    = 0;
  adjustScroll();
  update();
}

const InventoryMenu::Page& InventoryMenu::activePage() const {
  // Lets callers get a valid reference even when no page is installed.
  static const Page none;
  if (pageOth != nullptr) return page == 0 ? *pageOth : (pagePl != nullptr ? *pagePl : none);
  if (pagePl != nullptr) return *pagePl;
  return none;
}

InventoryMenu::PageLocal& InventoryMenu::activePageSel() {
  // The player's page uses the second record even when it is alone and page is 0, so its selection
  // does not mix with that of a chest or trader.
  return pageOth != nullptr && page == 0 ? pageLocal[0] : pageLocal[1];
}

size_t InventoryMenu::pagesCount() const {
  // Ransack and LockPicking count as one page, although both pages are installed for them.
  return state == State::Chest || state == State::Trade ? 2 : 1;
}

size_t InventoryMenu::activeCount() const {
  return entries(activePage()).size();
}

void InventoryMenu::open(Npc& pl) {
  const BodyState bs = pl.bodyStateMasked();
  if (pl.isDown() || pl.isMonster() || pl.isInAir() || pl.mvAlgo.isSlide() || pl.currentInteract != nullptr ||
      bs == BS_UNCONSCIOUS || bs == BS_LIE)
    return;
  if (pl.weaponState() != WeaponState::NoWeapon) {
    pl.stopAnim("");
    pl.closeWeapon(false);
  }
  player = &pl;
  // Clears the partners of an earlier session, which may still be set if the window is reopened
  // before tick has cleaned up.
  trader = nullptr;
  chest  = nullptr;
  state  = State::Equip;
  setPages(nullptr, std::make_unique<InvPage>(pl.invent));
  play("INV_OPEN");
}

void InventoryMenu::open(Npc& pl, Interactive& ch) {
  if (pl.isDown()) return;
  // Asked before the attachment: attaching may change what the lock says.
  const bool needLock = ch.needToLockpick(pl);
  // No member has been changed yet, so a refused attachment leaves the window as it was.
  if (!pl.setInteraction(&ch, false)) return;
  player = &pl;
  trader = nullptr;
  chest  = &ch;
  // A locked chest starts in LockPicking; tick switches to Chest once isLockCracked is set.
  state  = needLock && !ch.isLockCracked ? State::LockPicking : State::Chest;
  setPages(std::make_unique<InvPage>(ch.inventory()), std::make_unique<InvPage>(pl.invent));
}

void InventoryMenu::trade(Npc& pl, Npc& tr) {
  if (pl.isDown()) return;
  player = &pl;
  trader = &tr;
  chest  = nullptr;
  state  = State::Trade;
  setPages(std::make_unique<TradePage>(tr.invent), std::make_unique<InvPage>(pl.invent));
  play("TRADE_OPEN");
}

bool InventoryMenu::ransack(Npc& pl, Npc& tr) {
  // A victim with nothing to plunder opens no window, and the caller learns it from the result.
  if (pl.isDown() || !tr.invent.iterator(Inventory::T_Ransack).isValid()) return false;
  player = &pl;
  trader = &tr;
  chest  = nullptr;
  state  = State::Ransack;
  setPages(std::make_unique<RansackPage>(tr.invent), std::make_unique<InvPage>(pl.invent));
  play("INV_OPEN");
  return true;
}

void InventoryMenu::close() {
  // The sound depends on the state, so it is chosen before the state is reset. Closing a closed
  // window is silent.
  if (state != State::Closed) play(state == State::Trade ? "TRADE_CLOSE" : "INV_CLOSE");
  dropPreviews();
  takeTimer.stop();
  taking = false;
  state  = State::Closed;
  update();
}

void InventoryMenu::queuePreview(int x, int y, int w, int h, const Item& item) {
  if (renderer == nullptr) {
    // Nothing is queued until both exist; the next call tries again.
    if (Resources::instance() == nullptr || !Shaders::isMade()) return;
    renderer = std::make_unique<InventoryRenderer>();
  }
  renderer->drawItem(x, y, w, h, item);
}

void InventoryMenu::dropPreviews() {
  if (renderer != nullptr) renderer->reset();
}

void InventoryMenu::draw(Vantor::Encoder<Vantor::CommandBuffer>& cmd) {
  if (renderer != nullptr) renderer->draw(cmd);
}

void InventoryMenu::tick(uint64_t /*dt*/) {
  if (player != nullptr && (player->isDown() || player->bodyStateMasked() == BS_UNCONSCIOUS)) {
    close();
    return;
  }
  if (state == State::LockPicking) {
    if (chest != nullptr && chest->isLockCracked) {
      state = State::Chest;
      update();
    }
    return;
  }
  if (state == State::Ransack) {
    // A victim who is back up can no longer be plundered.
    if (trader == nullptr || !trader->isDown()) {
      close();
      return;
    }
    // There is no return here: when the last item is gone, the release below follows in the same
    // tick.
    if (entries(*pageOth).empty()) close();
  }
  if (state != State::Closed) return;
  if (player != nullptr) {
    // Refused while the player cannot let go yet: tried again on the next frame.
    if (!player->setInteraction(nullptr, false)) return;
    // Cleared only after the interaction was released, since a null player tells later ticks that
    // there is nothing left to detach.
    player = nullptr;
    chest  = nullptr;
  }
  trader = nullptr;
  page   = 0;
  dropPreviews();
  pageOth.reset();
  pagePl.reset();
  update();
}

void InventoryMenu::onWorldChanged() {
  // Runs first to stop the take timer and drop the queued previews. With player set to null next,
  // tick will not try to detach anyone from the old world.
  close();
  player = nullptr;
  trader = nullptr;
  chest  = nullptr;
  // The pages point into the inventories of the world that goes away.
  pageOth.reset();
  pagePl.reset();
  page = 0;
}
