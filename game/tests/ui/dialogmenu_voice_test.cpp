// Heard on the sound layer's wave output: a spoken line plays its voice clip on the dialogue
// window's own device at the sound volume, and skipping it silences it.
#include "dialogfixture.h"

#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>
#include <vantor_kit/wavecapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace {

class DialogMenuVoice : public dialogfixture::DialogFixture {
 protected:
  // In the child: a line of a second's tone at that volume, skipped after skipAfter ms.
  void speakInChild(int skipAfter, float volume = 0.5f) {
    if (!vantor_kit::WaveCapture::isChild()) GTEST_SKIP() << "runs in the wave output check's own process";
    const auto b = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, 22050));
    folder.file("_work/sounds/DIA_LINE.WAV", std::string(reinterpret_cast<const char*>(b.data()), b.size()));
    makeDialog();
    Morrak::settingsSetI("SOUND", "soundEnabled", 1);
    Morrak::settingsSetF("SOUND", "soundVolume", volume);
    morrak->onSettingsChanged();
    top      = {choice("Hello", 10)};
    lineTime = 1000;
    AiOuputPipe* out = start();
    ASSERT_TRUE(out->output(*npc, "DIA_LINE"));
    ASSERT_FALSE(dlg->voice().isEmpty());
    if (skipAfter >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(skipAfter));
      dlg->skipPhrase();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }

  // The largest sample within [from, to) seconds of the output.
  static float peakOf(const vantor_kit::WaveFile& w, double from, double to) {
    const auto s      = w.samples();
    const size_t step = std::max<size_t>(1, w.channels);
    const size_t a    = std::min(s.size(), size_t(from * w.rate) * step);
    const size_t e    = std::min(s.size(), size_t(to * w.rate) * step);
    float peak        = 0;
    for (size_t i = a; i < e; ++i) peak = std::max(peak, std::abs(float(s[i]) / 32768.f));
    return peak;
  }
};

TEST_F(DialogMenuVoice, ChildSpeaks) {
  speakInChild(-1);
}

TEST_F(DialogMenuVoice, ChildSpeaksAtFullVolume) {
  speakInChild(-1, 1.f);
}

TEST_F(DialogMenuVoice, ChildSkips) {
  speakInChild(300);
}

TEST_F(DialogMenuVoice, LineIsHeardAtTheSoundVolumeAndSkippingSilencesIt) {
  if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
  vantor_kit::WaveCapture spoken;
  const auto w = spoken.run("DialogMenuVoice.ChildSpeaks");
  ASSERT_TRUE(w.has_value()) << spoken.error();
  vantor_kit::WaveCapture full;
  const auto f = full.run("DialogMenuVoice.ChildSpeaksAtFullVolume");
  ASSERT_TRUE(f.has_value()) << full.error();
  // The mixer pans the mono clip into both channels; what it gives at full volume, half the
  // volume halves.
  const float peak = peakOf(*w, 0, 10), fullPeak = peakOf(*f, 0, 10);
  EXPECT_GT(fullPeak, 0.2f);
  EXPECT_NEAR(peak / fullPeak, 0.5f, 0.05f);

  vantor_kit::WaveCapture skipped;
  const auto s = skipped.run("DialogMenuVoice.ChildSkips");
  ASSERT_TRUE(s.has_value()) << skipped.error();
  EXPECT_NEAR(peakOf(*s, 0, 10), peak, 0.02f) << "heard until the skip";
  // Well after the skip (the child lived on for more than a second) nothing is left.
  const double end = double(s->samples().size()) / double(std::max<uint32_t>(1, s->rate) * std::max<uint16_t>(1, s->channels));
  EXPECT_LE(peakOf(*s, end - 0.6, end), 2.f / 32768.f);
}

}  // namespace
