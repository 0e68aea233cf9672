// A character's or a usable object's model-visual record through MdlVisual::load, against a fixed
// skeleton and animation set (the pose target's model, with particle events). The first byte picks
// the record (bit 0: usable object), the save version it is read as (bits 1 to 3) and how far the
// clock moves before the update (the rest); the other bytes are the record. What loads is updated,
// saved, loaded again and must save to the same bytes. std::runtime_error from the serializer is an
// expected outcome; a crash, hang or sanitizer report is not.
#include "default_flags.h"
#include "game_pose_ops.h"
#include "stored_archive.h"

#include "game/serialize.h"
#include "graphics/mesh/mdlvisual.h"
#include "graphics/mesh/skeleton.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/saves/archives.h>
#include <game_kit/saves/entryrest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint16_t versions[8] = {36, 41, 43, 44, 46, 49, 53, Serialize::Current};

std::vector<game_kit::AnimSpec> specs() {
  auto s = pose_fuzz::specs();
  for (auto& a : s) {
    if (a.name != "S_RUN") continue;
    skarda::MdsParticleEffect p;
    p.frame    = 2;
    p.index    = 1;
    p.name     = "FIRE.PFX";
    p.position = "BIP01 HEAD";
    a.pfx      = {p};
    a.pfxStop  = {{6, 1}};
  }
  return s;
}

// The two models are files of the resource manager: every other name a record gives finds no file
// and leaves the character without skeleton.
struct Shell {
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* model   = files.character("HUM", specs(), pose_fuzz::hierarchy());
  const Skeleton* overlay = files.character("HUM_FAST", specs(), pose_fuzz::hierarchy());
  World world{"FUZZ.ZEN"};
};

Shell* shell = nullptr;

std::vector<uint8_t> entryBytes(const std::vector<uint8_t>& zip) {
  Vantor::MemReader in(zip);
  Serialize fin(in);
  if (!fin.setEntry("e")) return {};
  return SavesKit::entryRest(fin);
}

struct Visual {
  Npc npc{shell->world, size_t(-1), ""};
  Interactive mob;
  bool object = false;

  MdlVisual& v() { return npc.visual; }
  void load(const std::vector<uint8_t>& zip, uint16_t version) {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setVersion(version);
    fin.setEntry("e");
    if (object)
      v().load(fin, mob);
    else
      v().load(fin, npc);
  }
  std::vector<uint8_t> save() {
    return entryBytes(SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("e");
      if (object)
        v().save(s, mob);
      else
        v().save(s, npc);
    }));
  }
  std::vector<uint8_t> saveZip() {
    return SavesKit::writeArchive([&](Serialize& s) {
      s.setEntry("e");
      if (object)
        v().save(s, mob);
      else
        v().save(s, npc);
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shell == nullptr) shell = new Shell();
  if (size < 1) return 0;
  const bool object      = (data[0] & 1) != 0;
  const uint16_t version = versions[(data[0] >> 1) & 7];
  const uint64_t step    = uint64_t(data[0] >> 4) * 60;
  const auto zip         = FuzzArchive::stored({{"e", data + 1, size - 1}});

  auto first    = std::make_unique<Visual>();
  first->object = object;
  // A usable object has set its model up before its record is read.
  if (object) first->v().setVisual(shell->model);
  shell->world.setTickCount(0);
  try {
    first->load(zip, version);
  } catch (const std::runtime_error&) {
    return 0;
  }
  shell->world.setTickCount(first->v().pose().lastUpdateTick() + step);
  first->v().updateAnimation(object ? nullptr : &first->npc, object ? &first->mob : nullptr, shell->world, step,
                             false);
  first->v().syncAttaches();

  const auto once = first->saveZip();
  Visual back;
  back.object = object;
  if (object) back.v().setVisual(shell->model);
  back.load(once, Serialize::Current);
  if (entryBytes(once) != back.save()) std::abort();
  return 0;
}
