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
#include <vantor_kit/gpuenvironment.h>

#include <Vantor/graphics/device.h>

#include <cstdlib>
#include <memory>
#include <vector>

struct BenchGpuGame {
  BenchGpuGame() {
    // The game object opens a sound device; benchmarks run without one.
    setenv("ALSOFT_DRIVERS", "null", 0);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd  = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    res  = std::make_unique<Resources>(device());
    game = std::make_unique<Morrak>();
  }

  static Vantor::Device& device() {
    static vantor_kit::GpuEnvironment env(0, false);
    static Vantor::Device dev(env.api());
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
