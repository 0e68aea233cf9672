// Seed corpus: saved queues of a fixture level's character: every kind once, a print-screen
// action, points by name and a gone point, and a pair of records for both queues.
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/waynets.h>
#include <world/aiqueue.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A seed is one form byte followed by the saved bytes: form 0 goes with a single queue, 1 with
// two.
void put(const std::string& dir, const std::string& name, uint8_t form, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(form));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  World w("FUZZ.ZEN");
  // The links are index pairs into the point list: {0, 1} joins WP_A and WP_B.
  w.setWayNet(WorldKit::makeNet({{"WP_A", 0, 0, 0}, {"WP_B", 100, 0, 0}, {"WP_C", 200, 0, 0}}, {{0, 1}, {1, 2}}));
  w.addFreePoint({50, 0, 0}, {}, "FP_BENCH");
  Npc* a = w.addNpc(1, {});
  Npc* b = w.addNpc(2, {});
  const WayPoint& wa = *w.findPoint("WP_A", false);

  // The actions refer to characters and a point of the world; declared after it, the queues are
  // destroyed first.
  AiQueue q;
  q.pushBack(AiQueue::aiStartState(ScriptFn(42), 1, a, b, "WP_B"));
  q.pushBack(AiQueue::aiPrintScreen(3, "FONT_OLD_10_WHITE.TGA", 10, 20, "Hello"));
  q.pushBack(AiQueue::aiGoToPoint(wa));
  q.pushBack(AiQueue::aiLookAt(nullptr));
  q.pushBack(AiQueue::aiOutput(*b, "DIA_1", 7));
  q.pushBack(AiQueue::aiStopProcessInfo(5));
  // The function index needs more than 32 bits, so a save that narrowed it would lose it.
  q.pushBack(AiQueue::aiSetNpcsToState(ScriptFn(size_t(1) << 40), 800));
  q.pushBack(AiQueue::aiWait(500));
  AiQueue overlay;
  overlay.pushBack(AiQueue::aiOutputSvmOverlay(*b, "$HEY", 2));

  // The world is set as context before saving, since the queued actions refer to its objects.
  put(dir, "one", 0, SavesKit::encoded([&](Serialize& s) {
        s.setContext(&w);
        q.save(s);
      }));
  // Both queues go into one stream, back to back, the main one first.
  put(dir, "two", 1, SavesKit::encoded([&](Serialize& s) {
        s.setContext(&w);
        q.save(s);
        overlay.save(s);
      }));
  // An empty queue has no action that refers to a world, so no context is set.
  put(dir, "empty", 0, SavesKit::encoded([&](Serialize& s) { AiQueue().save(s); }));
  return 0;
}
