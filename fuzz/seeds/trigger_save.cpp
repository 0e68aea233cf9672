// Seed corpus: every object of the target's fixture level saved at rest and again mid-way
// (fired, a mover half-way, a camera running), each under every version that changes the layout.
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
      const auto bytes = TriggerSaveKit::entryBytes(l.w, l.pick(k));
      // The current layout, and each older one the reader still takes: 50 added the mover's
      // target key, 49 the code master's count, 48 the tick flag, 47 the delayed event.
      for (uint8_t version : {55, 49, 48, 47, 46}) {
        put(*dir, "kind" + std::to_string(k) + "_s" + std::to_string(stage) + "_v" + std::to_string(version), k, version, bytes);
      }
    }
  }
  return 0;
}
