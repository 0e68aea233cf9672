/*
 * Draws frames through the renderer over the fake backend and compares the text log, together with
 * renderer state read through `RendererAccess`, with fixed expectations. A test sets capabilities,
 * calls `build`, changes settings, time or camera, and then records a frame or calls the renderer
 * directly. Many tests run a table of cases, and where a row needs a fresh renderer it stops the
 * previous one first. The backend `api` outlives those restarts, so capabilities set for one row
 * stay until another row replaces them. Log text is compared exactly, so pass order, attachment
 * order and marker names are all part of what is checked.
 */
#include "rendererfakefixture.h"

#include "camera.h"
#include "game/gamesession.h"
#include "graphics/renderer.h"
#include "graphics/rendertargets.h"
#include "graphics/worldview.h"
#include "morrak.h"
#include "rendereraccess.h"
#include "resources.h"
#include "ui/inventorymenu.h"
#include "ui/videowidget.h"
#include "utils/keycodec.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/graphics/sunclock.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/fakebackend.h>

#include <Vantor/graphics/device.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using Vantor::Matrix4x4;
using Vantor::Vec3;

// A game object and a renderer over the fake backend, whose log shows every pass, attachment and
// marker recorded. The backend can be given capabilities before the game object reads them.
class RendererFake : public RendererFakeFixture {
 protected:
  void build(std::vector<std::string> args                             = {},
             const std::function<void(vantor_kit::FakeBackend&)>& caps = {}) {
    if (caps) caps(api);
    // With groups of 64 x 1 x 1, a dispatch over 64 x 32 x 1 threads is logged as 1 x 32 x 1
    // groups.
    startRenderer(std::move(args), game_kit::triangleLandscape(), Vantor::IVec3(64, 1, 1));
  }
  // Puts a session with a world (and so a world view) and a camera into the game object.
  void stageSession() {
    // The session is filled before the game takes ownership of it. Afterwards its world is reached
    // through `game->world()` and `game->worldView()`, while `frame` goes on drawing the fixture's
    // own `view` and `camera`.
    auto session = std::make_unique<GameSession>();
    session->setWorld(std::make_unique<World>("STAGED.ZEN"));
    session->setCamera(std::make_unique<Camera>());
    game->setGame(std::move(session));
  }
  // Each pass begun, with the markers recorded inside it, as "WxH [attachments] | marker, marker".
  static std::vector<std::string> passes(const std::vector<std::string>& lines) {
    // A marker is added to the last pass begun, even if that pass has already ended, and markers
    // before the first pass are dropped. Texture ids are removed so that the text does not depend
    // on numbering: "beginRendering 64x64 [tex9 RGBA8 discard/preserve]" followed by "marker
    // Tonemapping" becomes "64x64 [RGBA8 discard/preserve] | Tonemapping".
    std::vector<std::string> out;
    for (const auto& l : lines) {
      if (l.rfind("beginRendering ", 0) == 0)
        out.push_back(std::regex_replace(l.substr(15), std::regex("(tex|sw)[0-9]+ "), ""));
      else if (l.rfind("marker ", 0) == 0 && !out.empty())
        out.back() += " | " + l.substr(7);
    }
    return out;
  }
};

}  // namespace

