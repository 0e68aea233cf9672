// The music library's provider: segments from a game archive through the resource manager,
// played by a performance; the same theme through the own player for comparison.
#include "gamemusic.h"
#include "shell/gamegpu.h"

#include <game_kit/childprocess.h>
#include <game_kit/dx8/fixturetheme.h>
#include <game_kit/logcapture.h>
#include <sonvek_kit/signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using game_kit::LogCapture;
using game_kit::ThemeNote;
using Tags       = GameMusic::Tags;
using Transition = GameMusic::Transition;
using Quorvel    = GameMusic::QuorvelMusicProvider;

TEST(QuorvelProvider, TimingAndEmbellishmentOfATheme) {
  using T = skarda::MusicTransitionType;
  struct TimingCase {
    T type;
    DmTiming timing;
  };
  for (const TimingCase& c : {TimingCase{T::IMMEDIATE, DmTiming_INSTANT}, TimingCase{T::BEAT, DmTiming_BEAT},
                              TimingCase{T::MEASURE, DmTiming_MEASURE},
                              TimingCase{T::UNKNOWN, DmTiming_MEASURE}, TimingCase{T(9), DmTiming_MEASURE}})
    EXPECT_EQ(Quorvel::timing(c.type), c.timing) << int(c.type);

  struct EmbellishmentCase {
    Tags from, to;
    DmEmbellishmentType e;
  };
  const EmbellishmentCase cases[] = {
      {GameMusic::Thr, GameMusic::Fgt, DmEmbellishment_FILL},
      {GameMusic::Fgt, GameMusic::Std, DmEmbellishment_BREAK},
      {Tags(GameMusic::Thr | GameMusic::Ngt), GameMusic::Std, DmEmbellishment_BREAK},
      {GameMusic::Std, GameMusic::Thr, DmEmbellishment_NONE},
      {GameMusic::Std, GameMusic::Fgt, DmEmbellishment_NONE},
      {GameMusic::Std, Tags(GameMusic::Std | GameMusic::Ngt), DmEmbellishment_NONE},
  };
  for (const EmbellishmentCase& c : cases)
    EXPECT_EQ(Quorvel::embellishment(GameMusic::MusicProvider::transition(c.from, c.to)), c.e)
        << int(c.from) << "->" << int(c.to);
  EXPECT_EQ(int(DmEmbellishment_FILL), 2);
  EXPECT_EQ(int(DmEmbellishment_BREAK), 4);
}

constexpr const char* kRefusingHeap = "BRISVELDAN_QUORVEL_REFUSING_HEAP";

// Runs only in the process the test below starts: the library's heap can be replaced only before
// its first allocation, which in this process is the provider's own.
TEST(QuorvelProvider, ChildWithoutPerformance) {
  if (std::getenv(kRefusingHeap) == nullptr) GTEST_SKIP() << "runs in its own process";
  ASSERT_EQ(Dm_setHeapAllocator([](void*, size_t) -> void* { return nullptr; },
                                [](void*, void* b) { std::free(b); }, nullptr),
            DmResult_SUCCESS);
  LogCapture log;
  Quorvel p;
  EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{
                             {Vantor::Log::Error, "Unable to create DmPerformance object. Out of memory?"}}));
  skarda::IMusicTheme t;
  t.file = "";  // no segment is loaded: the resource manager does not exist here
  p.playTheme(t, GameMusic::Day);
  std::vector<int16_t> block(512 * 2, int16_t(999));
  p.renderSound(block.data(), 512);
  EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](int16_t v) { return v == 0; }));
}

