// The texts that scripts and the player hand to the running game: parameter sets of the global
// screen and time effects, developer console lines, and the camera's save record. The first byte
// picks the part (mod 3):
//   0  lines of effect parameters: "<len byte><name>|<p0>|<p1>..." started in a world, then
//      ticked, scaled, morphed, shaken and faded;
//   1  console lines, each recognised, completed and executed against a kit script, a small
//      level with a player and a camera;
//   2  a "game/camera" entry (the next byte picks the save version) read by Camera::load.
// Bad parameters and lines are expected outcomes; crashes, hangs, leaks and sanitizer reports
// are not.
#include "camera.h"
#include "game_object_shell.h"
#include "devconsole.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "game/globaleffects.h"
#include "game/savelayout.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/objects/globalfx.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <game_kit/saves/archives.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/io/memreader.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Op = skarda::DaedalusOpcode;

std::vector<std::byte> kitScript() {
  auto s = game_kit::gameScript();
  for (auto [name, cls] :
       {std::pair{"PC_HERO", "C_NPC"}, std::pair{"WOLF", "C_NPC"}, std::pair{"ITFO_APPLE", "C_ITEM"}}) {
    s.instance(name, cls, name);
    s.code().label(name).op(Op::RSR);
  }
  s.int_var("COUNTER");
  s.float_var("SPEED");
  s.string_var("GREETING");
  s.function("MAIN_FUNC");
  s.code().label("MAIN_FUNC").op(Op::RSR);
  return s.build();
}

// The game object over a kit game folder, with one session that keeps its script; each input
// gets a fresh level.
struct Shell : GameObjectShell {
  Shell() : GameObjectShell(kitScript()) {
    auto g  = std::make_unique<GameSession>();
    session = g.get();
    gs      = std::make_unique<GameScript>(*session);
    session->setCamera(std::make_unique<Camera>());
    morrak->setGame(std::move(g));
  }

  World& freshWorld() {
    session->clearWorld().reset();
    session->setWorld(std::make_unique<World>("FUZZ.ZEN"));
    World& w = *session->world();
    w.setScript(gs.get());
    w.addStartPoint({0, 0, 0}, {0, 0, 1}, "START");
    w.addFreePoint({300, 10, -40}, {0, 0, 1}, "FP_CAMPFIRE");
    w.addNpc(gs->findSymbolIndex("WOLF"), {10, 0, 10});
    w.addItem(gs->findSymbolIndex("ITFO_APPLE"), {-70, 1, 2});
    w.insertPlayer(std::make_unique<Npc>(w, gs->findSymbolIndex("PC_HERO"), ""), "START");
    return w;
  }

  GameSession* session = nullptr;
  std::unique_ptr<GameScript> gs;
  DevConsole console;
};

Shell* shell = nullptr;

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

void effects(std::string_view text) {
  World& w            = shell->freshWorld();
  GlobalEffects& glob = *w.globalFx();
  std::vector<GlobalFx> running;
  uint64_t clock = 1;
  for (std::string_view line : split(text, '\n')) {
    if (line.empty()) continue;
    const uint64_t len = uint64_t(uint8_t(line.front())) * 250;
    line.remove_prefix(1);
    const auto parts = split(line, '|');
    std::vector<std::string> argv;
    for (size_t i = 1; i < parts.size(); ++i) argv.emplace_back(parts[i]);
    running.push_back(glob.startEffect(parts[0], len, argv.data(), argv.size()));

    clock += 333;
    w.setTickCount(clock);
    uint64_t dt = 33;
    glob.scaleTime(dt);
    Vantor::Matrix4x4 proj = Vantor::Matrix4x4::mkIdentity();
    glob.morph(proj);
    Vantor::Vec3 shake;
    glob.shake(shake);
    for (const auto& b : glob.screenBlends())
      for (uint64_t now : {clock, clock + 1000, b->timeUntil, uint64_t(-1)}) {
        (void)GlobalEffects::blendFade(*b, now);
        (void)GlobalEffects::blendFrame(*b, now);
      }
    glob.tick(dt);
  }
  if (!running.empty()) glob.stopEffect("");
}

void console(std::string_view text) {
  shell->freshWorld();
  for (std::string_view line : split(text, '\n')) {
    (void)shell->console.recognize(line);
    std::string completed(line);
    shell->console.autoComplete(completed);
    shell->console.exec(line);
  }
}

void camera(const uint8_t* data, size_t size) {
  if (size < 1) return;
  const uint16_t version = (data[0] & 1) != 0 ? uint16_t(54) : uint16_t(Serialize::Current);
  const auto zip         = SavesKit::writeArchive([&](Serialize& s) {
    s.setEntry(SaveLayout::camera);
    s.writeBytes(data + 1, size - 1);
  });
  Vantor::MemReader in(zip);
  Serialize fin(in);
  fin.setVersion(version);
  Camera cam;
  try {
    cam.load(fin, nullptr);
  } catch (const std::exception&) {
    return;
  }
  (void)cam.azimuth();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (shell == nullptr) shell = new Shell();
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      effects(rest);
      break;
    case 1:
      console(rest);
      break;
    default:
      camera(data + 1, size - 1);
      break;
  }
  return 0;
}
