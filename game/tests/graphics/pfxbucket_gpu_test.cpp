#include "scenedrawingfixture.h"

#include "graphics/pfx/particlefx.h"
#include "graphics/pfx/pfxbucket.h"
#include "graphics/pfx/pfxobjects.h"
#include "graphics/sceneglobals.h"
#include "resources.h"

#include <Vantor/formats/pixmap.h>
#include <Vantor/graphics/attachment.h>
#include <Vantor/graphics/texturecast.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A bucket on lavapipe: its records are uploaded into a storage buffer and one instanced draw of the
// particle vertex program puts the billboards where the records say.
class PfxBucketGpu : public SceneDrawingGpu {};

}  // namespace

TEST_F(PfxBucketGpu, UploadedRecordsDrawBillboards) {
  SceneGlobals scene;
  scene.uboGlobalCpu.viewProject = Vantor::Matrix4x4::mkIdentity();
  scene.uboGlobalCpu.pfxLeft     = {1, 0, 0};
  scene.uboGlobalCpu.pfxTop      = {0, 1, 0};
  scene.uboGlobalCpu.pfxDepth    = {0, 0, 1};
  scene.commitUbo(0);

  ParticleFx f;
  f.visMaterial.tex   = &Resources::fallbackBlack();
  f.visMaterial.alpha = Material::AlphaTest;
  f.ppsValue          = 1;
  f.lspPartAvg        = 2000;
  f.visSizeStart      = {0.5f, 0.5f};
  f.visSizeEndScale   = 1;
  PfxObjects pfx;
  PfxBucket b(f, pfx, &scene, nullptr);
  ASSERT_NE(b.item[0].pMain, nullptr) << "the material's own particle pipeline";

  // The test's pipeline: the particle vertex program with a fragment program that paints white.
  const auto vsCode = MorrakShader::get("main_pfx.vert.sprv");
  const Vantor::Shader vs = dev->shader(vsCode.data, vsCode.len);
  const Vantor::Shader fs = dev->shader(TestShader::pfx_white_frag_sprv.data, TestShader::pfx_white_frag_sprv.len);
  Vantor::RenderState st;
  st.setCullFaceMode(Vantor::RenderState::CullMode::NoCull);
  st.setZTestMode(Vantor::RenderState::ZTestMode::Always);
  const Vantor::RenderPipeline white = dev->pipeline(Vantor::Topology::Triangles, st, vs, fs);
  b.item[0].pMain = &white;

  // Two emitters, left and right of the centre, each with two particles.
  for (float x : {-0.5f, 0.5f}) {
    const size_t id = b.allocEmitter();
    b.get(id).pos   = {x, 0, 0.5f};
    b.get(id).st    = PfxBucket::S_Active;
  }
  b.tick(16, Vantor::Vec3{});
  b.buildSsbo();
  b.preFrameUpdate(scene, 0);
  ASSERT_EQ(b.item[0].pfxGpu.byteSize(), 4 * 48u);

  std::vector<PfxBucket::PfxState> back(4);
  dev->readBytes(b.item[0].pfxGpu, back.data(), 4 * 48);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(back[i].pos, b.pfxCpu[i].pos) << i;

  Vantor::Attachment rt = dev->attachment(Vantor::TextureFormat::RGBA8, 16, 16);
  run([&](auto& enc) {
    scene.prepareGlobals(enc, 0);
    enc.setFramebuffer({{rt, Vantor::Vec4(0, 0, 0, 1), Vantor::Preserve}});
    b.drawGBuffer(enc, scene, 0);
  });
  const Vantor::Pixmap pm = dev->readPixels(textureCast(rt));
  const auto* px          = static_cast<const uint32_t*>(pm.data());
  auto at = [&](int x, int y) { return px[y * 16 + x] & 0x00FFFFFFu; };
  // Each billboard covers a quarter of the width around its emitter: pixels 2..5 and 10..13.
  EXPECT_EQ(at(4, 8), 0xFFFFFFu);
  EXPECT_EQ(at(12, 7), 0xFFFFFFu);
  EXPECT_EQ(at(8, 8), 0u) << "between the two";
  EXPECT_EQ(at(4, 1), 0u) << "above them";
  EXPECT_EQ(at(0, 8), 0u);
  dev->waitIdle();
}
