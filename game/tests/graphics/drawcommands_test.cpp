/*
 * Checks how materials become shared draw commands, and how those commands become buffers, culling
 * dispatches and indirect draws. commandId finds or makes a command, addClusters changes how many
 * entries it needs, and commit gives each enabled view a payload buffer in which the commands have
 * their slices. The visibility passes and draws then work from those buffers, so they come after a
 * commit. The early tests drive the commands directly, while the later ones go through the store,
 * whose items bring their own clusters. Options are switched in mid-test through
 * DrawCommandsAccess, and what is checked is mostly the lines a fake device recorded.
 */
#include "visualobjects_fixture.h"

#include <game_kit/logcapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using DrawItem = VisualObjects::Item;

size_t countPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  // rfind with start position 0 can match only at the beginning of the line, so a prefix occurring
  // later in it does not count.
  return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// Reads back one indirect record per command, so the result is indexed by command id. The view
// must have its buffer from a commit already.
std::vector<DrawCommands::IndirectCmd> indirect(Vantor::Device& dev, const DrawCommands& d, SceneGlobals::VisCamera v) {
  std::vector<DrawCommands::IndirectCmd> out(d.commands().size());
  dev.readBytes(d.view(v).indirectCmd, out.data(), out.size() * sizeof(out[0]));
  return out;
}

}  // namespace

TEST_F(VisualObjectsFake, DrawCommandsShareByPipelinesAndBucket) {
  DrawCommands& dc = commands();
  Material a = material(Material::Solid, &texA), b = material(Material::Solid, &texB);
  Material animated = a;
  animated.frames       = {&texA, &texB};
  animated.texAniFPSInv = 100;

  struct Case {
    const char* what;
    bool bindless;
    const Material* mat;
    uint32_t bucket;
    uint16_t expect;
  };
  // The rows build on one another, since a command made by one row can be found by the next. New
  // ids count up from 0. The fourth row gets 2 and not 0, because a bindless command is not shared
  // with one that binds its textures.
  const Case cases[] = {
      {"first", false, &a, 0, 0},
      {"another bucket, same pipelines", false, &b, 1, 1},
      {"same bucket again", false, &a, 0, 0},
      {"bindless: one command for both textures", true, &a, 0, 2},
      {"bindless, other bucket", true, &b, 1, 2},
      {"frame animation is never bindless", true, &animated, 2, 3},
      {"frame animation keeps its bucket", true, &animated, 3, 4},
  };
  for (const Case& c : cases) {
    // The flags stand for bindless, mesh shading, tess and virtual shadows, in that order.
    DrawCommandsAccess::setOptions(dc, c.bindless, false, false, false);
    EXPECT_EQ(dc.commandId(*c.mat, DrawCommands::Static, c.bucket), c.expect) << c.what;
  }
  EXPECT_TRUE(dc.commands()[2].isBindless());
  EXPECT_FALSE(dc.commands()[3].isBindless());

  // Main, shadow and depth all missing: nothing draws it, whatever the virtual-shadow pass has.
  undrawn = {{Material::Multiply, 0}, {Material::Multiply, 1}, {Material::Multiply, 3}};
  EXPECT_EQ(dc.commandId(material(Material::Multiply, &texA), DrawCommands::Static, 0), DrawCommands::noCommand);
  // One of them present is enough.
  undrawn = {{Material::Multiply, 0}, {Material::Multiply, 3}};
  // Same material, type and bucket as in the refused call above: a refusal is not remembered, so
  // the command can be made once a pass can draw it.
  EXPECT_NE(dc.commandId(material(Material::Multiply, &texA), DrawCommands::Static, 0), DrawCommands::noCommand);
}

TEST_F(VisualObjectsFake, DrawCommandsRefuseIdsPastTheNotDrawnMark) {
  game_kit::LogCapture log;
  DrawCommands& dc = commands();
  // With a limit of 2 the ids 0 and 1 can be given out. Asking for an existing command still works
  // at the limit; only the request that would need id 2 is refused.
  DrawCommandsAccess::setLimit(dc, 2);
  EXPECT_EQ(dc.commandId(material(Material::Solid, &texA), DrawCommands::Static, 0), 0);
  EXPECT_EQ(dc.commandId(material(Material::Solid, &texA), DrawCommands::Static, 1), 1);
  EXPECT_EQ(dc.commandId(material(Material::Solid, &texA), DrawCommands::Static, 0), 0);
  // Reaching the limit is silent, and so is finding a command there. The error is logged when a
  // request is refused, once for the one refusal.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(dc.commandId(material(Material::Solid, &texA), DrawCommands::Static, 2), DrawCommands::noCommand);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].mode, Vantor::Log::Error);
  // The store turns the refusal into an empty handle.
  StaticMesh mesh;
  EXPECT_TRUE(store->get(mesh, material(Material::AlphaTest, &texA), 0, 192, true).isEmpty());
}

