#pragma once
// The global game object over a kit game folder holding one compiled script: what the targets that
// run game code need around them (fake graphics, the null sound driver, no search for an
// installation). Made once per run; a target's own members come after it and go before it.

#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

struct GameObjectShell {
  explicit GameObjectShell(std::vector<std::byte> compiled) : script(std::move(compiled)) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    folder = std::make_unique<game_kit::GameFolder>();
    folder->file("_work/Data/Scripts/_compiled/MORRAK.DAT",
                 std::string_view(reinterpret_cast<const char*>(script.data()), script.size()));
    device = std::make_unique<Vantor::Device>(backend);
    game_kit::Argv args({"-g", folder->root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd    = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res    = std::make_unique<Resources>(*device);
    morrak = std::make_unique<Morrak>();
  }

  std::vector<std::byte> script;
  std::unique_ptr<game_kit::GameFolder> folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
};
