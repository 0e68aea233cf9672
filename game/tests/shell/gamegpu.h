#pragma once

#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <game_kit/argv.h>
#include <game_kit/gamefolder.h>
#include <vantor_kit/gpuenvironment.h>

#include <Vantor/graphics/device.h>
#include <skarda_kit/host_folder.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace gamegpu {

inline std::string text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An uncompressed 32-bit TGA of w x h pixels, each given as r, g, b, a; rows top first.
inline std::string tga(uint8_t w, uint8_t h, const std::vector<uint8_t>& rgba) {
  std::string out(18, '\0');
  out[2]  = 2;  // true colour, uncompressed
  out[12] = char(w);
  out[14] = char(h);
  out[16] = 32;
  out[17] = 0x28;  // 8 alpha bits, origin at the top left
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    out += char(rgba[i + 2]);
    out += char(rgba[i + 1]);
    out += char(rgba[i + 0]);
    out += char(rgba[i + 3]);
  }
  return out;
}

// An uncompressed 32-bit TGA of any size (to 65535 a side), every pixel the same.
inline std::string tgaOf(int w, int h) {
  std::string out(18, '\0');
  out[2]  = 2;
  out[12] = char(w & 0xff);
  out[13] = char(w >> 8);
  out[14] = char(h & 0xff);
  out[15] = char(h >> 8);
  out[16] = 32;
  out[17] = 0x28;
  out.append(size_t(w) * size_t(h) * 4, char(0x80));
  return out;
}

// One Vulkan device for a whole suite (lavapipe in the test environment); each test makes its own
// game folder, command line and resource manager on it.
class GameGpu : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    try {
      env = new vantor_kit::GpuEnvironment(0, false);
      dev = new Vantor::Device(env->api());
    } catch (const std::exception& e) {
      // Each test then fails at its start, naming the cause.
      failure = e.what();
    }
  }
  static void TearDownTestSuite() {
    delete dev;
    dev = nullptr;
    if (env != nullptr) {
      env->shutdown();
      EXPECT_TRUE(env->validationErrors().empty()) << env->joinedErrors();
    }
    delete env;
    env = nullptr;
  }

 protected:
  void TearDown() override {
    res.reset();
    cmd.reset();
  }

  // Parses the command line over the game folder (plus extra arguments) and makes the manager.
  void start(std::vector<std::string> args = {}) { startAt(folder.root(), std::move(args)); }
  void startAt(const std::string& root, std::vector<std::string> args = {}) {
    if (dev == nullptr)
      throw std::runtime_error("no Vulkan device (run under tools/with-display): " + failure);
    args.insert(args.begin(), {"-g", root});
    game_kit::Argv a(args);
    static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
    cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
    res = std::make_unique<Resources>(*dev);
  }

  // Writes bytes to a file of the game folder.
  void put(std::string_view rel, const std::vector<std::byte>& bytes) { folder.file(rel, text(bytes)); }
  void put(std::string_view rel, std::string_view bytes) { folder.file(rel, bytes); }

  static std::vector<uint8_t> pixels(const Vantor::Texture2d& t) {
    const Vantor::Pixmap pm = dev->readPixels(t);
    const auto* p           = static_cast<const uint8_t*>(pm.data());
    return std::vector<uint8_t>(p, p + pm.dataSize());
  }

  static inline vantor_kit::GpuEnvironment* env = nullptr;
  static inline Vantor::Device* dev             = nullptr;
  static inline std::string failure;

  game_kit::GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
};

}  // namespace gamegpu
