/*
 * Builds a whole renderer over a caller's graphics back end and takes it down again. Each object
 * made by start is built on earlier ones, so stop frees them in the reverse order. The landscapes
 * are made once and shared by all rigs.
 */
#include "rendererrig.h"

#include "commandline.h"
#include "graphics/mesh/packedmesh.h"
#include "graphics/renderer.h"
#include "graphics/shaders.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "resources.h"
#include "utils/installdetect.h"
#include "world/world.h"

#include <game_kit/argv.h>
#include <game_kit/meshes/meshfixtures.h>

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/swapchain.h>

namespace game_kit {

// Defined here because the unique_ptr members need complete types, which the header only declares.
RendererRig::RendererRig() = default;

RendererRig::~RendererRig() {
  stop();
}

void RendererRig::start(Vantor::AbstractGraphicsApi& api, std::vector<std::string> args,
                        const PackedMesh& land, const std::function<void()>& beforeRenderer) {
  // A restart must free the old objects in stop's order; assigning over the members one by one
  // would destroy the old device first.
  stop();
  device = std::make_unique<Vantor::Device>(api);
  // Puts the folder ahead of the caller's arguments, so those follow it in the command line.
  args.insert(args.begin(), {"-g", folder.root()});
  Argv a(args);
  static const InstallDetect noInstall{std::vector<InstallDetect::Root>{}};
  cmd  = std::make_unique<CommandLine>(a.argc(), a.argv(), noInstall);
  res  = std::make_unique<Resources>(*device);
  game = std::make_unique<Morrak>();
  if (beforeRenderer) beforeRenderer();
  sw       = std::make_unique<Vantor::Swapchain>(*device, nullptr);
  renderer = std::make_unique<Renderer>(*sw);
  world    = std::make_unique<World>("TEST.ZEN");
  view     = std::make_unique<WorldView>(*world, land);
  // The pipelines are built on a thread of their own; this waits for them.
  Shaders::inst();
}

// Resetting an empty pointer does nothing, so this can run twice or before any start.
void RendererRig::stop() {
  view.reset();
  world.reset();
  renderer.reset();
  sw.reset();
  game.reset();
  res.reset();
  cmd.reset();
  device.reset();
}

const PackedMesh& triangleLandscape() {
  // Built on the first call and kept until the program ends, so the returned reference outlives
  // any rig.
  static const skarda::Mesh mesh =
      meshes::worldMesh({{-100, -250, 0}, {300, 50, 0}, {0, 0, 400}}, {{0, 1, 2}});
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd);
  return packed;
}

const PackedMesh& tracedLandscape() {
  static const skarda::Mesh mesh = meshes::gridMesh(2, 1, 100.f);
  static const PackedMesh packed(mesh, PackedMesh::PK_VisualLnd, true);
  return packed;
}

void offerTracedShadows(Vantor::AbstractGraphicsApi::Props& p) {
  p.descriptors.nonUniformIndexing = true;
  p.descriptors.maxTexture         = 65536;
  p.descriptors.maxStorage         = 65536;
  p.compute.maxInvocations         = 1024;
  p.compute.maxSharedMemory        = 32768;
  // The mask has one bit for each format, at its number modulo 64. Or-ing adds these two and keeps
  // the formats already offered.
  p.storFormat |= uint64_t(1) << (uint32_t(Vantor::TextureFormat::RG32U) % 64);
  p.storFormat |= uint64_t(1) << (uint32_t(Vantor::TextureFormat::R11G11B10UF) % 64);
}

}  // namespace game_kit
