#pragma once
// The game object over a kit game folder holding the script-state fixture script, and the input
// form of the script-state target: u32 length and bytes of "game/perc", the same for "game/quests",
// then the rest as "game/daedalus" (lengths beyond the input take what is left).


#include "commandline.h"
#include "game/gamescript.h"
#include "game/gamesession.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/scriptstate.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace ScriptStateFuzz {

struct Shell {
  Shell() {
    setenv("ALSOFT_DRIVERS", "null", 0);
    const auto script = game_kit::scriptStateScript().build();
    folder.file("_work/Data/Scripts/_compiled/MORRAK.DAT",
                std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
    device = std::make_unique<Vantor::Device>(backend);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd    = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res    = std::make_unique<Resources>(*device);
    morrak = std::make_unique<Morrak>();
  }

  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
};

// A binding over the fixture script with the fixture level in its session.
struct Game {
  std::unique_ptr<GameSession> session = std::make_unique<GameSession>();
  std::unique_ptr<GameScript> script   = std::make_unique<GameScript>(*session);
  game_kit::ScriptStateLevel level{*session, *script};
  ~Game() {
    // The level refers to the binding: the session that holds it goes first. Handed out of the
    // session instead, the level would be saved into its visited worlds, as a change of level
    // does, and that save cost more than all of the input's work.
    session.reset();
  }
};

inline game_kit::ScriptStateEntries split(const uint8_t* data, size_t size) {
  game_kit::ScriptStateEntries e;
  size_t at         = 0;
  const auto take = [&](std::vector<uint8_t>& out) {
    uint32_t n = 0;
    for (int i = 0; i < 4 && at < size; ++i) n |= uint32_t(data[at++]) << (8 * i);
    const size_t len = std::min<size_t>(n, size - at);
    out.assign(data + at, data + at + len);
    at += len;
  };
  take(e.perc);
  take(e.quests);
  e.daedalus.assign(data + at, data + size);
  return e;
}

inline std::vector<uint8_t> join(const game_kit::ScriptStateEntries& e) {
  std::vector<uint8_t> out;
  for (const auto* part : {&e.perc, &e.quests}) {
    const uint32_t n = uint32_t(part->size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
    out.insert(out.end(), part->begin(), part->end());
  }
  out.insert(out.end(), e.daedalus.begin(), e.daedalus.end());
  return out;
}

}  // namespace ScriptStateFuzz
