// Seed corpus: records saved by Interactive::save from the target's kit objects: a door at rest,
// one open with a character on its front position mid-use, a cracked lock; a chest with its
// "/inventory" entry; a ladder half climbed. Each is prefixed with the selector byte (and, with an
// inventory, that entry's length).
#include "../item_world.h"
#include "seedfolder.h"

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ItemWorldKit;

void put(const std::filesystem::path& dir, const std::string& name, Kind kind, const std::vector<uint8_t>& zip) {
  const auto dataPart = entryOf(zip, mobsiEntry(7, "/data"));
  const auto invPart  = entryOf(zip, mobsiEntry(7, "/inventory"));
  std::ofstream out(dir / name, std::ios::binary);
  const uint8_t current = 7;
  out.put(char(uint8_t(kind) | current << 2 | (invPart.empty() ? 0 : 0x20)));
  if (!invPart.empty()) {
    out.put(char(invPart.size() & 0xff));
    out.put(char(invPart.size() >> 8));
  }
  out.write(reinterpret_cast<const char*>(dataPart.data()), std::streamsize(dataPart.size()));
  out.write(reinterpret_cast<const char*>(invPart.data()), std::streamsize(invPart.size()));
}

std::vector<uint8_t> saved(Level& l, const Interactive& o) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(l.world.get());
    s.setEntry(mobsiEntry(7, "/data"));
    o.save(s);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  Shell shell;
  Level l(shell);

  auto door = l.object(Door);
  put(*dir, "door-rest", Door, saved(l, *door));
  door->state                 = 1;
  door->isLockCracked         = true;
  door->attPos.at(1).user     = l.a;
  door->attPos.at(1).started  = Interactive::Started;
  door->attPos.at(1).attachMode = true;
  put(*dir, "door-in-use", Door, saved(l, *door));
  door->attPos.at(1).user = nullptr;

  auto chest = l.object(Chest);
  chest->inventory().addItem(l.cls("ITFO_APPLE"), 5, *l.world);
  chest->inventory().addItem(l.cls("ITMI_GOLD"), 40, *l.world);
  chest->state = 1;
  put(*dir, "chest-full", Chest, saved(l, *chest));

  auto ladder = l.object(Ladder);
  ladder->state        = 2;
  ladder->reverseState = true;
  put(*dir, "ladder-half", Ladder, saved(l, *ladder));
  return 0;
}
