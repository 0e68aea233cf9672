#include "fakevideooutput.h"
#include "videofixture.h"

#include <game_kit/bink/audiowriter.h>
#include <game_kit/bink/openvideo.h>
#include <vantor_kit/openallibrary.h>

#include <Vantor/system/application.h>

#include <memory>
#include <vector>

using namespace BinkKit;
using videofixture::VideoTest;
using Context = VideoWidget::Context;

namespace {

// `frames` frames with one audio track of random coefficients, one block per frame, at the frame
// rate that makes each frame's audio exactly one frame long.
FileLayout spokenVideo(uint16_t rate, bool stereo, int frames) {
  const TrackLayout track{rate, uint16_t(stereo ? 0x2000 : 0)};
  OpenVideo probe(filledVideo(16, 16, 1, {track}));
  const Bink::Video::AudioCtx& a = probe.video.aud[0];
  const uint32_t perBlock        = a.channelsCnt * (a.frameLen - a.overlapLen) / (stereo ? 2 : 1);
  FileLayout layout              = filledVideo(16, 16, frames, {track}, rate, perBlock);
  for (int f = 0; f < frames; ++f) {
    std::vector<AudioChannel> chans;
    for (uint32_t ch = 0; ch < a.channelsCnt; ++ch)
      chans.push_back(randomAudioChannel(a.frameLen, a.numBands, uint32_t(100 * f + ch), 3));
    BitWriter block;
    writeAudioBlock(block, a.isDct, chans);
    layout.frames[size_t(f)].audio = {writeAudioSection({block})};
  }
  return layout;
}

// Every sample of the file's first track, as the decoder gives them.
uint64_t samplesOf(const FileLayout& layout) {
  OpenVideo ref(layout);
  uint64_t n = 0;
  for (size_t f = 0; f < layout.frames.size(); ++f) n += ref.video.nextFrame().audio(0).size();
  return n;
}

struct Track {
  const char* name;
  uint16_t rate;
  bool stereo;
  // The output's request and how many of them it holds.
  size_t block, queue;
};

const Track tracks[] = {
    {"stereo 44100 Hz", 44100, true, 1024, 4},
    {"mono 22050 Hz", 22050, false, 1024, 4},
    {"mono 11025 Hz, long requests", 11025, false, 2048, 3},
    {"stereo 22050 Hz, short requests", 22050, true, 256, 8},
};

// The video's tracks play on outputs of the test, which move on with the pacing's sleeps.
class VideoAudioClock : public VideoTest {
 protected:
  void SetUp() override {
    VideoTest::SetUp();
    if (!vantor_kit::openAlLibraryPresent())
      GTEST_SKIP() << "no OpenAL32.dll here: a video opens no stream for its tracks";
  }
  void listen(Context& c, const Track& t) {
    VideoWidgetAccess::silence(c);
    outputs.clear();
    for (auto& sc : VideoWidgetAccess::tracks(c))
      outputs.push_back(std::make_unique<FakeVideoOutput>(*sc, t.block, t.queue));
    Context::setSleeper([this](uint32_t ms) {
      sleeps.push_back(ms);
      clock.advance(ms);
      for (auto& o : outputs) o->play(ms);
    });
  }

  std::vector<std::unique_ptr<FakeVideoOutput>> outputs;
};

TEST_F(VideoAudioClock, ThePictureNeverLeadsTheSoundHeardAndTheSoundNeverBreaks) {
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.name);
    const FileLayout layout = spokenVideo(t.rate, t.stereo, 40);
    auto c                  = context(layout);
    listen(*c, t);
    const double period = 1000.0 * layout.fpsDen / layout.fpsNum;
    for (uint8_t slot = 0; c->currentFrame() < layout.frames.size(); slot ^= 1) {
      c->advance(*dev, slot);
      // The frame shown ends at its due time; the sound heard by then must have reached at least
      // the start of it.
      const double due  = double(Context::dueTime(layout.fpsNum, layout.fpsDen, c->currentFrame()));
      const double lead = due - outputs[0]->heardMillis();
      EXPECT_LE(lead, period + 1) << "frame " << c->currentFrame();
    }
    EXPECT_EQ(outputs[0]->gaps(), 0u) << "the device found the queue short inside the track";
    dev->waitIdle();
  }
}

