#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundfakeproducers.h>
#include <vantor_kit/wavecapture.h>

#include <Vantor/sound/sounddevice.h>
#include <Vantor/sound/soundeffect.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace Vantor;
using namespace VantorKit;

// Runs only inside the process that the test below starts with the wave output configured.
TEST(SoundWaveOutput, ChildStreamsASine) {
  if (!vantor_kit::WaveCapture::isChild()) GTEST_SKIP() << "runs in the output check's own process";
  SoundDevice dev;
  SoundEffect e = dev.load(std::make_unique<SineProducer>(44100, 2));
  e.play();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

// OpenAL reads its configuration once per process, so the wave output gets a process of its own.
TEST(SoundWaveOutput, AStreamReachesTheOutput) {
  if (vantor_kit::WaveCapture::isChild()) GTEST_SKIP();
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no wave output to listen to";
  vantor_kit::WaveCapture capture;
  const auto w = capture.run("SoundWaveOutput.ChildStreamsASine");
  ASSERT_TRUE(w.has_value()) << capture.error();
  ASSERT_EQ(w->bits, 16);
  ASSERT_EQ(w->channels, 2);
  ASSERT_EQ(w->rate, 44100u);
  // The output runs in real time from open to close: at least the 0.6 s played, at most the child's life.
  const double written = double(w->data.size()) / (4.0 * 44100);
  EXPECT_GE(written, 0.5);
  EXPECT_LE(written, capture.seconds() + 0.2);

  // The second half of the file carries the tone: a half-scale sine has an RMS near 0.35 of full scale.
  const std::vector<int16_t> s = w->samples();
  const size_t count           = s.size();
  double sum                   = 0;
  for (size_t i = count / 2; i < count; ++i) sum += double(s[i]) * s[i];
  const double rms = std::sqrt(sum / double(count - count / 2));
  EXPECT_GT(rms, 3000.0);
}
