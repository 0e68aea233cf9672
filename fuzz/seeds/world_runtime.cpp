// Seed corpus: the kit's level file as a world file, and the level folder of that level saved
// with characters, items, queued trigger events and mob routines.
#include <fstream>
#include <string>
#include <vector>

#include <game/gamesession.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/levelfiles.h>
#include <world/objects/npc.h>
#include <world/world.h>

namespace {
void put(const std::string& path, uint8_t mode, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary);
  out.put(char(mode));
  out.write(static_cast<const char*>(data), std::streamsize(n));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const auto level      = WorldKit::levelFile();
  put(dir + "/level.zen", 1, level.data(), level.size());

  WorldKit::MountedFiles files({{"F.ZEN", level}});
  GameSession session;
  World w(session, files.vfs(), "F.ZEN", true, [](int) {});
  w.assignRoomToGuild("HALL", 15);
  Npc* a = w.addNpc(1, {1, 2, 3});
  a->attachToPoint(w.findPoint("FP_REST", false));
  w.addItem(3, Vantor::Vec3{4, 5, 6});
  w.triggerEvent(TriggerEvent("GATE", "LEVER", 10, TriggerEvent::T_Move));
  w.setMobRoutine(3600000, "BENCH", 1);
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { w.save(s); });
  put(dir + "/folder.sav", 0, zip.data(), zip.size());
  return 0;
}