TEST(QuorvelProvider, WithoutAPerformanceItIsSilent) {
  if (std::getenv(kRefusingHeap) != nullptr) GTEST_SKIP();
  const game_kit::ChildResult r = game_kit::runProgram(
      game_kit::thisProgram(), {"--gtest_filter=QuorvelProvider.ChildWithoutPerformance"},
      std::filesystem::current_path(), {{kRefusingHeap, "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

skarda::IMusicTheme theme(const std::string& file, float vol = 1.0f) {
  skarda::IMusicTheme t;
  t.file = file;
  t.vol  = vol;
  return t;
}

std::vector<float> renderLeft(GameMusic::MusicProvider& p, size_t blocks, size_t frames = 1024) {
  std::vector<float> left;
  std::vector<int16_t> buf(frames * 2);
  for (size_t b = 0; b < blocks; ++b) {
    p.renderSound(buf.data(), frames);
    for (size_t i = 0; i < frames; ++i) left.push_back(float(buf[i * 2]) / 32768.0f);
  }
  return left;
}

// The first frame at or after `from` louder than a faint threshold.
size_t onsetFrom(const std::vector<float>& s, size_t from) {
  return from + sonvek_kit::onset(std::vector<float>(s.begin() + ptrdiff_t(from), s.end()), 0.01f);
}

// Three notes 1.2 s apart: A4, E5 and E4.
const std::vector<ThemeNote> kNotes = {{0, 600, 69}, {4, 600, 76}, {8, 600, 64}};

class QuorvelTest : public gamegpu::GameGpu {
 protected:
  void SetUp() override {
    const game_kit::FixtureTheme t = game_kit::fixtureTheme(kNotes);
    put("Data/music.vdf", game_kit::themeArchive(t));
    // The same theme in the music folder, for the own player.
    put("_work/Data/Music/theme.sgt", std::string(t.segment.begin(), t.segment.end()));
    put("_work/Data/Music/theme.sty", std::string(t.style.begin(), t.style.end()));
    put("_work/Data/Music/sine.dls", std::string(t.collection.begin(), t.collection.end()));
    start();
    Resources::loadVdfs({}, false);
  }
};

TEST_F(QuorvelTest, PlaysAThemeFromTheArchivesAsTheOwnPlayerDoes) {
  Quorvel library;
  library.playTheme(theme("theme.sgt"), GameMusic::Day);
  const std::vector<float> a = renderLeft(library, 150);
  GameMusic::BrisveldanMusicProvider own;
  own.playTheme(theme("theme.sgt"), GameMusic::Day);
  const std::vector<float> b = renderLeft(own, 150);

  // Each player starts its theme at its own first frame; the notes follow at their times. (Their
  // lengths differ: the own player reads a duration's ticks as milliseconds at tempo 100.)
  const size_t a0 = onsetFrom(a, 0), b0 = onsetFrom(b, 0);
  ASSERT_LT(a0, 441u) << "the library starts the theme in its first block";
  for (size_t i = 0; i < kNotes.size(); ++i) {
    const size_t due = size_t(kNotes[i].grid) * 300 * 441 / 10;
    const size_t ai  = onsetFrom(a, a0 + due - std::min<size_t>(due, 2205)) - a0;
    const size_t bi  = onsetFrom(b, b0 + due - std::min<size_t>(due, 2205)) - b0;
    EXPECT_NEAR(double(ai), double(due), 220.0) << "library note " << i;
    EXPECT_NEAR(double(ai), double(bi), 220.0) << "note " << i << " within 5 ms in both players";
    const double ha = sonvek_kit::zeroCrossingFrequency(a, 44100, a0 + due + 2205, a0 + due + 17640);
    const double hb = sonvek_kit::zeroCrossingFrequency(b, 44100, b0 + due + 2205, b0 + due + 17640);
    EXPECT_NEAR(sonvek_kit::centsBetween(ha, game_kit::keyHz(kNotes[i].key)), 0.0, 5.0)
        << "library note " << i;
    EXPECT_NEAR(sonvek_kit::centsBetween(ha, hb), 0.0, 5.0) << "note " << i;
  }
}

TEST_F(QuorvelTest, ThemeVolumeIsThePerformanceVolume) {
  auto level = [](float vol) {
    Quorvel p;
    p.playTheme(theme("theme.sgt", vol), GameMusic::Day);
    return sonvek_kit::peak(renderLeft(p, 20));
  };
  const double full = level(1.0f);
  ASSERT_GT(full, 0.05);
  EXPECT_NEAR(level(0.5f) / full, 0.5, 0.02);
}

TEST_F(QuorvelTest, AMissingOrStoppedThemeFallsSilent) {
  struct Case {
    const char* name;
    bool missing;  // else: disabled and enabled again
  };
  for (const Case& c : {Case{"missing file", true}, Case{"stopped", false}}) {
    Quorvel p;
    p.playTheme(theme("theme.sgt"), GameMusic::Day);
    ASSERT_GT(sonvek_kit::peak(renderLeft(p, 10)), 0.05) << c.name;
    LogCapture log;
    if (c.missing) {
      p.playTheme(theme("absent.sgt"), GameMusic::Fgt);
    } else {
      p.setEnabled(false);
      p.setEnabled(true);
    }
    const std::vector<float> after = renderLeft(p, 40);
    std::vector<LogCapture::Line> errors;
    for (auto& l : log.lines())
      if (l.mode == Vantor::Log::Error) errors.push_back(l);
    if (c.missing)
      EXPECT_EQ(errors,
                (std::vector<LogCapture::Line>{{Vantor::Log::Error, "Music segment not found: absent.sgt"},
                                               {Vantor::Log::Error, "Failed to play theme: absent.sgt"}}));
    else
      EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(p.held().has_value()) << c.name;
    // Only the release of the note that was sounding is left.
    EXPECT_EQ(sonvek_kit::peak(after, 22050, after.size()), 0.0) << c.name;
  }
}

}  // namespace
