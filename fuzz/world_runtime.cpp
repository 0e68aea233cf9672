// A level's outside input through the world runtime. The first byte picks the form: odd, the
// rest is a world file built into a level, then asked for rooms, points and paths and ticked;
// even, the rest is a save archive whose level folder is loaded into a small fixture level.
// Read failures are expected outcomes; crashes, leaks, hangs and huge allocations are not.
#include "default_flags.h"

#include <Vantor/io/memreader.h>
#include <game/gamesession.h>
#include <game/serialize.h>
#include <game_kit/world/levelfiles.h>
#include <world/objects/npc.h>
#include <world/waymatrix.h>
#include <world/world.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

namespace {

void query(World& w) {
  for (const Vantor::Vec3& p : {Vantor::Vec3{0, 0, 0}, Vantor::Vec3{0, 6, 0}, Vantor::Vec3{100, -50, 3}}) {
    (void)w.roomAt(p);
    (void)w.guildOfRoom(p);
    (void)w.findWayPoint(p);
    (void)w.findFreePoint(p, "FP");
  }
  (void)w.guildOfRoom(std::string_view("P:HALL_1"));
  (void)w.findPoint("A", true);
  (void)w.deadPoint();
  auto& pts = w.wayMatrix().wayPointList();
  if (!pts.empty()) {
    const WayPoint* from = &pts.front();
    (void)w.wayMatrix().wayTo(&from, 1, from->position(), pts.back());
  }
  Npc* n = w.addNpc(1, {});
  (void)w.wayTo(*n, w.startPoint());
  w.tick(16);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool worldFile = (data[0] & 1) != 0;
  std::vector<std::byte> body(reinterpret_cast<const std::byte*>(data) + 1, reinterpret_cast<const std::byte*>(data) + size);
  GameSession session;
  if (worldFile) {
    try {
      WorldKit::MountedFiles files({{"F.ZEN", body}});
      World w(session, files.vfs(), "F.ZEN", true, [](int) {});
      query(w);
    } catch (const std::exception&) {
    }
    return 0;
  }
  try {
    WorldKit::MountedFiles files({{"F.ZEN", WorldKit::levelFile()}});
    World w(session, files.vfs(), "F.ZEN", false, [](int) {});
    std::vector<uint8_t> bytes(data + 1, data + size);
    Vantor::MemReader in(bytes);
    Serialize fin(in);
    w.load(fin);
    query(w);
  } catch (const std::exception&) {
  }
  return 0;
}
