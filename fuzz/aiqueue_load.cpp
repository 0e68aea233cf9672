// A character's saved AI queues through the reader. The first byte tells whether one record
// (even) or two (odd: the ordinary queue, then the overlay queue) follow; the rest is the entry.
// The queues are then popped, put back and asked for their order id, and what they hold must
// save and read back equal. Read failures are expected outcomes; crashes, leaks, hangs and huge
// allocations are not.
#include "default_flags.h"
#include "stored_archive.h"

#include <Vantor/io/memreader.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>
#include <game_kit/world/waynets.h>
#include <world/aiqueue.h>
#include <world/objects/npc.h>
#include <world/world.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <tuple>
#include <vector>

namespace {

auto fields(const AiQueue::AiAction& a) {
  return std::tie(a.act, a.target, a.victim, a.point, a.item, a.func, a.i0, a.i1, a.s0, a.i2, a.s1);
}

std::vector<AiQueue::AiAction> drain(AiQueue q) {
  std::vector<AiQueue::AiAction> out;
  while (q.size() > 0) out.push_back(q.pop());
  return out;
}

bool same(const AiQueue& a, const AiQueue& b) {
  const auto x = drain(a), y = drain(b);
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (fields(x[i]) != fields(y[i])) return false;
  return true;
}

// A level whose net names a few points, with three characters to refer to.
struct Level {
  World w{"FUZZ.ZEN"};
  Npc* npc;
  Level() {
    w.setWayNet(WorldKit::makeNet({{"WP_A", 0, 0, 0}, {"WP_B", 100, 0, 0}, {"WP_C", 200, 0, 0}}, {{0, 1}, {1, 2}}));
    w.addFreePoint({50, 0, 0}, {}, "FP_BENCH");
    npc = w.addNpc(1, {});
    w.addNpc(2, {});
    w.addNpc(3, {});
  }
};

std::vector<uint8_t> entry(const std::function<void(Serialize&)>& fn, World& w) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&w);
    s.setEntry("q");
    fn(s);
  });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool two = (data[0] & 1) != 0;
  Level l;
  const auto zip = FuzzArchive::stored({{"q", data + 1, size - 1}});
  try {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setContext(&l.w);
    if (!fin.setEntry("q")) return 0;
    l.npc->aiQueue.load(fin);
    if (two) l.npc->aiQueueOverlay.load(fin);
  } catch (const std::exception&) {
    return 0;
  }

  AiQueue& q = l.npc->aiQueue;
  (void)q.aiOutputOrderId();
  (void)l.npc->aiQueueOverlay.aiOutputOrderId();
  if (q.size() > 0) {
    AiQueue::AiAction a = q.pop();
    q.pushFront(std::move(a));
  }
  if (q.size() > 1) {
    AiQueue::AiAction a = q.pop();
    AiQueue::AiAction b = q.pop();
    q.pushFront(std::move(b));
    q.pushFront(std::move(a));
  }

  const auto saved = entry(
      [&](Serialize& s) {
        q.save(s);
        l.npc->aiQueueOverlay.save(s);
      },
      l.w);
  AiQueue back, backOverlay;
  Vantor::MemReader in(saved);
  Serialize fin(in);
  fin.setContext(&l.w);
  if (!fin.setEntry("q")) std::abort();
  back.load(fin);
  backOverlay.load(fin);
  if (!same(back, q) || !same(backOverlay, l.npc->aiQueueOverlay)) std::abort();
  return 0;
}
