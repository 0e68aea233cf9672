// Closing synths and sharing one pool among several.
#include "tsftesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace tsftest;

TEST(TsfClose, NullIsIgnored) {
  tsf_close(nullptr);
  tsf_close_keep_pool(nullptr);
}

TEST(TsfClose, CloseFreesVoicesChannelsPoolAndObject) {
  tsf* f = loadSynth(singleZoneHydra(loopedSine(), quickEnvelope()));
  ASSERT_TRUE(f);
  tsf_channel_set_bank_preset(f, 200, 0, 0);
  // Sixty keys are held and nothing is released or rendered, so the close happens while voices are
  // still active.
  for (int k = 30; k < 90; ++k) tsf_channel_note_on(f, 200, k, 1.0f);
  EXPECT_GT(tsf_debug_live_blocks(f), 6u);
  tsf_close(f);  // the leak checker holds the rest
}

TEST(TsfClose, SynthsSharingOnePoolRenderAlikeAndCloseInAnyOrder) {
  Hydra h     = singleZoneHydra(loopedSine(), quickEnvelope());
  float* pool = h.mallocPool();
  tsf_hydra t = h.tables();
  std::vector<tsf*> synths;
  for (int i = 0; i < 4; ++i) {
    auto* f = static_cast<tsf*>(std::calloc(1, sizeof(tsf)));
    ASSERT_TRUE(tsf_load_presets(f, &t, h.poolSize()));
    // Loading takes only the pool's size, so the pointer is set by hand before anything is
    // rendered.
    f->pool = pool;
    tsf_note_on(f, 0, 64, 0.8f);
    synths.push_back(f);
  }
  auto first = render(synths[0], 1024);
  for (size_t i = 1; i < synths.size(); ++i) EXPECT_EQ(render(synths[i], 1024), first);
  // This frees everything but the pool, which the remaining synths still read. The test owns the
  // pool and frees it once, after the last close; a plain tsf_close would free it too early.
  for (size_t i : {2u, 0u, 3u, 1u}) tsf_close_keep_pool(synths[i]);
  std::free(pool);
}
