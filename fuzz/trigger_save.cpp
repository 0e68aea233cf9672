// A saved trigger, mover, relay or cut-scene camera through its reader. The first byte picks the
// object of the fixture level, the second the world version of the save (46 to 55); the rest is
// that object's entry after its type byte (which the target writes, so the reader gets past the
// check against the world). What loads must save and load back to the same save; the level then
// ticks, gets every kind of event, ticks again and saves.
// Read failures are expected outcomes; crashes, leaks, hangs and huge allocations are not.
#include "default_flags.h"
#include "trigger_save.h"
#include "stored_archive.h"

#include <Vantor/io/memreader.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

// The object's save entry: its type byte, which the reader checks against the object, then the bytes.
std::vector<uint8_t> entryArchive(World& w, const Vob& v, const uint8_t* data, size_t size) {
  std::vector<uint8_t> entry{uint8_t(v.vobType)};
  entry.insert(entry.end(), data, data + size);
  return FuzzArchive::stored(
      {{"worlds/" + std::string(w.name()) + "/mobsi/" + std::to_string(v.vobObjectID) + "/data", entry.data(), entry.size()}});
}

void drive(TriggerSaveKit::Level& l, Vob& v) {
  auto* t = dynamic_cast<AbstractTrigger*>(&v);
  for (int i = 0; i < 3; ++i) {
    l.w.setTickCount(l.w.tickCount() + 40);
    l.w.tick(40);
  }
  if (t != nullptr) {
    const std::string name(t->name());
    for (auto type : {TriggerEvent::T_StartupFirstTime, TriggerEvent::T_Trigger, TriggerEvent::T_Untrigger,
                      TriggerEvent::T_Move, TriggerEvent::T_ToggleEnable, TriggerEvent::T_Enable,
                      TriggerEvent::T_Touch, TriggerEvent::T_Disable, TriggerEvent::T_Startup,
                      TriggerEvent::T_Enable, TriggerEvent::T_Trigger}) {
      TriggerEvent e(name, "PLAIN", type);
      // Movers get each way of picking a key in turn, and a key past the door's last.
      if (type == TriggerEvent::T_Move) e.move = {int32_t(l.w.tickCount() / 70 % 4), 3};
      t->processEvent(e);
      l.w.setTickCount(l.w.tickCount() + 70);
      l.w.tick(70);
    }
  }
  for (int i = 0; i < 20; ++i) {
    l.w.setTickCount(l.w.tickCount() + 250);
    l.w.tick(250);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  FuzzFlags::defaults(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TriggerSaveKit::Level l;
  Vob& v                 = l.pick(data[0]);
  const uint16_t version = uint16_t(46 + data[1] % 10);
  const auto zip         = entryArchive(l.w, v, data + 2, size - 2);
  try {
    Vantor::MemReader in(zip);
    Serialize fin(in);
    fin.setVersion(version);
    v.load(fin);
  } catch (const std::exception&) {
    return 0;
  }
  // What was read is what a new save holds: a second load of it must save the same bytes, or
  // the reader or the writer loses or bends part of the state.
  const auto first = TriggerSaveKit::entryBytes(l.w, v);
  {
    TriggerSaveKit::Level again;
    Vob& u         = again.pick(data[0]);
    const auto zip = entryArchive(again.w, u, first.data(), first.size());
    Vantor::MemReader in(zip);
    Serialize fin(in);
    u.load(fin);
    if (TriggerSaveKit::entryBytes(again.w, u) != first) std::abort();
  }
  drive(l, v);
  (void)SavesKit::writeArchive([&](Serialize& s) { v.save(s); });
  return 0;
}