TEST_F(RendererFake, SceneFramePassesAttachmentsAndMarkersInOrder) {
  build();
  const std::vector<std::string> lines = frame();
  // The positions in this list matter further down, where the same passes are looked up by index:
  // 4 is the occluder depth, 5 the G-buffer, 8 the lighting, 10 the water and 11 the sun and
  // translucent pass.
  const std::vector<std::string> want  = {
       "256x64 [R11G11B10UF discard/preserve] | Sky LUT",
       "32x32 [R11G11B10UF discard/preserve] | Sky LUT",
       "128x64 [RGBA32F discard/preserve] | Sky LUT",
       "512x256 [RGBA32F discard/preserve] | Sky LUT",
       "640x480 [Depth32F clear/preserve] | HiZ-occluders | HiZ-mip | Visibility",
       "640x480 [RGBA8 clear/preserve] [R32U clear/preserve] [Depth32F preserve/preserve] | GBuffer",
       "2048x2048 [Depth16 clear/preserve] | ShadowMap #0",
       // The compute passes that follow the cascades record their markers outside a pass.
       "2048x2048 [Depth16 clear/preserve] | ShadowMap #1 | Irradiance | Exposure | SSAO | Fog-LUTs",
       "640x480 [R11G11B10UF clear/preserve] [Depth32F readonly/readonly] | DirectSunLight | AmbientLight | Sky",
       "640x480 [R11G11B10UF discard/preserve] [R32F discard/preserve] | Stash scene",
       "640x480 [R11G11B10UF preserve/preserve] [RGBA8 clear/preserve] [R32U clear/preserve] "
       "[Depth32F preserve/preserve] | GWater",
       "640x480 [R11G11B10UF preserve/preserve] [Depth32F preserve/preserve] | Sun&Moon | Translucent",
       // The default settings ask for the high-quality fog.
       "640x480 [R11G11B10UF preserve/preserve] | Reflections | Fog",
       "64x64 [RGBA8 discard/preserve] | Tonemapping",
  };
  EXPECT_EQ(passes(lines), want);
  // The pass list leaves out what comes before the first pass, so only this list covers "Update
  // globals", the first "Visibility" and the first of the five "Sky LUT" markers.
  const std::vector<std::string> markers = {
      "Update globals", "Visibility",     "Sky LUT",      "Sky LUT",      "Sky LUT",    "Sky LUT",
      "Sky LUT",        "HiZ-occluders",  "HiZ-mip",      "Visibility",   "GBuffer",    "ShadowMap #0",
      "ShadowMap #1",   "Irradiance",     "Exposure",     "SSAO",         "Fog-LUTs",   "DirectSunLight",
      "AmbientLight",   "Sky",            "Stash scene",  "GWater",       "Sun&Moon",    "Translucent",
      "Reflections",    "Fog",            "Tonemapping"};
  EXPECT_EQ(only(lines, "marker "), markers);

  // The occluder depth, the G-buffer's depth and the lit scene's depth are one buffer, and the
  // stash copies the lit scene and that depth.
  auto names = [](const std::string& l) {
    // Collects the texture ids of one pass in attachment order. The G-buffer line has two colour
    // targets and then depth, so index 2 is its depth; the water pass has three colour targets, so
    // its depth is index 3.
    std::vector<std::string> out;
    static const std::regex name("\\[(tex[0-9]+) ");
    for (std::sregex_iterator it(l.begin(), l.end(), name), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  };
  const std::vector<std::string> begun = only(lines, "beginRendering ");
  // Fatal on a mismatch, because the lines below index into `begun` without checking its size.
  ASSERT_EQ(begun.size(), want.size());
  const std::string depth = names(begun[4])[0], lit = names(begun[8])[0];
  EXPECT_EQ(names(begun[5])[2], depth);
  EXPECT_EQ(names(begun[8])[1], depth);
  EXPECT_EQ(names(begun[10])[0], lit);
  EXPECT_EQ(names(begun[10])[3], depth);
  EXPECT_EQ(names(begun[11]), (std::vector<std::string>{lit, depth}));
  // Searched over the whole frame and not just the stash pass, so a second pass binding the lit
  // scene to slot 0 or the depth to slot 1 would also fail here.
  EXPECT_EQ(only(lines, "bind 0 " + lit).size(), 1u);
  EXPECT_EQ(only(lines, "bind 1 " + depth).size(), 1u);
}

TEST_F(RendererFake, CascadesAndFrustumsFollowTheSunAndTheShadowTechnique) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    float sunY;
    // The "ShadowMap" markers expected in the frame, in order; empty when neither cascade is
    // drawn.
    std::vector<std::string> cascades;
    // True when the sun is too low and both cascade frustums must reject everything. It is
    // separate from `cascades`, because the passes are still recorded in that case.
    bool frustumsCleared;
    Renderer::SunLight sun;
    Renderer::PointLight point;
    // Whether the renderer asks for a ray tracing scene. Ray query needs one and virtual shadows
    // alone do not, but GI on top of virtual shadows needs it again.
    bool tlas;
  };
  const float inf  = std::numeric_limits<float>::infinity();
  // The sun rows close in on the limit from both sides: at a height of -0.02 the cascades still
  // cull normally, at -0.025 their frustums are cleared. The other rows keep the sun at 0.6, so
  // that only the arguments differ.
  const Row rows[] = {
      {"plain, sun up",
       {"-rt", "0"},
       0.6f,
       {"ShadowMap #0", "ShadowMap #1"},
       false,
       Renderer::SunLight::Shadow,
       Renderer::PointLight::Plain,
       false},
      {"plain, sun just under the limit",
       {"-rt", "0"},
       -0.02f,
       {"ShadowMap #0", "ShadowMap #1"},
       false,
       Renderer::SunLight::Shadow,
       Renderer::PointLight::Plain,
       false},
      {"plain, sun at the limit",
       {"-rt", "0"},
       -0.025f,
       {"ShadowMap #0", "ShadowMap #1"},
       true,
       Renderer::SunLight::Shadow,
       Renderer::PointLight::Plain,
       false},
      {"virtual shadows",
       {"-rt", "0", "-vsm", "1"},
       0.6f,
       {},
       false,
       Renderer::SunLight::Vsm,
       Renderer::PointLight::Vsm,
       false},
      {"ray-traced shadows",
       {"-rt", "0", "-rtsm", "1", "-bl", "1"},
       0.6f,
       {"ShadowMap #1"},
       false,
       Renderer::SunLight::Rtsm,
       Renderer::PointLight::Plain,
       false},
      {"ray query",
       {"-rt", "1"},
       0.6f,
       {"ShadowMap #0", "ShadowMap #1"},
       false,
       Renderer::SunLight::RayQuery,
       Renderer::PointLight::RayQuery,
       true},
      {"ray query with virtual shadows",
       {"-rt", "1", "-vsm", "1"},
       0.6f,
       {},
       false,
       Renderer::SunLight::Vsm,
       Renderer::PointLight::Vsm,
       false},
      {"GI with virtual shadows",
       {"-rt", "1", "-gi", "1", "-vsm", "1"},
       0.6f,
       {"ShadowMap #1"},
       false,
       Renderer::SunLight::Vsm,
       Renderer::PointLight::Vsm,
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Also runs for the first row, before anything has been started in this test, so `stop` has to
    // accept that.
    TearDown();
    // Every row gets the same capable device, the plain ones too, so the technique is chosen by
    // the arguments and not by what the device lacks.
    offerShadowTechniques(true);
    build(r.args);
    world->setTime(game_kit::lastMorningTimeAtSunHeight(*view->gSky, r.sunY));
    camera.setViewProj(Matrix4x4(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0.5f, 0, 0, 1, 2));
    // The two matrices differ in scale so that swapped cascades are noticed: 0.01 spans 2 / 0.01 =
    // 200 units across the clip range from -1 to 1, and 0.002 spans 1000.
    const Matrix4x4 cascade[2] = {
        Matrix4x4(0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.001f, 0.5f, 0, 0, 0, 1),
        Matrix4x4(0.002f, 0, 0, 0, 0, 0.002f, 0, 0, 0, 0, 0.0005f, 0.5f, 0, 0, 0, 1)};
    // Fixing the matrices by hand makes the expected `mat` of each frustum known exactly, whatever
    // the row's sun height.
    for (size_t i = 0; i < 2; ++i) camera.setViewShadow(i, cascade[i], cascade[i]);
    std::vector<std::string> cascades;
    // The frame has to be drawn before the checks below, because drawing it also updates the
    // frustums they read.
    for (const auto& m : only(frame(), "marker "))
      if (m.rfind("ShadowMap", 0) == 0) cascades.push_back(m);
    EXPECT_EQ(cascades, r.cascades);
    EXPECT_EQ(RendererAccess::sunChoice(*renderer), r.sun);
    EXPECT_EQ(RendererAccess::pointChoice(*renderer), r.point);
    EXPECT_EQ(renderer->requiresTlas(), r.tlas);

    const Frustrum& main = RendererAccess::frustrum(*renderer, SceneGlobals::V_Main);
    // The main frustum has the renderer's own size, not that of the 64 x 64 target that `frame`
    // draws into.
    EXPECT_EQ(main.width, 640u);
    EXPECT_EQ(main.height, 480u);
    EXPECT_EQ(main.mat, camera.viewProj());
    EXPECT_EQ(RendererAccess::frustrum(*renderer, SceneGlobals::V_HiZ).planes, main.planes);
    // This pairing holds in every row, including the one where the cascade frustums are cleared,
    // so the virtual shadow view is cleared together with the second cascade.
    EXPECT_EQ(RendererAccess::frustrum(*renderer, SceneGlobals::V_Vsm).planes,
              RendererAccess::frustrum(*renderer, SceneGlobals::V_Shadow1).planes);
    for (size_t i = 0; i < 2; ++i) {
      const Frustrum& f = RendererAccess::frustrum(*renderer, i);
      if (r.frustumsCleared) {
        // With `w` at minus infinity, the signed distance of any finite point to the plane is
        // minus infinity too, so no position of an object can bring it inside.
        EXPECT_EQ(f.planes[0].w, -inf);
        EXPECT_EQ(f.width, 0u);
      } else {
        // The width is compared with the shadow map itself and not with 2048, because this branch
        // also runs for rows that draw only one cascade or none. The matrix must be the cascade's
        // own even then.
        EXPECT_EQ(f.width, uint32_t(RendererAccess::shadowMap(*renderer, i).w()));
        EXPECT_EQ(f.mat, cascade[i]) << "cascade " << i << " culls by its own matrix";
        EXPECT_NE(f.planes[0].w, -inf);
      }
    }
    // The scene's frustums are what the renderer made.
    EXPECT_EQ(view->sGlobal->frustrum[SceneGlobals::V_Main].planes, main.planes);
    // The same in every row: (1000000, -99990, 100000), independent of the projection set above.
    EXPECT_EQ(RendererAccess::clipInfo(*renderer), Vec3(10.f * 100000.f, 10.f - 100000.f, 100000.f));
  }
}

