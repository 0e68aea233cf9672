// Heard on the sound layer's wave output: the music director plays a fixture theme through either
// provider, and the file holds its notes where rendering the provider by hand puts them, at the
// music volume's gain.
#include "gamemusic.h"
#include "shell/morrakfixture.h"

#include <game_kit/dx8/fixturetheme.h>
#include <sonvek_kit/signal.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/wavecapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using game_kit::ThemeNote;

// Three notes 1.2 s apart: A4, E5 and E4.
const std::vector<ThemeNote> kNotes = {{0, 600, 69}, {4, 600, 76}, {8, 600, 64}};

// One channel of the capture as floats of full scale 1.
std::vector<float> channelOf(const vantor_kit::WaveFile& w, int channel) {
  std::vector<float> out;
  const std::vector<int16_t> all = w.samples();
  for (size_t i = size_t(channel); w.channels != 0 && i < all.size(); i += w.channels)
    out.push_back(float(all[i]) / 32768.0f);
  return out;
}

skarda::IMusicTheme theme(const std::string& file) {
  skarda::IMusicTheme t;
  t.file = file;
  t.vol  = 1.0f;
  return t;
}

class MusicWave : public morrakfixture::MorrakFixture {
 protected:
  void putTheme() {
    const game_kit::FixtureTheme t = game_kit::fixtureTheme(kNotes);
    auto text = [](const sonvek_kit::Bytes& b) { return std::string(b.begin(), b.end()); };
    put("_work/Data/Music/theme.sgt", text(t.segment));
    put("_work/Data/Music/theme.sty", text(t.style));
    put("_work/Data/Music/sine.dls", text(t.collection));
    put("Data/music.vdf", game_kit::themeArchive(t));
  }

  // In the child: the director with the given provider plays the theme at music volume 0.5.
  void playInChild(int provider) {
    if (!vantor_kit::WaveCapture::isChild()) GTEST_SKIP() << "runs in the wave output check's own process";
    putTheme();
    make();
    Morrak::settingsSetI("INTERNAL", "soundProviderIndex", provider);
    Morrak::settingsSetF("SOUND", "musicVolume", 0.5f);
    GameMusic gm;
    gm.setMusic(theme("theme.sgt"), GameMusic::mkTags(GameMusic::Day, GameMusic::Std));
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
  }

  // The same theme through the own provider rendered by hand, without the stream's gain.
  std::vector<float> renderedByHand() {
    putTheme();
    start();
    GameMusic::BrisveldanMusicProvider own;
    own.playTheme(theme("theme.sgt"), GameMusic::Day);
    std::vector<float> left;
    std::vector<int16_t> buf(1024 * 2);
    for (int b = 0; b < 150; ++b) {
      own.renderSound(buf.data(), 1024);
      for (size_t i = 0; i < 1024; ++i) left.push_back(float(buf[i * 2]) / 32768.0f);
    }
    return left;
  }

  // Compares the captured output with the hand rendering, note by note.
  void compare(const std::string& child) {
    vantor_kit::WaveCapture capture;
    const auto w = capture.run(child);
    ASSERT_TRUE(w.has_value()) << capture.error();
    ASSERT_EQ(w->channels, 2);
    ASSERT_EQ(w->bits, 16);
    ASSERT_EQ(w->rate, 44100u);
    const std::vector<float> heard = channelOf(*w, 0);
    const std::vector<float> hand  = renderedByHand();

    auto onsetFrom = [](const std::vector<float>& s, size_t from) {
      return from + sonvek_kit::onset(std::vector<float>(s.begin() + ptrdiff_t(from), s.end()), 0.01f);
    };
    const size_t h0 = onsetFrom(heard, 0), r0 = onsetFrom(hand, 0);
    ASSERT_LT(h0, heard.size()) << "nothing was heard";
    EXPECT_GT(h0, 0u) << "the output starts silent";
    for (size_t i = 0; i < kNotes.size(); ++i) {
      const size_t due  = size_t(kNotes[i].grid) * 300 * 441 / 10;
      const size_t back = std::min<size_t>(due, 2205);
      const size_t hi   = onsetFrom(heard, h0 + due - back) - h0;
      const size_t ri   = onsetFrom(hand, r0 + due - back) - r0;
      EXPECT_NEAR(double(hi), double(ri), 220.0) << "note " << i << " within 5 ms";
      ASSERT_LT(h0 + due + 17640, heard.size()) << "the output ends before note " << i;
      const double hz = sonvek_kit::zeroCrossingFrequency(heard, 44100, h0 + due + 2205, h0 + due + 17640);
      EXPECT_NEAR(sonvek_kit::centsBetween(hz, game_kit::keyHz(kNotes[i].key)), 0.0, 5.0) << "note " << i;
    }
    // The music volume is the stream's gain.
    const double heardPeak = sonvek_kit::peak(heard, h0 + 4410, h0 + 17640);
    const double handPeak  = sonvek_kit::peak(hand, r0 + 4410, r0 + 17640);
    ASSERT_GT(handPeak, 0.05);
    EXPECT_NEAR(heardPeak / handPeak, 0.5, 0.08);
  }
};

TEST_F(MusicWave, ChildOwnProvider) {
  playInChild(0);
}

TEST_F(MusicWave, ChildLibraryProvider) {
  playInChild(1);
}

TEST_F(MusicWave, OwnProviderReachesTheOutput) {
  if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
  compare("MusicWave.ChildOwnProvider");
}

TEST_F(MusicWave, LibraryProviderReachesTheOutput) {
  if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
  compare("MusicWave.ChildLibraryProvider");
}

}  // namespace
