// Seed corpus: inventory records saved by Inventory::save from kit characters and a kit chest:
// gear in every equipment slot, a scroll in a numbered slot made active, ammunition, a torch in
// the state slot and an item in a model slot; a split ring stack; a chest with gold and a mission
// item; an empty inventory. Each is prefixed with the byte that selects its owner and version.
#include "../item_world.h"
#include "seedfolder.h"

#include "game/inventory.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace ItemWorldKit;

void put(const std::filesystem::path& dir, const std::string& name, bool container, uint8_t versionIndex,
         const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(char((container ? 1 : 0) | versionIndex << 1));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> record(Level& l, const Inventory& inv) {
  return entryOf(SavesKit::writeArchive([&](Serialize& s) {
                   s.setContext(l.world.get());
                   s.setEntry(inventoryEntry);
                   inv.save(s);
                 }),
                 inventoryEntry);
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  Shell shell;
  Level l(shell);
  constexpr uint8_t current = 7;

  auto geared = l.loose("NPC_A");
  Npc& n      = *geared;
  for (const char* it : {"ITMW_SWORD", "ITRW_BOW", "ITAR_LEATHER", "ITRI_ONE", "ITRI_TWO", "ITAM_ONE", "ITBE_ONE",
                         "ITSH_ONE", "ITSC_LIGHT", "ITLSTORCH", "ITFO_APPLE"})
    n.invent.addItem(l.cls(it), 1, *l.world);
  n.invent.addItem(l.cls("ITRW_ARROW"), 40, *l.world);
  n.invent.addItem(l.cls("ITMI_GOLD"), 120, *l.world);
  for (const char* it : {"ITMW_SWORD", "ITRW_BOW", "ITAR_LEATHER", "ITRI_ONE", "ITRI_TWO", "ITAM_ONE", "ITBE_ONE",
                         "ITSH_ONE"})
    n.invent.use(l.cls(it), n, Inventory::slotNone, true);
  n.invent.use(l.cls("ITSC_LIGHT"), n, 10, true);
  n.invent.switchActiveWeapon(n, 10);
  n.invent.putAmmunition(n, l.cls("ITRW_ARROW"), "ZS_RIGHTHAND");
  n.invent.putState(n, l.cls("ITLSTORCH"), 0);
  n.invent.putToSlot(n, l.cls("ITFO_APPLE"), "ZS_MOUTH");
  put(*dir, "character-geared", false, current, record(l, n.invent));
  put(*dir, "character-geared-v45", false, 3, record(l, n.invent));

  auto ringed = l.loose("NPC_B");
  ringed->invent.addItem(l.cls("ITRI_THREE"), 3, *l.world);
  ringed->invent.use(l.cls("ITRI_THREE"), *ringed, Inventory::slotNone, true);
  ringed->invent.addItem(l.cls("ITMW_2H"), 1, *l.world);
  ringed->invent.switchActiveWeapon(*ringed, 1);
  put(*dir, "character-split-rings", false, current, record(l, ringed->invent));

  auto chest = l.object(Chest);
  chest->inventory().addItem(l.cls("ITMI_GOLD"), 75, *l.world);
  chest->inventory().addItem(l.cls("ITMI_LETTER"), 1, *l.world);
  chest->inventory().addItem(l.cls("ITPO_HEAL"), 3, *l.world);
  put(*dir, "container", true, current, record(l, chest->inventory()));

  auto empty = l.loose("NPC_A");
  put(*dir, "empty", false, current, record(l, empty->invent));
  return 0;
}