// The sky's sun moves at the start of a frame: the cascades that frame culls and draws with, and
// the ones the scene's programs read, follow the sun of that frame, not the one before.
TEST_F(RendererFake, CascadesFollowTheSunOfTheSameFrame) {
  // Without ray query and with "-rt 0" the sun uses the ordinary cascades. The cascade matrices
  // are not fixed by hand here, so the camera derives them from the sun's direction.
  offerShadowTechniques(false);
  build({"-rt", "0"});
  camera.setViewProj(Matrix4x4(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.25f, 0.5f, 0, 0, 1, 2));
  world->setTime(game_kit::lastMorningTimeAtSunHeight(*view->gSky, 0.3f));
  // This frame leaves the renderer and the scene with the cascades of the 0.3 sun. If the next
  // frame computed its cascades before moving the sun, it would still use these and fail below.
  frame();
  // Kept by value, since the next frame moves the light.
  const Vec3 before = view->mainLight().dir();
  world->setTime(game_kit::lastMorningTimeAtSunHeight(*view->gSky, 0.8f));
  frame();
  const Vec3 sun = view->mainLight().dir();
  // Fatal, because the comparisons below mean something only if the second frame really brought
  // the sun to the new height.
  ASSERT_NEAR(sun.y, 0.8f, 1e-3f);
  EXPECT_EQ(view->mainLightDir(), sun);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Computed afresh from this frame's sun, then compared with each place that holds a cascade
    // matrix: the culling frustum, the scene's getter and the data uploaded to the shaders. The
    // last has its own variant of the matrix, which is checked separately.
    const Matrix4x4 want = camera.viewShadow(sun, i);
    ASSERT_FALSE(want == camera.viewShadow(before, i)) << "the two suns must give different cascades";
    EXPECT_EQ(RendererAccess::frustrum(*renderer, i).mat, want) << "culling";
    EXPECT_EQ(view->sGlobal->viewShadow(i), want) << "the scene's programs";
    EXPECT_EQ(view->sGlobal->uboGlobalCpu.viewShadowLwc[i], camera.viewShadowLwc(sun, i));
  }
  EXPECT_EQ(view->sGlobal->uboGlobalCpu.sunDir, sun) << "the lighting's sun";
}

