/*
 * Moves items between the character's inventory, other inventories and the world. Trades settle in
 * the script's gold item and do nothing when the script names none. Counts are cut to what the
 * giver holds before anything moves. Dropping and picking up also depend on the model: without a
 * fitting animation the item stays where it is.
 */
#include "npc.h"

#include "game/gamescript.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <skarda/addon/item.h>

#include <algorithm>

// The character's side of items changing hands: picking up, dropping, containers and trade.

size_t Npc::itemCount(size_t cls) const {
  return invent.itemCount(cls);
}

Item* Npc::getItem(size_t cls) {
  return invent.findByClass(cls);
}

Item* Npc::addItem(size_t cls, size_t count) {
  return invent.addItem(cls, count, owner);
}

Item* Npc::addItem(std::unique_ptr<Item>&& it) {
  return invent.addItem(std::move(it));
}

void Npc::addItem(size_t cls, Interactive& chest, size_t count) {
  Inventory::transfer(invent, chest.inventory(), nullptr, cls, count, owner);
}

void Npc::addItem(size_t cls, Npc& from, size_t count) {
  Inventory::transfer(invent, from.invent, &from, cls, count, owner);
}

void Npc::moveItem(size_t cls, Interactive& to, size_t count) {
  Inventory::transfer(to.inventory(), invent, this, cls, count, owner);
}

bool Npc::useItem(size_t cls, uint8_t slotHint, bool force) {
  if (getItem(cls) == nullptr) return false;
  return invent.use(cls, *this, slotHint, force);
}

bool Npc::unequipItem(size_t cls) { return invent.unequip(cls, *this); }

namespace {
size_t goldClass(World& w) {
  GameScript* gs = w.script();
  // The all-ones index stands for a world without a currency; both trade calls test for it first.
  return gs != nullptr && gs->goldId() != nullptr ? size_t(gs->goldId()->index()) : size_t(-1);
}
}  // namespace

void Npc::sellItem(size_t cls, Npc& to, size_t count) {
  const size_t gold = goldClass(owner);
  if (gold == size_t(-1) || cls == gold) return;
  // The price is read while the item is still here, since the transfer may take the last one away.
  const int32_t price = invent.sellPriceOf(cls);
  const size_t have   = invent.itemCount(cls);
  count               = std::min(count, have);
  if (count == 0) return;
  Inventory::transfer(to.invent, invent, this, cls, count, owner);
  // The gold is added to the seller and nothing is taken from the buyer's inventory.
  if (price > 0) addItem(gold, count * size_t(price));
}

void Npc::buyItem(size_t cls, Npc& from, size_t count) {
  const size_t gold = goldClass(owner);
  if (gold == size_t(-1) || cls == gold) return;
  const int64_t price = from.invent.priceOf(cls);
  GameScript* gs      = owner.script();
  count               = std::min(count, from.invent.itemCount(cls));
  if (price > 0) {
    const size_t have = invent.goldCount();
    // Buys as many as the gold covers: with 250 gold, a price of 100 and 5 wanted, 500 is too much
    // and the count becomes 2. The 64-bit product keeps the comparison from wrapping where size_t
    // is narrower.
    if (uint64_t(have) < uint64_t(count) * uint64_t(price)) count = size_t(uint64_t(have) / uint64_t(price));
    // Reached both when the gold does not cover a single piece and when the other side has none
    // left.
    if (count == 0) {
      if (gs != nullptr) gs->printCannotBuyError(*this);
      return;
    }
    Inventory::transfer(invent, from.invent, nullptr, cls, count, owner);
    invent.delItem(gold, count * size_t(price), *this);
    return;
  }
  if (count == 0) {
    if (gs != nullptr) gs->printCannotBuyError(*this);
    return;
  }
  Inventory::transfer(invent, from.invent, nullptr, cls, count, owner);
  // A negative price pays the taker: at -5 each, 3 pieces bring 15 gold.
  if (price < 0) addItem(gold, count * size_t(-price));
}

void Npc::dropItem(size_t cls, size_t count) {
  if (cls == size_t(-1)) return;
  count = std::min(count, invent.itemCount(cls));
  if (count == 0) return;
  const Skeleton* sk = visual.visualSkeleton();
  if (sk == nullptr) return;
  const size_t node = sk->findNode("ZS_RIGHTHAND", Skeleton::none);
  if (node == Skeleton::none) return;
  if (setAnimAngGet(AnimationSolver::ItmDrop) == nullptr) return;
  const Pose& pose = visual.pose();
  // Only a bone the pose holds has a matrix: the node's index must be below the bone count.
  const Vantor::Matrix4x4 m = node < pose.boneCount() ? pose.bone(node) : visual.transform();
  // The world item is made first and the inventory reduced last, so a failed creation loses
  // nothing.
  Item* it = owner.addItemDyn(cls, m, instanceSymbol());
  if (it == nullptr) return;
  it->setCount(count);
  invent.delItem(cls, count, *this);
}

Item* Npc::takeItem(Item& item) {
  if (currentInteract != nullptr) return nullptr;
  if (item.isTorchBurn() && (isUsingTorch() || weaponState() != WeaponState::NoWeapon)) return nullptr;
  // Only the masked bits are compared, so other bits set in the state do not block the pick-up.
  const BodyState st = BodyState(uint32_t(bodyState()) & 0x1801F);
  if (st != BS_STAND && st != BS_SNEAK && st != BS_SWIM && st != BS_DIVE) return nullptr;

  Vantor::Vec3 d = item.midPosition() - position();
  // With a model the height difference is taken from the root height instead of the feet, which
  // decides the vertical variant of the animation.
  if (visual.visualSkeleton() != nullptr) d.y -= visual.pose().rootHeight();
  const Animation::Sequence* sq = setAnimAngGet(AnimationSolver::ItmGet, Pose::calcAniCombVert(d));
  if (sq == nullptr) return nullptr;
  // The world gives up the item here, so every refusal that should leave it lying comes earlier.
  std::unique_ptr<Item> ptr = owner.takeItem(item);
  if (ptr == nullptr) return nullptr;

  // Taking the maximum means a pick-up can lengthen a wait already running but never shorten it.
  aniWaitTime = std::max(aniWaitTime, owner.tickCount() + uint64_t(sq->totalTime()));
  if (ptr->isTorchBurn()) {
    const bool lit = toggleTorch();
    GameScript* gs = owner.script();
    // The burning torch in the world is gone; the hand holds one instead.
    if (lit && gs != nullptr && gs->findSymbolIndex("ItLsTorch") == size_t(-1))
      invent.addItem(std::make_unique<Item>(owner, size_t(-1), Item::T_Inventory));
    // Null does not mean failure here: the torch has left the world, but there is no stack to hand
    // back.
    return nullptr;
  }
  Item* stack = invent.addItem(std::move(ptr));
  if (isPlayer() && stack != nullptr) owner.sendPassivePerc(*this, *this, *this, stack, PERC_ASSESSTHEFT);
  return stack;
}
