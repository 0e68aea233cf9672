// Writes the first corpus of fuzz_game_visual_records: records of a character's visual (a drawn
// one-handed weapon, an overlay, a walk and a turn playing; one without skeleton) and of a usable
// object's visual, each as the current version writes it, with the byte that selects the record,
// the version and the clock step in front.
#include "../game_pose_ops.h"

#include "game/serialize.h"
#include "graphics/mesh/mdlvisual.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/meshes/fakeresources.h>
#include <game_kit/meshes/modelfiles.h>
#include <game_kit/saves/archives.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void put(const std::filesystem::path& dir, const std::string& name, uint8_t form, const std::vector<uint8_t>& bytes) {
  std::ofstream out(dir / name, std::ios::binary);
  out.put(char(form));
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The current version, a step of 5 * 60 ms; bit 0 marks a usable object.
constexpr uint8_t current = (7 << 1) | (5 << 4);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path dir = argv[1];
  // The target reads the records against the same model files.
  game_kit::FakeResources resources;
  game_kit::ModelFiles files;
  const Skeleton* model = files.character("HUM", pose_fuzz::specs(), pose_fuzz::hierarchy());
  const Skeleton* fast  = files.character("HUM_FAST", pose_fuzz::specs(), pose_fuzz::hierarchy());
  World w("FUZZ.ZEN");
  w.setTickCount(1000);

  Npc npc(w, size_t(-1), "");
  MdlVisual& v = npc.visual;
  v.setVisual(model);
  v.setToFightMode(WeaponState::W1H);
  v.addOverlay(fast, 5000);
  v.startAnimAndGet(npc, "S_WALK", 0, BS_WALK);
  v.startAnimAndGet(npc, "T_RUNTURNL", 0, BS_NONE);
  v.updateAnimation(&npc, nullptr, w, 16, true);
  put(dir, "character", current, SavesKit::encoded([&](Serialize& s) { v.save(s, npc); }));

  Npc bare(w, size_t(-1), "");
  put(dir, "no_skeleton", current, SavesKit::encoded([&](Serialize& s) { bare.visual.save(s, bare); }));

  Interactive mob;
  MdlVisual chest;
  chest.setVisual(model);
  chest.startAnimAndGet("S_RUN", 1000, false);
  chest.updateAnimation(nullptr, &mob, w, 16, true);
  put(dir, "object", current | 1, SavesKit::encoded([&](Serialize& s) { chest.save(s, mob); }));
  return 0;
}
