// A character's save record through Npc::load. The first byte picks the save version the bytes
// are read as (low three bits) and whether the last part goes to "/inventory" (bit 3, with its
// length in the next two bytes); the rest is the "/data" entry. The character lives in a kit
// world bound to a kit script with character instances, so script records bind, saved script
// functions are checked against a real symbol table and a transformation's backup is read.
// What loads must save and load back to the same bytes. Read failures are expected outcomes;
// crashes, leaks, hangs and huge allocations are not.
#include "default_flags.h"
#include "game_object_shell.h"
#include "stored_archive.h"
#include "game/fightalgo.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/entryrest.h>
#include <game_kit/world/characterscript.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr uint16_t versions[8] = {36, 37, 41, 44, 45, 52, 54, Serialize::Current};

// The game object over a kit game folder whose script has a knight and a wolf, made once.
struct Shell : GameObjectShell {
  Shell()
      : GameObjectShell(game_kit::characterScript({{"NPC_KNIGHT", 3, 7, 0, 1}, {"NPC_WOLF", 40, 2, 4, 0}}).build()) {
    gs     = std::make_unique<GameScript>(session);
    world.setScript(gs.get());
    world.addFreePoint({1, 2, 3}, {0, 0, 1}, "WP_ROUTINE");
    world.addNpc(gs->findSymbolIndex("NPC_KNIGHT"), Vantor::Vec3{});
    world.addNpc(gs->findSymbolIndex("NPC_WOLF"), Vantor::Vec3{});
  }

  GameSession session;
  std::unique_ptr<GameScript> gs;
  World world{"FUZZ.ZEN"};
  std::vector<uint8_t> visual = SavesKit::encoded([this](Serialize& s) {
    Npc blank(world, size_t(-1), "");
    blank.visual.save(s, blank);
  });
};

Shell* shell = nullptr;

std::vector<uint8_t> save(const Npc& npc) {
  return SavesKit::writeArchive([&](Serialize& s) {
    s.setContext(&shell->world);
    npc.save(s, 7, "/npc/");
  });
}

// The bytes of one saved entry; the archive around them stamps its writing time.
std::vector<uint8_t> entryOf(const std::vector<uint8_t>& zip, const char* name) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  if (!fin.setEntry("worlds/FUZZ.ZEN/npc/7/", name)) return {};
  return SavesKit::entryRest(fin);
}

std::unique_ptr<Npc> load(const std::vector<uint8_t>& zip, uint16_t version) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setContext(&shell->world);
  fin.setVersion(version);
  auto n = std::make_unique<Npc>(shell->world, size_t(-1), "");
  n->load(fin, 7, "/npc/");
  return n;
}

// What the loader promises whatever the bytes: the fight record's step queue holds only steps
// the attack logic can finish (none above MV_STRAFE_E, never MV_MOVEG or MV_TURNG), and every saved script function (AI state, previous state, routines, perception
// handlers) is none or a symbol of the script.
void checkLoaded(const Npc& n) {
  for (FightAlgo::Action a : n.fghAlgo.tr)
    if (a > FightAlgo::MV_STRAFE_E || a == FightAlgo::MV_MOVEG || a == FightAlgo::MV_TURNG) std::abort();
  const size_t symbols = shell->gs->getVm().symbols().size();
  auto known           = [&](ScriptFn fn) { return !fn.isValid() || size_t(fn.ptr) < symbols; };
  for (ScriptFn fn : {n.aiState.funcIni, n.aiState.funcLoop, n.aiState.funcEnd, n.aiPrevState})
    if (!known(fn)) std::abort();
  for (const Npc::Routine& r : n.routines)
    if (!known(r.callback)) std::abort();
  for (const Npc::Perc& p : n.perception)
    if (!known(p.func)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shell == nullptr) shell = new Shell();
  if (size < 1) return 0;
  const uint16_t version = versions[data[0] & 7];
  size_t dataEnd         = size;
  size_t begin           = 1;
  if ((data[0] & 8) != 0) {
    if (size < 3) return 0;
    const size_t inv = size_t(data[1]) | size_t(data[2]) << 8;
    begin            = 3;
    if (inv > size - begin) return 0;
    dataEnd = size - inv;
  }
  // The visual's record is fuzzed on its own: here it is the one a character without model writes.
  const auto zip = FuzzArchive::stored({{"worlds/FUZZ.ZEN/npc/7/data", data + begin, dataEnd - begin},
                                        {"worlds/FUZZ.ZEN/npc/7/visual", shell->visual.data(), shell->visual.size()},
                                        {"worlds/FUZZ.ZEN/npc/7/inventory", data + dataEnd, size - dataEnd}});

  std::unique_ptr<Npc> first;
  try {
    first = load(zip, version);
  } catch (const std::exception&) {
    return 0;
  }
  checkLoaded(*first);
  const auto once  = save(*first);
  const auto twice = save(*load(once, Serialize::Current));
  for (const char* e : {"data", "visual", "inventory"})
    if (entryOf(once, e) != entryOf(twice, e)) std::abort();
  return 0;
}
