// An inventory's save record through Inventory::load, for a character and for a container. The
// first byte picks the owner (bit 0: a container) and the save version the bytes are read as
// (bits 1 to 3); the rest is the record, items included, bound against the kit's item script.
// What loads is listed in every display kind, and must save and load back to the same bytes.
// Read failures are expected outcomes; crashes, leaks, hangs and huge allocations are not.
#include "default_flags.h"
#include "item_world.h"
#include "stored_archive.h"

#include "game/inventory.h"
#include "world/objects/item.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace ItemWorldKit;

Shell* shell = nullptr;

struct Owner {
  explicit Owner(Level& l, bool container)
      : npc(container ? nullptr : l.loose("NPC_A")), box(container ? l.object(Chest) : nullptr) {}
  Inventory& inventory() { return npc != nullptr ? npc->invent : box->inventory(); }
  void load(Level& l, Serialize& fin) {
    if (npc != nullptr)
      npc->invent.load(fin, *npc);
    else
      box->inventory().load(fin, *box, *l.world);
  }
  std::unique_ptr<Npc> npc;
  std::unique_ptr<Interactive> box;
};

std::vector<uint8_t> save(Level& l, const Inventory& inv) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(l.world.get());
    s.setEntry(inventoryEntry);
    inv.save(s);
  });
}

void load(Level& l, Owner& o, const std::vector<uint8_t>& zip, uint16_t version) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(l.world.get());
  fin.setVersion(version);
  // An empty input part writes no entry at all.
  if (!fin.setEntry(inventoryEntry)) throw std::runtime_error("no entry");
  o.load(l, fin);
}

// Walks every row of every kind; every row is an item of the list with a count.
void walk(const Inventory& inv) {
  size_t rows = 0;
  for (auto t : {Inventory::T_Inventory, Inventory::T_Trade, Inventory::T_Ransack})
    for (auto it = inv.iterator(t); it.isValid(); ++it) {
      if (inv.indexOf(&*it) >= inv.size()) std::abort();
      rows += it.count() + it.slot();
    }
  (void)rows;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shell == nullptr) shell = new Shell();
  if (size < 1) return 0;
  const bool container   = (data[0] & 1) != 0;
  const uint16_t version = versions[(data[0] >> 1) & 7];
  Level l(*shell);
  const auto zip = FuzzArchive::stored({{inventoryEntry, data + 1, size - 1}});

  std::vector<uint8_t> once;
  {
    Owner first(l, container);
    try {
      load(l, first, zip, version);
    } catch (const std::exception&) {
      return 0;
    }
    // Saved before the walk: listing sorts the stacks, and a record may hold two of a kind.
    once = save(l, first.inventory());
    walk(first.inventory());
  }
  Owner second(l, container);
  load(l, second, once, Serialize::Current);
  if (entryOf(save(l, second.inventory()), inventoryEntry) != entryOf(once, inventoryEntry)) std::abort();
  walk(second.inventory());
  return 0;
}
