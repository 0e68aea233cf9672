#pragma once

#include <game_kit/gamefolder.h>
#include <vantor_kit/fakebackend.h>

#include <memory>

class CommandLine;
class Resources;

namespace Vantor {
class Device;
}

namespace game_kit {

// The game's resource manager over the fake GPU backend, for tests that read models, skeletons
// and animations through it without a real device: a command line over a kit game folder, the
// device and the manager, gone in reverse order. One at a time, as the game has one manager.
class FakeResources {
 public:
  FakeResources();
  FakeResources(const FakeResources&)            = delete;
  FakeResources& operator=(const FakeResources&) = delete;
  ~FakeResources();

  GameFolder& folder() { return game; }
  // The backend's log of what the manager made on the device.
  vantor_kit::FakeBackend& backend() { return api; }

 private:
  GameFolder game;
  vantor_kit::FakeBackend api;
  std::unique_ptr<Vantor::Device> device;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
};

}  // namespace game_kit