TEST_F(VisualObjectsFake, DrawCommandsMeshPathAndViews) {
  DrawCommands& dc = commands();
  struct Case {
    bool mesh, tess;
    Material::AlphaFunc alpha;
    DrawCommands::Type type;
    bool meshPath;
  };
  // Mesh shading gives way in a single combination, water on the landscape with tess on. Drop any
  // one of the three, as the last two rows do, and the command takes the mesh path again.
  const Case cases[] = {{false, true, Material::Solid, DrawCommands::Static, false},
                        {true, true, Material::Solid, DrawCommands::Static, true},
                        {true, true, Material::Water, DrawCommands::Landscape, false},
                        {true, false, Material::Water, DrawCommands::Landscape, true},
                        {true, true, Material::Water, DrawCommands::Static, true}};
  uint32_t bucket = 0;
  for (const Case& c : cases) {
    DrawCommandsAccess::setOptions(dc, false, c.mesh, c.tess, false);
    // A fresh bucket per row forces a new command; otherwise a row could get one back that was
    // made under other options.
    const uint16_t id = dc.commandId(material(c.alpha, &texA), c.type, bucket++);
    EXPECT_EQ(dc.commands()[id].isMeshShader(), c.meshPath) << bucket;
  }

  SceneGlobals& sg = *scene;
  // The cascades are off while they sample the 1 x 1 fallback.
  EXPECT_FALSE(dc.isViewEnabled(SceneGlobals::V_Shadow0));
  EXPECT_TRUE(dc.isViewEnabled(SceneGlobals::V_Main));
  EXPECT_TRUE(dc.isViewEnabled(SceneGlobals::V_HiZ));
  Vantor::Attachment sh = fake.attachment(Vantor::TextureFormat::RGBA8, 2, 2);
  // The scene keeps a pointer, so the attachment has to stay alive through the checks. Only
  // cascade 1 gets a real map, which shows that cascades are switched one by one.
  sg.shadowMap[1]       = &textureCast(sh);
  EXPECT_TRUE(dc.isViewEnabled(SceneGlobals::V_Shadow1));
  EXPECT_FALSE(dc.isViewEnabled(SceneGlobals::V_Shadow0));
  sg.vsmEnabled = true;
  EXPECT_FALSE(dc.isViewEnabled(SceneGlobals::V_Vsm));
  // The virtual-shadow view needs both the option and the scene's flag. With the flag alone it was
  // off just above, and with the option alone it is off again below.
  DrawCommandsAccess::setOptions(dc, false, false, false, true);
  EXPECT_TRUE(dc.isViewEnabled(SceneGlobals::V_Vsm));
  sg.vsmEnabled = false;
  EXPECT_FALSE(dc.isViewEnabled(SceneGlobals::V_Vsm));
}

