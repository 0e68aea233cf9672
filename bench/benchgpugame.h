#pragma once
// The game object over an empty kit folder on the shared lavapipe device, as the GPU benchmarks of
// the renderer start it: the null sound driver, no installation search. One per process, since the
// device outlives every benchmark.

#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/residentdrivers.h>

#include <Vantor/gapi/vulkanapi.h>
#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <cstdlib>
#include <memory>
#include <vector>

struct BenchGpuGame {
  BenchGpuGame() {
    // The game object opens a sound device; benchmarks run without one.
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd  = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res  = std::make_unique<Resources>(device());
    game = std::make_unique<Morrak>();
  }

  // Without the validation layer: its checks would be timed with the engine's recording, and its
  // own heap allocations counted as the engine's.
  static Vantor::Device& device() {
    static Vantor::VulkanApi api;
    static const bool resident = (vantor_kit::keepVulkanDriversLoaded(), true);
    static Vantor::Device dev(api);
    (void)resident;
    return dev;
  }

  static BenchGpuGame& shared() {
    static BenchGpuGame s;
    return s;
  }

  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> game;
};
