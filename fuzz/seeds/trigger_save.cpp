// Seed corpus: every object of the target's fixture level saved at rest and again mid-way
// (fired, a mover half-way, a camera running), each under the versions that change the layout.
#include "../trigger_save.h"
#include "seedfolder.h"

#include <Vantor/io/memreader.h>
#include <game/serialize.h>
#include <game_kit/saves/archives.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The entry's bytes after its type byte, as the target takes them.
std::vector<uint8_t> body(TriggerSaveKit::Level& l, Vob& v) {
  const auto zip = SavesKit::writeArchive([&](Serialize& s) { v.save(s); });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  if (!fin.setEntry("worlds/", l.w.name(), "/mobsi/", v.vobObjectID, "/data")) return {};
  std::vector<uint8_t> out;
  uint8_t type = 0;
  fin.read(type);
  for (;;) {
    try {
      fin.checkLeft(1);
    } catch (const std::exception&) {
      break;
    }
    uint8_t b = 0;
    fin.read(b);
    out.push_back(b);
  }
  return out;
}

void put(const std::filesystem::path& dir, const std::string& name, size_t kind, uint8_t version,
         const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(char(kind));
  out.put(char(version - 46));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const auto dir = seedFolder(argc, argv);
  if (!dir) return 2;
  TriggerSaveKit::Level l;
  for (int stage = 0; stage < 2; ++stage) {
    if (stage == 1) {
      for (size_t k = 0; k < l.kinds(); ++k) {
        auto* t = dynamic_cast<AbstractTrigger*>(&l.pick(k));
        if (t != nullptr) t->processEvent(TriggerEvent(std::string(t->name()), "PLAIN", TriggerEvent::T_Trigger));
      }
      l.w.setTickCount(l.w.tickCount() + 60);
      l.w.tick(60);
    }
    for (size_t k = 0; k < l.kinds(); ++k) {
      const auto bytes = body(l, l.pick(k));
      // The current layout, and the oldest ones the reader still takes.
      for (uint8_t version : {55, 49, 47}) {
        put(*dir, "kind" + std::to_string(k) + "_s" + std::to_string(stage) + "_v" + std::to_string(version), k, version, bytes);
      }
    }
  }
  return 0;
}