TEST_F(VisualObjectsFake, DrawCommandsCommitLaysOutPayloadsWithHysteresis) {
  DrawCommands& dc = commands();
  auto commit = [&] { return record([&](auto& enc) { dc.commit(enc); }); };
  // A payload entry takes 16 bytes, so 256 entries are 4,096 bytes.
  auto payloadBytes = [&] { return dc.view(SceneGlobals::V_Main).visClusters.byteSize(); };

  // No commands: no buffers, and the visibility passes dispatch nothing.
  commit();
  EXPECT_EQ(made("createBuffer"), 0u);
  EXPECT_EQ(countPrefix(record([&](auto& enc) { dc.visibilityPass(enc, 0); }), "dispatch"), 0u);

  const uint16_t a = dc.commandId(material(Material::AlphaTest, &texA), DrawCommands::Static, 0);
  const uint16_t b = dc.commandId(material(Material::Solid, &texA), DrawCommands::Static, 1);
  dc.addClusters(a, 256);
  commit();
  EXPECT_EQ(payloadBytes(), 256u * 16);
  EXPECT_EQ(dc.totalPayload(), 256u);
  EXPECT_EQ(dc.view(SceneGlobals::V_HiZ).visClusters.byteSize(), 256u * 16);
  // The cascades are off: no buffers for them.
  EXPECT_TRUE(dc.view(SceneGlobals::V_Shadow0).visClusters.isEmpty());
  auto rec = indirect(fake, dc, SceneGlobals::V_Main);
  // Slices follow each other in command order: a owns entries 0 to 255, so b starts at 256
  // although it has no clusters yet.
  EXPECT_EQ(rec[b].writeOffset, 256u);
  EXPECT_EQ(rec[a].vertexCount, 192u);
  // A freshly committed record draws nothing, as its instance count starts at zero.
  EXPECT_EQ(rec[a].instanceCount, 0u);
  EXPECT_EQ(rec[a].firstVertex, 0u);

  struct Step {
    const char* what;
    uint32_t add;  // to command b, two's complement for a decrease
    size_t entries;
    bool remade;
  };
  // Only b changes, on top of a's 256. The totals run 256, 257, 256, 356, 500, and the size is
  // rounded up to a multiple of 256. The buffer is remade when the total outgrows it, and also
  // when the rounded total falls to half of it, as in the third row.
  const Step steps[] = {
      {"within the rounded total", 0, 256, false},
      {"one entry past 256", 1, 512, true},
      {"back to 256: half of the buffer", uint32_t(-1), 256, true},
      {"a few more, still 512 entries", 100, 512, true},
      {"up to 500: same buffer", 144, 512, false},
  };
  for (const Step& s : steps) {
    // The decrease relies on unsigned wrap-around: adding uint32_t(-1) to b's count of 1 gives 0.
    dc.addClusters(b, s.add);
    api.log.clear();
    commit();
    EXPECT_EQ(payloadBytes(), s.entries * 16) << s.what;
    EXPECT_EQ(made("createBuffer") > 0, s.remade) << s.what;
  }

  // A layout change alone (a's slice grows inside the rounded total) copies the records on the GPU.
  dc.addClusters(a, 4);
  const auto lines = commit();
  EXPECT_EQ(payloadBytes(), 512u * 16);
  EXPECT_EQ(countPrefix(lines, "dispatch"), 2u);  // one per enabled view
  rec = indirect(fake, dc, SceneGlobals::V_Main);
  (void)rec;

  // A reset re-makes every view's buffers at the next commit.
  dc.resetRendering();
  // The buffers are gone as soon as the reset returns, so nothing may be drawn from them until the
  // next commit.
  EXPECT_TRUE(dc.view(SceneGlobals::V_Main).indirectCmd.isEmpty());
  commit();
  EXPECT_FALSE(dc.view(SceneGlobals::V_Main).indirectCmd.isEmpty());

  // The virtual-shadow view gets its fixed 16 MiB.
  DrawCommandsAccess::setOptions(dc, false, false, false, true);
  scene->vsmEnabled = true;
  dc.resetRendering();
  commit();
  // The size does not follow the total, which is only 504 entries at this point.
  EXPECT_EQ(dc.view(SceneGlobals::V_Vsm).visClusters.byteSize(), 16777216u);
  EXPECT_EQ(dc.view(SceneGlobals::V_Vsm).vsmClusters.byteSize(), 16777216u);
}