TEST_F(RendererFake, TargetsFollowTheInternalResolution) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    float vidResIndex;
    Vantor::Size scene;
    // Zero by zero means that no separate interface depth exists. At full resolution none is made;
    // at a reduced one the interface gets a depth buffer of the full 640 x 480.
    Vantor::Size zbufferUi;
    Vantor::Size hiZ;
    // Expected both for the anti-aliasing resources and for the `aaEnabled` setting, so asking for
    // it at a reduced resolution must leave the setting off as well.
    bool cmaa2;
  };
  const Row rows[] = {
      {"full", {}, 0, {640, 480}, {0, 0}, {64, 32}, false},
      {"three quarters", {}, 1, {480, 360}, {640, 480}, {64, 64}, false},
      {"half", {}, 2, {320, 240}, {640, 480}, {64, 32}, false},
      {"anti-aliasing at full resolution", {"-aa", "1"}, 0, {640, 480}, {0, 0}, {64, 32}, true},
      {"anti-aliasing asked for at three quarters", {"-aa", "1"}, 1, {480, 360}, {640, 480}, {64, 64}, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    build(r.args);
    // Written after the start, so the targets are resized on a running renderer. The full-size
    // rows write 0 explicitly, so they do not rely on what an earlier row left.
    Morrak::settingsSetF("INTERNAL", "vidResIndex", r.vidResIndex);
    EXPECT_EQ(RendererAccess::sceneLinearSize(*renderer), r.scene);
    EXPECT_EQ(RendererAccess::gbufNormalSize(*renderer), r.scene);
    EXPECT_EQ(renderer->width(), uint32_t(r.scene.w));
    const Vantor::ZBuffer& ui = RendererAccess::zbufferUi(*renderer);
    EXPECT_EQ(Vantor::Size(ui.w(), ui.h()), r.zbufferUi);
    const Vantor::StorageImage& hiZ = RendererAccess::hiZ(*renderer);
    EXPECT_EQ(Vantor::Size(hiZ.w(), hiZ.h()), r.hiZ);
    EXPECT_GT(hiZ.mipCount(), 1u);
    EXPECT_FALSE(RendererAccess::hiZCounterIsImage(*renderer)) << "the fake device has no image atomics";
    // One entry for each 4 x 4 block of the first level, laid out in a single row: 64 x 32 gives
    // 16 * 8 = 128 entries and 64 x 64 gives 16 * 16 = 256.
    EXPECT_EQ(RendererAccess::hiZCounterSize(*renderer), Vantor::Size(r.hiZ.w / 4 * (r.hiZ.h / 4), 1));
    EXPECT_EQ(RendererAccess::hasCmaa2(*renderer), r.cmaa2);
    EXPECT_EQ(renderer->currentSettings().aaEnabled, r.cmaa2);
  }
}

TEST_F(RendererFake, OnlyAResolutionChangeRebuildsTheTargetsAndItEmptiesThePassImages) {
  build();
  Vantor::StorageImage& swr = RendererAccess::swrOutput(*renderer);
  // Gives this pass image a texture at the current size, so that there is something to keep across
  // the gamma change and something to lose on the resolution change.
  RenderTargets::usesImage2d(swr, Vantor::TextureFormat::R32U, 640, 480);
  // From here on the log shows only what the settings change creates, not the start or the image
  // above.
  api.log.clear();
  Morrak::settingsSetF("VIDEO", "zVidGamma", 0.8f);
  // Every settings change makes the cascades again (they do not depend on the screen), nothing else.
  for (const auto& l : only(api.log.lines, "createTexture "))
    EXPECT_NE(l.find(" 2048x2048 "), std::string::npos) << l;
  EXPECT_FALSE(swr.isEmpty());
  Morrak::settingsSetF("INTERNAL", "vidResIndex", 2);
  EXPECT_GT(api.log.count("createTexture"), 0u);
  EXPECT_TRUE(swr.isEmpty()) << "a pass image is made again at the new size on its first use";
  EXPECT_EQ(RendererAccess::sceneLinearSize(*renderer), Vantor::Size(320, 240));
}

