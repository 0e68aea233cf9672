// Save archives from disk through the reader: fixed entries in mixed case, folder counts, every
// typed read, the header, the quest log, a stored world and its nested archive, and a script
// character record against a small fixed script. Read failures are expected outcomes.
#include "default_flags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memreader.h>
#include <game/questlog.h>
#include <game/savegameheader.h>
#include <game/serialize.h>
#include <game/worldstatestorage.h>
#include <game_kit/saves/npcscript.h>
#include <skarda/addon/npc.h>
#include <skarda/model_animation.h>
#include <skarda/vm_errors.h>
#include <world/fplock.h>
#include <world/objects/npc.h>
#include <world/world.h>

namespace {

// Runs one step and drops its read failures, so a broken entry does not keep the later steps from
// running. An exception of another type passes through and ends the run.
template <class F>
void attempt(F&& f) {
  try {
    f();
  } catch (const skarda::DaedalusVmException&) {
  } catch (const std::runtime_error&) {
  }
}

// The values are dropped; only the reading matters. The argument order fixes how an entry's bytes
// are split, and the first read that throws hides the types after it.
void typedReads(Serialize& fin) {
  bool b;
  char c;
  uint8_t u8;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  uint64_t u64;
  gtime t;
  float f;
  skarda::DaedalusDataType dt;
  WalkBit wb;
  BodyState bs;
  Attitude att;
  WeaponState ws;
  Serialize::Version ver;
  Vantor::Vec3 v;
  Vantor::Matrix4x4 m;
  skarda::AnimationSample a;
  std::string s;
  std::vector<bool> vb;
  std::vector<int32_t> vi;
  std::vector<uint8_t> vu;
  std::vector<std::string> vs;
  int32_t ai[5];
  std::string as[3];
  ScriptFn fn;
  Npc* npc;
  const Npc* cnpc;
  Interactive* mobsi;
  const WayPoint* wp;
  FpLock lock;
  fin.read(b, c, u8, u16, i32, u32, u64, t, f, dt, wb, bs, att, ws, ver, v, m, a, s, vb, vi, vu, vs, ai, as,
           fn);
  // These pointers are only filled, never followed. The caller comes here once before setting a
  // context and once with one.
  fin.read(npc, cnpc, mobsi, wp, lock);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made once and shared by all inputs; the script comes first because the VM is made from it.
  static const SavesKit::NpcScript script;
  static const std::unique_ptr<skarda::DaedalusVm> vm = script.vm();

  Vantor::MemReader in(data, size);
  Serialize fin(in);
  World context("W");
  context.addFreePoint({}, {}, "FP_A");
  context.addNpc(1, {});

  attempt([&] {
    fin.setEntry("HEADER");
    SaveGameHeader header(fin);
    // Later steps read under the version the input claims; if the header fails, this is skipped
    // and they still run.
    fin.setGlobalVersion(header.version);
    uint16_t count = 0;
    fin.read(count);
    // The count comes from the input and may be 65535, so at most four names are read.
    for (uint16_t i = 0; i < count && i < 4; ++i) {
      std::string name;
      fin.read(name);
    }
  });
  attempt([&] { fin.directorySize("worlds/"); });
  attempt([&] { fin.directorySize("Worlds/W/npc/"); });
  attempt([&] {
    fin.setEntry("Game/Session");
    typedReads(fin);
  });
  // The same entry in another case, now under version 39 and with a world holding one free point
  // and one character.
  attempt([&] {
    fin.setContext(&context);
    fin.setVersion(39);
    fin.setEntry("game/SESSION");
    typedReads(fin);
    fin.setContext(nullptr);
  });
  attempt([&] {
    fin.setEntry("game/Quests");
    QuestLog log;
    log.load(fin);
  });
  attempt([&] {
    fin.setEntry("preview.JPG");
    Vantor::Pixmap p;
    fin.read(p);
  });
  attempt([&] {
    fin.setEntry("npc");
    auto h = std::make_shared<skarda::INpc>();
    fin.readNpc(*vm, h);
  });
  attempt([&] {
    WorldStateStorage st;
    st.name = "w";
    st.load(fin);
    // The stored world's bytes are an archive of their own. The storage is declared before its
    // reader and so outlives it; if loading it throws, the nested part is skipped.
    Vantor::MemReader nestedIn(st.storage);
    Serialize nested(nestedIn);
    World w("W");
    w.addFreePoint({}, {}, "FP_A");
    w.load(nested);
  });
  return 0;
}