TEST_F(VisualObjectsFake, DrawCommandsVisibilityAndDrawsRecordTheirShapes) {
  StaticMesh rock, land;
  const std::vector<PackedMesh::Cluster> spheres(3, PackedMesh::Cluster{Vantor::Vec3(), 1});
  DrawItem a = store->get(rock, material(Material::Solid, &texA), 0, 192, true);
  // Three spheres share 576 vertices, 192 for each. Together with the single cluster of a that
  // makes the four clusters counted below.
  DrawItem b = store->get(land, material(Material::Solid, &texB), 0, 576, spheres.data(), DrawCommands::Landscape);
  // A command whose objects are gone stays, empty.
  { DrawItem c = store->get(rock, material(Material::AlphaTest, &texB), 0, 192, true); }
  // prepareGlobals and postFrameupdate stand between making items and recording passes; the pair
  // is repeated further down once another item is added.
  record([&](auto& enc) { store->prepareGlobals(enc, 0); });
  store->postFrameupdate();

  // Pass 0: the indirect records of the two enabled views are reset, then the occluder view culls.
  auto pass0 = record([&](auto& enc) { store->visibilityPass(enc, 0); });
  // Two dispatches reset a view's records with 4 bytes of push data each, and the third is the
  // culling with 12 bytes.
  EXPECT_EQ(countPrefix(pass0, "dispatch"), 3u);
  EXPECT_EQ(countPrefix(pass0, "setPushData 4"), 2u);
  EXPECT_EQ(countPrefix(pass0, "setPushData 12"), 1u);
  // 4 clusters, 64 per group.
  EXPECT_EQ(pass0.back(), "dispatch 1x1x1");
  auto pass1 = record([&](auto& enc) { store->visibilityPass(enc, 1); });
  // Pass 1 only culls. Both views were reset in pass 0, so a missing pass 0 would leave old counts
  // standing.
  EXPECT_EQ(countPrefix(pass1, "dispatch"), 1u);

  Vantor::Attachment rt = fake.attachment(Vantor::TextureFormat::RGBA8, 4, 4);
  const auto draws = record([&](auto& enc) {
    enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
    store->drawGBuffer(enc);
  });
  // Two commands with meshlets, the empty one skipped; 8 bytes of push data each.
  EXPECT_EQ(countPrefix(draws, "drawIndirect"), 2u);
  EXPECT_EQ(countPrefix(draws, "setPushData 8"), 2u);
  const auto hiz = record([&](auto& enc) {
    enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
    store->drawHiZ(enc);
  });
  EXPECT_EQ(countPrefix(hiz, "drawIndirect"), 2u);

  // With mesh shading the same commands dispatch mesh tasks four bytes into their record.
  DrawCommandsAccess::setOptions(commands(), false, true, false, false);
  // The last argument false makes this a movable item, so it gets a command of its own, made under
  // the mesh shading option just set. The older commands keep the path they were made with.
  DrawItem m = store->get(rock, material(Material::Solid, &texA), 0, 192, false);
  record([&](auto& enc) { store->prepareGlobals(enc, 1); });
  store->postFrameupdate();
  const auto mesh = record([&](auto& enc) {
    enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
    store->drawGBuffer(enc);
  });
  // Looks the command of m up again by the same material, type and bucket. Were one of them
  // different, this would make a new command and the search below would look for the wrong offset.
  const uint16_t id = commands().commandId(material(Material::Solid, &texA), DrawCommands::Movable, 0);
  // The number after the plus sign is the byte offset. Records are 20 bytes apart, so command 3,
  // for instance, would be read at 20 * 3 + 4 = 64.
  EXPECT_NE(std::find_if(mesh.begin(), mesh.end(),
                         [&](const std::string& l) {
                           return l.rfind("dispatchMeshIndirect", 0) == 0 &&
                                  l.substr(l.find('+') + 1) == std::to_string(20 * id + 4);
                         }),
            mesh.end());
}

TEST_F(VisualObjectsFake, DrawCommandsBindTheFrameOfAnAnimatedTextureAndDrawEnabledCascades) {
  StaticMesh rock;
  Material animated = material(Material::Solid, &texA);
  animated.frames       = {&texA, &texB};
  animated.texAniFPSInv = 100;
  DrawItem a = store->get(rock, animated, 0, 192, true);
  DrawItem b = store->get(rock, material(Material::AlphaTest, &texB), 0, 192, true);
  Vantor::Attachment cascade = fake.attachment(Vantor::TextureFormat::RGBA8, 2, 2);
  // Has to be set before the globals are prepared, because a cascade that is off at commit time
  // gets no buffers.
  scene->shadowMap[0]        = &textureCast(cascade);
  record([&](auto& enc) { store->prepareGlobals(enc, 0); });
  store->postFrameupdate();
  Vantor::Attachment rt = fake.attachment(Vantor::TextureFormat::RGBA8, 4, 4);

  // Returns the first line that binds slot 6, or an empty string when there is none. Only the tick
  // changes between calls, so a different line means a different frame was bound.
  auto diffuseAt = [&](uint64_t tick) {
    scene->tickCount = tick;
    const auto lines = record([&](auto& enc) {
      enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
      store->drawGBuffer(enc);
    });
    for (const std::string& l : lines)
      if (l.rfind("bind 6 ", 0) == 0) return l;
    return std::string();
  };
  // Frame (tick / 100) mod 2.
  const std::string f0 = diffuseAt(250), f1 = diffuseAt(350), f0again = diffuseAt(450);
  // Without this check two missing binds would pass as the same frame.
  ASSERT_FALSE(f0.empty());
  EXPECT_NE(f0, f1);
  EXPECT_EQ(f0, f0again);

  // Cascade 0 has a real map: both alphas drawn; cascade 1 samples the fallback and draws nothing.
  auto cascadeDraws = [&](int layer) {
    const auto lines = record([&](auto& enc) {
      enc.setFramebuffer({{rt, Vantor::Discard, Vantor::Preserve}});
      store->drawShadow(enc, layer);
    });
    return countPrefix(lines, "drawIndirect");
  };
  EXPECT_EQ(cascadeDraws(0), 2u);
  EXPECT_EQ(cascadeDraws(1), 0u);
}
