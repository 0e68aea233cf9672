#pragma once

#include "rendereraccess.h"

#include <game_kit/graphics/rendererrig.h>
#include <vantor_kit/fakebackend.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A game object and a renderer over the fake backend, whose log shows every pass, attachment,
// binding and dispatch the scene frame records. A suite sets the backend's capabilities in `api`
// before it starts the renderer; a table of cases can stop it (TearDown) and start it again.
class RendererFakeFixture : public ::testing::Test, protected game_kit::RendererRig {
 protected:
  ~RendererFakeFixture() override;
  void TearDown() override { stop(); }

  // Compute programs of the fake backend report `group` as their work group, so that dispatches
  // by thread count come out in whole groups. The log starts empty once the pipelines are built.
  void startRenderer(std::vector<std::string> args, const PackedMesh& land, Vantor::IVec3 group,
                     const std::function<void()>& beforeRenderer = {});
  // A device that passes the virtual-shadow check (work groups, shared memory, clip distances,
  // viewport), with the bindless arrays the traced shadows need and ray queries when asked.
  void offerShadowTechniques(bool rayQuery);

  // Records one scene frame into a fresh 64 x 64 target and returns the log lines of the frame.
  std::vector<std::string> frame(uint8_t fId = 0);

  // The lines that start with `prefix`, without it.
  static std::vector<std::string> only(const std::vector<std::string>& lines, const std::string& prefix);
  static size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix);
  // The lines after the first `marker` up to the next marker.
  static std::vector<std::string> section(const std::vector<std::string>& lines, const std::string& marker);
  // The commands after every `marker` up to the next marker, without resources made or freed on
  // the way and without barriers.
  static std::vector<std::string> step(const std::vector<std::string>& lines, const std::string& marker);
  // The name of what the first "bind" of `slot` in `cmds` bound (empty when nothing was).
  static std::string boundAt(const std::vector<std::string>& cmds, int slot);

  vantor_kit::FakeBackend api;
};
