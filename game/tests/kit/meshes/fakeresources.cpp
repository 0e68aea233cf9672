/*
 * Sets up a resource manager on a fake graphics backend. The backend's properties are filled in
 * before the device is made from it, and the manager is built on that device.
 */
#include "fakeresources.h"

#include <game_kit/argv.h>

#include "commandline.h"
#include "resources.h"
#include "utils/installdetect.h"

#include <Vantor/graphics/device.h>

namespace game_kit {

FakeResources::FakeResources() {
  api.props = vantor_kit::FakeBackend::desktopProps();
  device    = std::make_unique<Vantor::Device>(api);
  Argv a({"-g", game.root()});
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  cmd = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
  res = std::make_unique<Resources>(*device);
}

FakeResources::~FakeResources() {
  // The manager refers to the device, so it goes first.
  res.reset();
  cmd.reset();
  device.reset();
}

}  // namespace game_kit
