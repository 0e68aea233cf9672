#pragma once
// The game object over a kit game folder with the benchmark's scripts (and the side scripts), as
// the game benchmarks start it: the null sound driver, a fake graphics backend, no installation
// search. Global scripts and the binding are left to each benchmark.

#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <game_kit/gamescripts.h>
#include <game_kit/scriptimages.h>
#include <skarda_kit/fnt_writer.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/system/environment.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct BenchGame {
  // Files of the folder, by path below its root.
  using Files = std::vector<std::pair<std::string, std::vector<std::byte>>>;

  static Files mainScript(const std::vector<std::byte>& bytes) {
    return {{"_work/Data/Scripts/_compiled/MORRAK.DAT", bytes}};
  }

  // A grey uncompressed 32-bit picture, for the screens' backgrounds and cells.
  static std::vector<std::byte> screenTga(int w, int h) {
    // Sized once: g++ 12 misreads a resize of the 18-byte header as reading past it.
    std::vector<std::byte> out(18 + size_t(w * h * 4), std::byte(0x80));
    std::fill_n(out.begin(), 18, std::byte(0));
    out[2]  = std::byte(2);
    out[12] = std::byte(w);
    out[14] = std::byte(h);
    out[16] = std::byte(32);
    out[17] = std::byte(0x28);
    return out;
  }

  // A bitmap font of 128 glyphs six pixels wide, for the screens' texts.
  static std::vector<std::byte> screenFont() {
    skarda_kit::FntWriter f;
    f.height(10);
    for (int i = 0; i < 128; ++i) f.glyph({uint8_t(i == 0 ? 0 : 6), 0, 0, 1, 1});
    return f.build();
  }

  explicit BenchGame(const Files& files, bool sideScripts = true) {
    Vantor::Environment::setDefault("ALSOFT_DRIVERS", "null");
    if (sideScripts) game_kit::addSideScripts(folder);
    for (const auto& [rel, bytes] : files) put(rel, bytes);
    game_kit::Argv args({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd    = std::make_unique<CommandLine>(args.argc(), args.argv(), noInstall);
    device = std::make_unique<Vantor::Device>(backend);
    res    = std::make_unique<Resources>(*device);
    morrak = std::make_unique<Morrak>();
  }

  void put(const std::string& rel, const std::vector<std::byte>& bytes) {
    folder.file(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  game_kit::GameFolder folder;
  vantor_kit::FakeBackend backend;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> morrak;
};
