/*
 * Sets up a VisualObjects store over the recording fake device, with material pipelines served
 * from a table instead of being built from materials. Tests create items from the store, list what
 * must not be drawn in undrawn, and inspect the resulting commands or the device's call log. The
 * pipeline source is static state shared by all DrawCommands, so it is installed before the store
 * is made and removed again on teardown.
 */
#pragma once

#include "scenedrawingfixture.h"

#include "graphics/drawcommands.h"
#include "graphics/mesh/staticmesh.h"
#include "graphics/sceneglobals.h"
#include "graphics/visualobjects.h"

#include "morrak_shader.h"

#include <Vantor/graphics/device.h>

#include <map>
#include <memory>
#include <tuple>
#include <vector>

struct DrawCommandsAccess {
  static void setSource(DrawCommands::PipelineSource s) { DrawCommands::pipelineSource = std::move(s); }
  static void setLimit(DrawCommands& d, size_t n) { d.limit = n; }
  static void setOptions(DrawCommands& d, bool bindless, bool mesh, bool tess, bool vsm) {
    d.bindlessOption = bindless;
    d.meshShading    = mesh;
    d.tessellation   = tess;
    d.vsmSupported   = vsm;
  }
};

// An object store over the fake device whose material pipelines come from a table: one distinct
// pipeline per (alpha, kind of mesh, pass, bindless), none for the alphas and passes listed as
// undrawn.
class VisualObjectsFake : public SceneDrawingFake {
 protected:
  void SetUp() override {
    SceneDrawingFake::SetUp();
    // The callback captures this fixture, so leaving it installed after the test would leave a
    // dangling pointer behind.
    DrawCommandsAccess::setSource([this](const Material& m, DrawCommands::Type t, uint8_t pt, bool bindless) {
      return pipeline(m, t, pt, bindless);
    });
    scene  = std::make_unique<SceneGlobals>();
    // The store refers to the scene, which must therefore be made first and destroyed last.
    store  = std::make_unique<VisualObjects>(*scene, std::make_pair(Vantor::Vec3(), Vantor::Vec3()));
    texA   = fake.texture(onePixel(), false);
    texB   = fake.texture(onePixel(), false);
    // Drops the calls made while setting up, so a test's log begins with its own.
    api.log.clear();
  }
  void TearDown() override {
    // The store goes before the pipelines, since the source handed out plain pointers into that
    // table.
    store.reset();
    scene.reset();
    pipelines.clear();
    DrawCommandsAccess::setSource({});
    SceneDrawingFake::TearDown();
  }

  static Vantor::Pixmap onePixel() {
    Vantor::Pixmap pm(1, 1, Vantor::TextureFormat::RGBA8);
    return pm;
  }

  const Vantor::RenderPipeline* pipeline(const Material& m, DrawCommands::Type t, uint8_t pt, bool bindless) {
    for (auto& u : undrawn)
      if (u.first == m.alpha && (u.second == 0xFF || u.second == pt)) return nullptr;
    // The first request inserts an empty entry and fills it; later ones get the same address.
    // Every pipeline uses the same two shaders, because tests tell them apart by address alone.
    auto& p = pipelines[std::make_tuple(m.alpha, t, pt, bindless)];
    if (!p) {
      const Vantor::Shader vs = fake.shader(MorrakShader::triangle_vert_sprv.data, MorrakShader::triangle_vert_sprv.len);
      const Vantor::Shader fs = fake.shader(MorrakShader::copy_frag_sprv.data, MorrakShader::copy_frag_sprv.len);
      p = std::make_unique<Vantor::RenderPipeline>(
          fake.pipeline(Vantor::Topology::Triangles, Vantor::RenderState(), vs, fs));
    }
    return p.get();
  }

  Material material(Material::AlphaFunc a, const Vantor::Texture2d* tex) const {
    Material m;
    m.alpha = a;
    m.tex   = tex;
    return m;
  }

  // The store offers its commands read-only; the cast lets tests change limits and options through
  // DrawCommandsAccess.
  DrawCommands& commands() { return const_cast<DrawCommands&>(store->commands()); }

  std::unique_ptr<SceneGlobals> scene;
  std::unique_ptr<VisualObjects> store;
  Vantor::Texture2d texA, texB;
  // Alpha and pass (0xFF: every pass) that no pipeline draws.
  std::vector<std::pair<Material::AlphaFunc, uint8_t>> undrawn;
  std::map<std::tuple<Material::AlphaFunc, DrawCommands::Type, uint8_t, bool>,
           std::unique_ptr<Vantor::RenderPipeline>>
      pipelines;
};
