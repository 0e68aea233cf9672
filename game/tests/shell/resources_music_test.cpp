// The two music loaders of the resource manager: segments of the archives through the music
// library, and segments of the game's music folders through the in-game player.
#include "../dx8/themes.h"
#include "gamegpu.h"

#include <game_kit/logcapture.h>
#include <sonvek_kit/playbackkit.h>

#include <sonvek/segment.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using ResourcesMusic = gamegpu::GameGpu;

std::string asText(const sonvek_kit::Bytes& b) {
  return std::string(b.begin(), b.end());
}

bool logged(const game_kit::LogCapture& log, const std::string& text) {
  for (auto& l : log.lines())
    if (l.mode == Vantor::Log::Error && l.text == text) return true;
  return false;
}

TEST_F(ResourcesMusic, SegmentsFromTheArchivesWithTheirStylesAndCollections) {
  sonvek_kit::Scene scene;
  sonvek_kit::buildScene(scene);
  put("_work/Data/Music/lib/SCENE.SGT", asText(scene.segment));
  put("_work/Data/Music/lib/scene.sty", asText(scene.style));
  put("_work/Data/Music/lib/Sine.dls", asText(scene.collection));
  start();
  Resources::mountWork(folder.host() / "_work");

  game_kit::LogCapture log;
  EXPECT_EQ(Resources::loadMusicSegment("NONE.SGT"), nullptr);
  EXPECT_TRUE(logged(log, "Music segment not found: NONE.SGT"));

  // Downloading fetches the style and the collection through the same resolver; a missing one
  // would fail the segment.
  DmSegment* segment = Resources::loadMusicSegment("scene.sgt");
  ASSERT_NE(segment, nullptr);
  DmSegment_release(segment);
}

TEST_F(ResourcesMusic, PatternsFromTheSixMusicFoldersInTheirOrder) {
  using namespace dx8test;
  // The theme folders are spelled otherwise on disk; the first folder that holds a name wins.
  put("_work/Data/music/DUNGEON/THEME.SGT", asText(segmentNaming({u"calm.sty"})));
  put("_work/Data/music/Orchestra/theme.sgt", "not read: the dungeon folder comes first");
  put("_work/Data/music/calm.sty",
      asText(styleWith(100, {bandOf({{1, u"bank.dls"}}), patternPlaying(u"p", 1, {})})));
  put("_work/Data/music/BANK.DLS", asText(smallBank()));
  start();

  const Dx8::PatternList list = Resources::loadDxMusic("theme.sgt");
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(list.instruments.size(), 1u);
  EXPECT_THROW(Resources::loadDxMusic("absent.sgt"), std::runtime_error);
}

}  // namespace
