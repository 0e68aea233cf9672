#pragma once

#include "camera.h"

#include <game_kit/gamefolder.h>

#include <Vantor/gapi/abstractgraphicsapi.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandLine;
class Morrak;
class PackedMesh;
class Renderer;
class Resources;
class World;
class WorldView;

namespace Vantor {
class Device;
class Swapchain;
}  // namespace Vantor

namespace game_kit {

// A game object and its renderer over a graphics back end the caller owns (a fake one that logs
// what is recorded, as a rule), with a world view over a landscape of the caller's. Everything the
// renderer reads at start (the command line, the device's capabilities) is fixed by `start`; a rig
// can be stopped and started again with other ones.
class RendererRig {
 public:
  RendererRig();
  RendererRig(const RendererRig&)            = delete;
  RendererRig& operator=(const RendererRig&) = delete;
  ~RendererRig();

  // The device over `api`, the game object started with `args` (after "-g" and the folder), the
  // renderer and a world view over `land`. `beforeRenderer` runs once the game object exists, for
  // settings and options that the renderer reads when it is made.
  void start(Vantor::AbstractGraphicsApi& api, std::vector<std::string> args, const PackedMesh& land,
             const std::function<void()>& beforeRenderer = {});
  // Frees all of it, the world first and the device last; nothing happens when nothing is started.
  void stop();

  std::unique_ptr<Vantor::Device> device;
  GameFolder folder;
  std::unique_ptr<CommandLine> cmd;
  std::unique_ptr<Resources> res;
  std::unique_ptr<Morrak> game;
  std::unique_ptr<Vantor::Swapchain> sw;
  std::unique_ptr<Renderer> renderer;
  std::unique_ptr<World> world;
  std::unique_ptr<WorldView> view;
  Camera camera;
};

// The landscapes the renderer is tried over: one triangle of landscape, and a 2 x 1 grid of quads
// packed with its two-wide hierarchy for the software tracer and the traced shadows.
const PackedMesh& triangleLandscape();
const PackedMesh& tracedLandscape();

// What the traced shadows ask of a device: bindless arrays, work groups of 1,024 threads with
// 32 KiB of shared memory, and the storage formats of their tile bins and point-light colour.
void offerTracedShadows(Vantor::AbstractGraphicsApi::Props& p);

}  // namespace game_kit
