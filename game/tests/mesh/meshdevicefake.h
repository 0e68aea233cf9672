#pragma once

#include "../shell/gamegpu.h"

#include "commandline.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <skarda_kit/host_folder.h>
#include <skarda_kit/ztex_writer.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

// A resource manager over the fake backend, whose buffers keep their bytes and whose log names the
// usage and heap of every buffer made. Its texture folder answers "OPAQUE.TGA" (DXT1), "PLAIN.TGA"
// (RGBA), "DEFAULT.TGA" and the eight frames "FIRE_A0.TGA" to "FIRE_A7.TGA". With rayQuery the
// device reports ray queries and a game object is made, so the options turn them on.
class MeshDeviceFake : public ::testing::Test {
 protected:
  void SetUp() override {
    oldCwd = std::filesystem::current_path();
    // The game object reads and writes its settings file in the working folder.
    std::filesystem::current_path(cwd.path());
  }
  void TearDown() override {
    game.reset();
    res.reset();
    cmd.reset();
    device.reset();
    std::error_code ec;
    std::filesystem::current_path(oldCwd, ec);
    EXPECT_FALSE(ec) << ec.message();
  }

  void start(bool rayQuery = false, bool defaultTexture = true) {
    api.props                          = vantor_kit::FakeBackend::desktopProps();
    api.props.raytracing.rayQuery      = rayQuery;
    device                             = std::make_unique<Vantor::Device>(api);
    const std::vector<skarda_kit::Rgba> red(16, skarda_kit::Rgba{255, 0, 0, 255});
    skarda_kit::ZtexWriter w(skarda::TextureFormat::DXT1, 4, 4, 1);
    w.level(0, skarda_kit::compress_dxt(skarda::TextureFormat::DXT1, 4, 4, red));
    put("_work/Data/OPAQUE-C.TEX", gamegpu::text(w.build()));
    put("_work/Data/PLAIN.TGA", gamegpu::tga(1, 1, {1, 2, 3, 4}));
    if (defaultTexture) put("_work/Data/DEFAULT.TGA", gamegpu::tga(1, 1, {9, 9, 9, 9}));
    for (int i = 0; i < 8; ++i) put("_work/Data/FIRE_A" + std::to_string(i) + ".TGA", gamegpu::tga(1, 1, {1, 1, 1, 1}));
    game_kit::Argv a({"-g", folder.root()});
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res = std::make_unique<Resources>(*device);
    if (rayQuery) game = std::make_unique<Morrak>();
    Resources::mountWork(folder.host() / "_work");
    api.log.clear();
  }

  void put(const std::string& rel, const std::string& bytes) { folder.file(rel, bytes); }

  // The logged buffers made since the log was last cleared, as "size=N usage=U heap=H".
  std::vector<std::string> buffersMade() const {
    std::vector<std::string> out;
    for (const std::string& l : api.log.with("createBuffer ")) out.push_back(l.substr(l.find(' ', 13) + 1));
    return out;
  }

  // The bytes a storage buffer holds, read back through the device.
  std::vector<uint8_t> bytes(const Vantor::StorageBuffer& b) {
    std::vector<uint8_t> out(b.byteSize());
    if (!out.empty()) device->readBytes(b, out.data(), out.size());
    return out;
  }
  template <class T>
  static std::vector<T> as(const std::vector<uint8_t>& raw) {
    std::vector<T> out(raw.size() / sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), raw.data(), out.size() * sizeof(T));
    return out;
  }

  vantor_kit::FakeBackend api;
  std::unique_ptr<Vantor::Device> device;
  skarda_kit::HostFolder cwd;
  std::filesystem::path oldCwd;
  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> game;
};