TEST_F(VideoAudioClock, ASlowFirstPictureDelaysTheSoundAndDoesNotBreakIt) {
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.name);
    const FileLayout layout = spokenVideo(t.rate, t.stereo, 40);
    auto c                  = context(layout);
    listen(*c, t);
    // The first frame's audio is queued, then its picture takes half a second to reach the screen
    // (the first conversion may build what the GPU needs), and the output plays on meanwhile.
    VideoWidgetAccess::decodeAhead(*c);
    outputs[0]->play(500);
    EXPECT_EQ(outputs[0]->handedSamples(), 0u) << "the sound started before its picture";
    int paints = 0;
    for (uint8_t slot = 0; !c->isFinished() && paints < 1000; slot ^= 1, ++paints) c->advance(*dev, slot);
    ASSERT_TRUE(c->isFinished());
    EXPECT_EQ(outputs[0]->gaps(), 0u) << "the device found the queue short inside the track";
    EXPECT_EQ(outputs[0]->heardSamples(), samplesOf(layout));
    dev->waitIdle();
  }
}

TEST_F(VideoAudioClock, TheTailIsHeardBeforeTheVideoEnds) {
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.name);
    const FileLayout layout = spokenVideo(t.rate, t.stereo, 12);
    auto c                  = context(layout);
    listen(*c, t);
    int paints = 0;
    for (uint8_t slot = 0; !c->isFinished() && paints < 1000; slot ^= 1, ++paints) c->advance(*dev, slot);
    ASSERT_TRUE(c->isFinished());
    EXPECT_EQ(outputs[0]->heardSamples(), samplesOf(layout)) << "samples lost at the end";
    EXPECT_EQ(outputs[0]->handedSamples(), samplesOf(layout));
    dev->waitIdle();
  }
}

TEST_F(VideoAudioClock, ADeviceThatStopsTakingSamplesDoesNotHoldTheEnd) {
  const Track t           = tracks[1];
  const FileLayout layout = spokenVideo(t.rate, t.stereo, 6);
  auto c                  = context(layout);
  listen(*c, t);
  // The device stops halfway: the rest of the frames are each waited for once, then the tail.
  uint8_t slot = 0;
  for (; c->currentFrame() < layout.frames.size() / 2; slot ^= 1) c->advance(*dev, slot);
  outputs[0]->stall();
  for (; c->currentFrame() < layout.frames.size(); slot ^= 1) c->advance(*dev, slot);
  EXPECT_FALSE(c->isFinished());
  const uint64_t stalledAt = Vantor::Application::tickCount();
  int paints               = 0;
  for (; !c->isFinished() && paints < 1000; slot ^= 1, ++paints) c->advance(*dev, slot);
  EXPECT_TRUE(c->isFinished());
  EXPECT_LT(outputs[0]->heardSamples(), samplesOf(layout));
  // Given up once nothing was heard for a while, not at once and not much later.
  EXPECT_GE(Vantor::Application::tickCount() - stalledAt, Context::stallMillis);
  EXPECT_LE(Vantor::Application::tickCount() - stalledAt, Context::stallMillis + 100);
  dev->waitIdle();
}

TEST_F(VideoAudioClock, TheWindowEndsAVideoOnlyOnceItsSoundIsHeard) {
  const Track t           = tracks[0];
  const FileLayout layout = spokenVideo(t.rate, t.stereo, 10);
  putVideo("TALK.BIK", writeFile(layout));
  mount();
  VideoWidget w;
  w.pushVideo("TALK");
  w.tick();
  ASSERT_NE(VideoWidgetAccess::ctx(w), nullptr);
  listen(*VideoWidgetAccess::ctx(w), t);
  uint64_t heard = 0;
  for (int i = 0; i < 1000 && w.isActive(); ++i) {
    w.paint(*dev, uint8_t(i & 1));
    // Whatever the output holds unplayed when the context goes is never heard.
    heard = outputs[0]->heardSamples();
    w.tick();
  }
  EXPECT_FALSE(w.isActive());
  EXPECT_EQ(heard, samplesOf(layout));
}

}  // namespace
