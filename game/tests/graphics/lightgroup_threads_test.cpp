#include "graphics/lightgroup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// Also built into the ThreadSanitizer program: a loading thread creates and frees lights while the
// main thread moves and marks others.
TEST(LightGroup, LoadingThreadCreatesWhileTheMainThreadMarks) {
  skarda::LightPreset a;
  a.preset                 = "A";
  a.range                  = 100;
  a.range_animation_scale  = {1, 2};
  a.range_animation_fps    = 10;
  LightGroup g(std::vector<skarda::LightPreset>{a});
  std::vector<LightGroup::Light> mine;
  for (int i = 0; i < 8; ++i) mine.push_back(g.add("A"));
  std::thread loader([&] {
    std::vector<LightGroup::Light> made;
    for (int i = 0; i < 500; ++i) {
      made.push_back(g.add("A"));
      if (i % 3 == 0) made.erase(made.begin());
    }
  });
  for (int i = 0; i < 2000; ++i) {
    mine[size_t(i) % mine.size()].setPosition(float(i), 0, 0);
    g.markAsDurty(size_t(i) % mine.size());
  }
  loader.join();
  EXPECT_EQ(g.size() - g.freeList.size(), mine.size());
}