TEST_F(RendererFake, SkyImagesHaveFixedSizesAndSceneColourFallsBackWhereItCannotBeSampled) {
  build();
  const Vantor::Size want[] = {{2, 1}, {256, 64}, {32, 32}, {128, 64}, {512, 256}, {3, 2}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(RendererAccess::skyImage(*renderer, i), want[i]) << i;
  EXPECT_EQ(RendererAccess::sceneLinearFormat(*renderer), Vantor::TextureFormat::R11G11B10UF);

  RenderTargets::Props p = vantor_kit::FakeBackend::desktopProps();
  EXPECT_EQ(RenderTargets::sceneColorFormat(p), Vantor::TextureFormat::R11G11B10UF);
  // The mask has one bit per format, at the position of the format's enum value. Clearing this one
  // bit leaves every other format sampleable, so the fallback is caused by this format alone. The
  // shift is done in 64 bits to match the width of the mask.
  p.setSamplerFormats(p.smpFormat & ~(uint64_t(1) << uint32_t(Vantor::TextureFormat::R11G11B10UF)));
  EXPECT_EQ(RenderTargets::sceneColorFormat(p), Vantor::TextureFormat::RGBA16F);
}

TEST_F(RendererFake, OuterFrameClearsUnderAVideoAndDrawsTheInventoryPasses) {
  build();
  stageSession();
  KeyCodec keys;
  InventoryMenu inventory(keys);
  World& world = *game->world();
  Npc& hero    = *world.insertPlayer(std::make_unique<Npc>(world, size_t(-1), ""), "");
  hero.hnpc    = std::make_shared<skarda::INpc>();
  VideoWidget video;
  Vantor::VectorImage::Mesh ui, counters;
  // Records one outer frame. The log is cleared first and returned by value, so each row sees only
  // its own frame and its result survives the next clear.
  auto record = [&] {
    api.log.clear();
    Vantor::CommandBuffer cb = device->commandBuffer();
    {
      auto enc = cb.startEncoding(*device);
      renderer->draw(enc, 0, 1, ui, counters, inventory, video);
    }
    return api.log.lines;
  };
  struct Row {
    const char* what;
    std::function<void()> stage;
    std::vector<std::string> passes;
  };
  // The rows share one renderer, inventory and video widget, so their order matters: the last row
  // has to close the inventory that the second one opened. An empty pass list marks the ordinary
  // frame, which is checked by its first and last pass only.
  const Row rows[] = {
      {"a frame of the game", [] {}, {}},
      {"the inventory open",
       [&] { inventory.open(hero); },
       {"640x480 [preserve/preserve] | UI",
        "640x480 [preserve/preserve] [Depth32F clear/preserve] | Inventory",
        "640x480 [preserve/preserve] | Inventory-counters"}},
      {"a video playing",
       [&] {
         inventory.close();
         video.pushVideo("INTRO");
       },
       {"640x480 [clear/preserve]", "640x480 [preserve/preserve] | UI"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    r.stage();
    std::vector<std::string> got = passes(record());
    // Swapchain images carry no format of their own.
    for (auto& p : got) p = std::regex_replace(p, std::regex("\\[Undefined "), "[");
    if (r.passes.empty()) {
      // The scene frame, then the interface over the swapchain image.
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got.front(), "640x480 [Depth32F clear/preserve] | HiZ-occluders | HiZ-mip");
      EXPECT_EQ(got.back(), "640x480 [preserve/preserve] | UI");
      continue;
    }
    // Compares only the last passes, so the scene passes before them do not matter. The `min`
    // keeps the start inside the vector when fewer passes were recorded than expected: with 2
    // recorded and 3 wanted it takes both, and the comparison fails in the normal way.
    std::vector<std::string> tail(got.end() - long(std::min(got.size(), r.passes.size())), got.end());
    EXPECT_EQ(tail, r.passes);
    // The comparison of the tail alone would also accept scene passes before the clear, so the
    // total is checked too: one clearing pass and one for the interface.
    if (std::string(r.what) == "a video playing") EXPECT_EQ(got.size(), 2u) << "no scene under a video";
  }
}

TEST_F(RendererFake, ScreenshotIsOneSceneFrameAtTheInternalSize) {
  build();
  stageSession();
  Morrak::settingsSetF("INTERNAL", "vidResIndex", 1);
  // Cleared after the resolution change, so that an idle wait logged by the rebuild cannot satisfy
  // the order check at the end.
  api.log.clear();
  const Vantor::Attachment shot = renderer->screenshoot(1);
  EXPECT_EQ(Vantor::Size(shot.w(), shot.h()), Vantor::Size(480, 360));
  EXPECT_EQ(textureCast(shot).format(), Vantor::TextureFormat::RGBA8);
  // Exactly one G-buffer pass and no interface marker show that the scene was drawn once and that
  // the outer frame's interface was left out.
  EXPECT_EQ(api.log.count("marker GBuffer"), 1u);
  EXPECT_EQ(api.log.count("marker UI"), 0u);
  EXPECT_LT(api.log.find("waitIdle"), api.log.find("marker GBuffer")) << "the device goes idle first";
}

TEST_F(RendererFake, TogglesNeedTheirCapabilitiesAndRebuildWhatDependsOnThem) {
  struct Row {
    const char* what;
    bool capable;
    std::function<void(Morrak&)> toggle;
    std::function<bool(const Renderer::Settings&)> flag;
    // Which of the two shadow maps must exist after the toggle. Virtual shadows drop both,
    // ray-traced shadows drop only the first, and GI keeps both.
    std::vector<bool> cascades;
    // Stands for several results at once: the setting ends up on, the world view is reset exactly
    // once, and the device is waited for. When the device lacks the capability, none of these may
    // happen.
    bool resetsRendering;
  };
  const Row rows[] = {
      {"virtual shadows on a device without them",
       false,
       [](Morrak& g) { g.toggleVsm(); },
       [](const Renderer::Settings& s) { return s.vsmEnabled; },
       {true, true},
       false},
      {"virtual shadows",
       true,
       [](Morrak& g) { g.toggleVsm(); },
       [](const Renderer::Settings& s) { return s.vsmEnabled; },
       {false, false},
       true},
      {"ray-traced shadows on a device without them",
       false,
       [](Morrak& g) { g.toggleRtsm(); },
       [](const Renderer::Settings& s) { return s.rtsmEnabled; },
       {true, true},
       false},
      {"ray-traced shadows",
       true,
       [](Morrak& g) { g.toggleRtsm(); },
       [](const Renderer::Settings& s) { return s.rtsmEnabled; },
       {false, true},
       true},
      {"GI without ray query",
       false,
       [](Morrak& g) { g.toggleGi(); },
       [](const Renderer::Settings& s) { return s.giEnabled; },
       {true, true},
       false},
      {"GI",
       true,
       [](Morrak& g) { g.toggleGi(); },
       [](const Renderer::Settings& s) { return s.giEnabled; },
       {true, true},
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    if (r.capable) {
      offerShadowTechniques(true);
    } else {
      // The backend keeps its capabilities across rows, so the desktop defaults are put back here;
      // otherwise this row would inherit what the capable row before it offered.
      api.props = vantor_kit::FakeBackend::desktopProps();
      api.gpus  = {api.props};
    }
    // "-bl 1" is passed in every row because the ray-traced shadows use bindless arrays. It turns
    // nothing on by itself, so each feature is still off until it is toggled.
    build({"-bl", "1", "-rt", r.capable ? "1" : "0"});
    stageSession();
    WorldView& wv = *game->worldView();
    // Drops the lines of the start, so an idle wait found below can only come from the toggle.
    api.log.clear();
    r.toggle(*game);
    EXPECT_EQ(r.flag(renderer->currentSettings()), r.resetsRendering);
    EXPECT_EQ(wv.renderingResets, r.resetsRendering ? 1u : 0u);
    EXPECT_EQ(api.log.count("waitIdle") > 0, r.resetsRendering);
    for (size_t i = 0; i < 2; ++i)
      EXPECT_EQ(!RendererAccess::shadowMap(*renderer, i).isEmpty(), r.cascades[i]) << i;
  }
}

TEST_F(RendererFake, GiOnOverVirtualShadowsBringsBackTheSecondCascadeOnly) {
  // Sets only some of the values that `offerShadowTechniques` does; the shared memory and the
  // array limits stay at the backend's own values.
  api.props.compute.maxInvocations         = 1024;
  api.props.render.maxClipCullDistances    = 8;
  api.props.render.maxViewportSize         = Vantor::Size(16384, 16384);
  api.props.raytracing.rayQuery            = true;
  api.props.descriptors.nonUniformIndexing = true;
  api.gpus                                 = {api.props};
  build({"-rt", "1", "-vsm", "1"});
  // Both cascades have to be missing at first, otherwise the second one being present after the
  // toggle would not show that GI brought it back.
  EXPECT_TRUE(RendererAccess::shadowMap(*renderer, 0).isEmpty());
  EXPECT_TRUE(RendererAccess::shadowMap(*renderer, 1).isEmpty());
  const Renderer::SunLight before = RendererAccess::sunChoice(*renderer);
  game->toggleGi();
  EXPECT_TRUE(RendererAccess::shadowMap(*renderer, 0).isEmpty());
  EXPECT_FALSE(RendererAccess::shadowMap(*renderer, 1).isEmpty());
  EXPECT_EQ(RendererAccess::sunChoice(*renderer), before) << "the pipeline choice is not redone";
}

TEST_F(RendererFake, WorldChangeMarksTheSkyTablesForANewStart) {
  build();
  // Set by hand because no frame has been drawn. The flag has to be true beforehand for the last
  // line to show that the world change cleared it.
  RendererAccess::setSkyInitialised(*renderer);
  stageSession();
  renderer->onWorldChanged();
  EXPECT_FALSE(RendererAccess::skyInitialised(*renderer));
}

TEST_F(RendererFake, TheHandOverGivesTheViewTheTargetsAndBlackForMissingCascades) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    // `firstIsBlack` is also the expected `vsmEnabled`, which works because the only row without
    // cascades is the one with virtual shadows.
    bool firstIsBlack, secondIsBlack;
  };
  const Row rows[] = {
      {"both cascades", {"-rt", "0"}, false, false},
      {"virtual shadows, no cascade", {"-rt", "0", "-vsm", "1"}, true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TearDown();
    api.props.compute.maxInvocations      = 1024;
    api.props.render.maxClipCullDistances = 8;
    api.props.render.maxViewportSize      = Vantor::Size(16384, 16384);
    api.gpus                              = {api.props};
    build(r.args);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", 2);
    // Called directly, without drawing a frame, so the checks see just what the hand-over wrote.
    // The resolution is halved before it, and the sizes must come out as 320 x 240.
    RendererAccess::prepareUniforms(*renderer, *view);
    const SceneGlobals& sg = *view->sGlobal;
    EXPECT_EQ(sg.uboGlobalCpu.screenRes, Vantor::Point(320, 240));
    // Compares addresses: the scene refers to the renderer's own targets instead of holding
    // copies. The hand-over therefore has to be repeated whenever the targets are made again, as
    // the swapchain test below does after its resize.
    EXPECT_EQ(sg.zbuffer, &textureCast(RendererAccess::zbuffer(*renderer)));
    ASSERT_NE(sg.gbufDiffuse, nullptr);
    EXPECT_EQ(sg.gbufDiffuse->w(), 320);
    EXPECT_EQ(sg.hiZ, &textureCast(RendererAccess::hiZ(*renderer)));
    EXPECT_EQ(sg.shadowMap[0] == &Resources::fallbackBlack(), r.firstIsBlack);
    EXPECT_EQ(sg.shadowMap[1] == &Resources::fallbackBlack(), r.secondIsBlack);
    EXPECT_EQ(sg.vsmEnabled, r.firstIsBlack);
  }
}

TEST_F(RendererFake, SignalsAreDisconnectedWithTheRenderer) {
  build();
  // There is nothing to compare after this. The test passes by getting through the calls, since a
  // handler still connected would run on the destroyed renderer.
  renderer.reset();
  game->toggleGi();
  game->toggleVsm();
  game->toggleRtsm();
  game->onSettingsChanged();
}

TEST_F(RendererFake, FogVolumesFollowTheQualityAndTheResolution) {
  build();
  // From radial fog at full size, whatever the defaults are.
  Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", 1);
  Morrak::settingsSetF("INTERNAL", "vidResIndex", 0);
  renderer->setupSettings();
  using A = std::array<int, 3>;
  // Unlike the tables above, these steps run on one renderer without a restart. Each begins from
  // the state the previous one left, so reordering them changes which ones rebuild.
  struct Step {
    const char* what;
    int fogRadial;
    float vidResIndex;
    Renderer::Quality quality;
    // Width, height and depth of the three fog images. All zeros means the image does not exist,
    // and a depth of zero belongs to the flat mask, whose size is the internal resolution: 320 x
    // 240 at index 2 and 640 x 480 at index 0.
    A volume, ms, mask;
    bool rebuilt;
  };
  const Step steps[] = {
      {"low quality", 0, 0, Renderer::Quality::VolumetricLQ, {160, 90, 64}, {0, 0, 0}, {0, 0, 0}, true},
      {"unchanged", 0, 0, Renderer::Quality::VolumetricLQ, {160, 90, 64}, {0, 0, 0}, {0, 0, 0}, false},
      {"a resolution change at low quality rebuilds nothing", 0, 2, Renderer::Quality::VolumetricLQ,
       {160, 90, 64}, {0, 0, 0}, {0, 0, 0}, false},
      {"radial fog: high quality", 1, 2, Renderer::Quality::VolumetricHQ, {128, 64, 32}, {128, 64, 32},
       {320, 240, 0}, true},
      {"a resolution change at high quality rebuilds the mask", 1, 0, Renderer::Quality::VolumetricHQ,
       {128, 64, 32}, {128, 64, 32}, {640, 480, 0}, true},
      {"back to low quality", 0, 0, Renderer::Quality::VolumetricLQ, {160, 90, 64}, {0, 0, 0}, {0, 0, 0}, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Set again before every step, because a rebuild clears it. If it is still true after the
    // settings are applied, nothing was rebuilt.
    RendererAccess::setSkyInitialised(*renderer);
    Morrak::settingsSetI("RENDERER_D3D", "zFogRadial", s.fogRadial);
    Morrak::settingsSetF("INTERNAL", "vidResIndex", s.vidResIndex);
    renderer->setupSettings();
    EXPECT_EQ(RendererAccess::fogQuality(*renderer), s.quality);
    EXPECT_EQ(RendererAccess::fogImage(*renderer, 0), s.volume);
    EXPECT_EQ(RendererAccess::fogImage(*renderer, 1), s.ms);
    EXPECT_EQ(RendererAccess::fogImage(*renderer, 2), s.mask);
    // A rebuild makes the static sky tables again on the next frame.
    EXPECT_EQ(RendererAccess::skyInitialised(*renderer), !s.rebuilt);
  }
}

TEST_F(RendererFake, PyramidStepReducesTheOccluderDepthThenBuildsEveryLevelInOneDispatch) {
  // Offering atomics on R32U makes the counters an image, bound with a mip level below, in place
  // of the one-row layout that the default device gets.
  build({}, [](vantor_kit::FakeBackend& b) {
    b.props.setAtomicFormats(uint64_t(1) << uint32_t(Vantor::TextureFormat::R32U));
  });
  // Cut out by hand because the fixture's `step` leaves out barriers and resource creation. Here
  // such a line between the two dispatches would show up and fail the comparison.
  std::vector<std::string> step;
  bool on = false;
  for (const auto& l : frame()) {
    if (l.rfind("marker ", 0) == 0) on = l == "marker HiZ-mip";
    else if (on) step.push_back(l);
  }
  // 640 x 480 gives a 64 x 32 first level and 7 levels: binding 8 repeats the last one. The
  // pyramid's image is tex16 throughout, the depth buffer tex15 and the counters tex17, which the
  // first level's pass zeroes for the chain.
  const std::vector<std::string> want = {
      "bind 0 tex15 mip=all nearest", "bind 1 tex16 mip=0 nearest", "bind 2 tex17 mip=0 nearest",
      "setComputePipeline comp9",
      "dispatch 64x32x1",             "bind 0 tex17 mip=0 nearest", "bind 1 tex16 mip=0 nearest",
      "bind 2 tex16 mip=1 nearest",   "bind 3 tex16 mip=2 nearest", "bind 4 tex16 mip=3 nearest",
      "bind 5 tex16 mip=4 nearest",   "bind 6 tex16 mip=5 nearest", "bind 7 tex16 mip=6 nearest",
      "bind 8 tex16 mip=6 nearest",   "setPushData 4",              "setComputePipeline comp10",
      // threads (64, 32, 1) in the fake's 64 x 1 groups
      "dispatch 1x32x1",
  };
  EXPECT_EQ(step, want);
}

// Virtual shadows and GI probes in one frame: the pages are made and drawn before the lighting
// tables and the probes after the fog's, each step once a frame, the probes lit from the second
// cascade that GI brings back. A new swapchain makes the pages again, while the probes, which
// live as long as the renderer, keep their buffers and images, are not started over and read the
// new G-buffer.
TEST_F(RendererFake, GiAndVirtualShadowsShareTheFrameAndOnlyThePagesFollowTheSwapchain) {
  offerShadowTechniques(true);
  build({"-rt", "1", "-gi", "1", "-vsm", "1"});
  RendererAccess::settings(*renderer).zCloudShadowScale = true;
  // Fatal, because a device check can turn a feature off despite the arguments, and nothing below
  // would then apply.
  ASSERT_TRUE(renderer->currentSettings().vsmEnabled);
  ASSERT_TRUE(renderer->currentSettings().giEnabled);
  // What the renderer hands the game's world view, given to this one.
  RendererAccess::prepareUniforms(*renderer, *view);

  // Keeps only the markers whose order matters here. Matching by prefix also catches steps that
  // should not appear, such as "ShadowMap #0" or the plain "DirectSunLight".
  const auto steps = [](const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const auto& m : only(lines, "marker "))
      if (m.rfind("VSM", 0) == 0 || m.rfind("GI-", 0) == 0 || m.rfind("Fog", 0) == 0 ||
          m.rfind("ShadowMap", 0) == 0 || m.rfind("DirectSunLight", 0) == 0 || m == "GBuffer" ||
          m == "AmbientLight")
        out.push_back(m);
    return out;
  };
  std::vector<std::string> want = {"GBuffer",
                                   "ShadowMap #1",
                                   "Fog-epipolar",
                                   "VSM-pages",
                                   "VSM-pages-epipolar",
                                   "VSM-pages-alloc",
                                   "VSM-visibility",
                                   "VSM-rendering",
                                   "Fog-LUTs",
                                   "VSM-epipolar-fog",
                                   "GI-Init",
                                   "GI-Alloc",
                                   "GI-Trace",
                                   "GI-HashMap",
                                   "GI-Lighting",
                                   "DirectSunLight-VSM",
                                   "AmbientLight",
                                   "Fog"};
  EXPECT_EQ(steps(frame()), want);
  // Only the first frame starts the probes, so the list without that step is what every later
  // frame must match, including the one after the resize.
  want.erase(std::find(want.begin(), want.end(), "GI-Init"));
  const std::vector<std::string> steady = frame();
  EXPECT_EQ(steps(steady), want) << "the probes start once";

  // The probe buffers (GI-Alloc 0 to 3), the probe G-buffer and the hash and probes as the
  // tracing binds them, and the lighting atlas with its copy.
  const auto probeIds = [](const std::vector<std::string>& lines) {
    const auto alloc = step(lines, "GI-Alloc"), trace = step(lines, "GI-Trace"),
               lit = step(lines, "GI-Lighting");
    return std::vector<std::string>{boundAt(alloc, 0), boundAt(alloc, 3), boundAt(trace, 1),
                                    boundAt(trace, 2), boundAt(trace, 3), boundAt(trace, 4),
                                    boundAt(trace, 5), boundAt(lit, 1),   boundAt(lit, 7)};
  };
  // The virtual-shadow list, page table and page pyramid, and the page atlas the sun reads.
  const auto pageIds = [](const std::vector<std::string>& lines) {
    const auto pages = step(lines, "VSM-pages"), sun = step(lines, "DirectSunLight-VSM");
    return std::vector<std::string>{boundAt(pages, 0), boundAt(pages, 1), boundAt(pages, 2), boundAt(sun, 6)};
  };
  // The colour target of the G-buffer pass.
  const auto gbufferDiffuse = [](const std::vector<std::string>& lines) {
    static const std::regex first("^beginRendering [0-9]+x[0-9]+ \\[(tex[0-9]+) ");
    // Starts at 1 because the pass is expected on the line just before its marker. When there is
    // none the result is empty, which the caller checks for.
    for (size_t i = 1; i < lines.size(); ++i) {
      std::smatch m;
      if (lines[i] == "marker GBuffer" && std::regex_search(lines[i - 1], m, first)) return m[1].str();
    }
    return std::string();
  };
  const std::vector<std::string> probes = probeIds(steady), pages = pageIds(steady);
  // A slot that was never bound gives an empty name. Without this check, two empty names would
  // later compare as an unchanged probe resource.
  for (const auto& id : probes) EXPECT_NE(id, "");
  for (const auto& id : pages) EXPECT_NE(id, "");
  const std::string gbuffer = gbufferDiffuse(steady);
  ASSERT_NE(gbuffer, "");
  // The vote and the allocation read the G-buffer.
  EXPECT_EQ(countPrefix(step(steady, "GI-Alloc"), "bind 1 " + gbuffer + " "), 2u);
  // The probes' lighting reads the second cascade, which GI keeps over virtual shadows.
  const std::vector<std::string> cascades = only(steady, "beginRendering 2048x2048 [");
  ASSERT_EQ(cascades.size(), 1u);
  // The rest of the pass line begins with the texture id, so cutting at the first space gives the
  // cascade's name to compare with slot 6.
  EXPECT_EQ(boundAt(step(steady, "GI-Lighting"), 6), cascades[0].substr(0, cascades[0].find(' ')));
  // The probe ambient pass reads the hash table and the probes the lighting wrote.
  EXPECT_EQ(boundAt(step(steady, "AmbientLight"), 6), boundAt(step(steady, "GI-Trace"), 4));
  EXPECT_EQ(boundAt(step(steady, "AmbientLight"), 7), boundAt(step(steady, "GI-Trace"), 5));

  RendererAccess::resize(*renderer);
  // The scene still refers to the targets from before the resize, so they have to be handed over
  // again before the next frame.
  RendererAccess::prepareUniforms(*renderer, *view);
  const std::vector<std::string> after = frame();
  EXPECT_EQ(steps(after), want) << "a new swapchain does not start the probes over";
  EXPECT_EQ(probeIds(after), probes);
  // Besides the unchanged names, no buffer of either probe size may be created in the frame after
  // the resize. The spaces around each number keep longer sizes from matching.
  size_t probeBuffers = 0;
  for (const auto& l : only(after, "createBuffer "))
    probeBuffers +=
        l.find(" size=8388608 ") != std::string::npos || l.find(" size=2097216 ") != std::string::npos;
  EXPECT_EQ(probeBuffers, 0u);
  const std::vector<std::string> newPages = pageIds(after);
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_NE(newPages[i], pages[i]) << "page resource " << i << " is made again";
  // The new id must differ from the old one first; only then does the count below show that the
  // probes moved on to the new G-buffer.
  EXPECT_NE(gbufferDiffuse(after), gbuffer);
  EXPECT_EQ(countPrefix(step(after, "GI-Alloc"), "bind 1 " + gbufferDiffuse(after) + " "), 2u)
      << "the probes vote over the new G-buffer";
}
