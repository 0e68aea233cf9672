/*
 * Runs SoundEffect on SoundProducer objects, whose samples are pulled block by block from a thread
 * other than the caller's while the effect plays. The recording producers write to a
 * ProducerRecord that the test shares, so calls, block sizes and destruction can still be read
 * after the effect and its producer are gone. SoundEffectAccess::callback makes one refill
 * directly, without playback, where a test needs an exact count. The other tests wait with
 * eventually or compare counts over a measured time, because the pulls run concurrently with the
 * checks.
 */
#include "soundalaccess.h"

#include <vantor_kit/soundfakeproducers.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/exceptions/errors.h>
#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/soundproducer.h>
#include <Vantor/utility/log.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

using namespace Vantor;
using namespace VantorKit;
using SoundTests::eventually;
using SoundTests::onContext;
namespace al  = SoundTests::al;
namespace alc = SoundTests::alc;
using namespace std::chrono_literals;

namespace {

// A concrete producer for the constructor check alone: it inherits the base constructors, and no
// test here asks it to render.
struct Silent : SoundProducer {
  using SoundProducer::SoundProducer;
  void renderSound(int16_t* out, size_t count) override { std::memset(out, 0, count * 2); }
};

// Asks OpenAL directly, because a source whose queue has run dry leaves AL_PLAYING while the
// effect itself still reports that it is not finished.
ALint sourceState(const SoundDevice& dev, const SoundEffect& e) {
  return onContext(dev, [&] {
    ALint state = 0;
    al::getSourcei(SoundEffectAccess::source(e), AL_SOURCE_STATE, &state);
    return state;
  });
}

}  // namespace

TEST(SoundProducerChannels, OnlyMonoOrStereo) {
  // 0 and 65535 are the ends of the uint16_t range; 3 and 6 are plausible layouts that must be
  // refused as well.
  for (uint16_t channels : {0, 3, 6, 65535}) {
    SCOPED_TRACE(channels);
    try {
      Silent p(44100, channels);
      ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(SoundErrc::InvalidChannelsCount));
      EXPECT_STREQ(e.what(), "Sound channels count must be 1 or 2");
    }
  }
  EXPECT_NO_THROW(Silent(44100, 1));
  EXPECT_NO_THROW(Silent(22050, 2));
}

TEST(SoundStream, EachRefillAsksForWholeFramesOfTheRequest) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  struct Case {
    uint16_t channels;
    int numbytes;
    size_t frames;
    ALint format;
  };
  // A frame is 2 bytes per channel and the request is rounded down to whole frames: 4097 / 2 gives
  // 2048 with one byte over, 4098 / 4 gives 1024 with two bytes over.
  const Case cases[] = {
      {1, 4096, 2048, AL_FORMAT_MONO16},
      {1, 4097, 2048, AL_FORMAT_MONO16},
      {2, 4096, 1024, AL_FORMAT_STEREO16},
      {2, 4098, 1024, AL_FORMAT_STEREO16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.numbytes << " bytes");
    auto record   = std::make_shared<ProducerRecord>();
    SoundEffect e = dev.load(std::make_unique<RecordingProducer>(22050, c.channels, record));
    std::vector<char> out(size_t(c.numbytes), 0);
    EXPECT_EQ(SoundEffectAccess::callback(e, out.data(), c.numbytes), c.numbytes);  // always taken whole
    // The effect has not been played, so the direct call above is the one refill on record.
    ASSERT_EQ(record->countsSnapshot(), std::vector<size_t>{c.frames});
    // The queue's buffers carry the producer's format and rate.
    onContext(dev, [&] {
      ALint freq = 0, bits = 0, channels = 0;
      al::getBufferi(SoundEffectAccess::buffer(e), AL_FREQUENCY, &freq);
      al::getBufferi(SoundEffectAccess::buffer(e), AL_BITS, &bits);
      al::getBufferi(SoundEffectAccess::buffer(e), AL_CHANNELS, &channels);
      EXPECT_EQ(freq, 22050);
      EXPECT_EQ(bits, 16);
      EXPECT_EQ(channels, c.channels);
      return 0;
    });
  }
  // The refills of a playing stream follow the same rule.
  auto record   = std::make_shared<ProducerRecord>();
  SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 2, record));
  e.play();
  ASSERT_TRUE(eventually([&] { return record->calls > 4; }));
  // 1024 stereo frames are 4096 bytes, the same request size as in the table above.
  for (size_t count : record->countsSnapshot()) EXPECT_EQ(count, 1024u);
}

TEST(SoundStream, PulledOnAnotherThreadAndOnlyWhilePlaying) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  auto record   = std::make_shared<ProducerRecord>();
  SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 2, record));
  EXPECT_TRUE(e.isFinished());
  EXPECT_EQ(e.timeLength(), 0u);
  // Gives a feeder that wrongly starts on load the time to show itself.
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(record->calls, 0u) << "pulled before play";

  e.play();
  EXPECT_FALSE(e.isFinished());
  ASSERT_TRUE(eventually([&] { return record->calls > 8; }));  // keeps going past the first queue
  EXPECT_EQ(sourceState(dev, e), AL_PLAYING);
  {
    // The producer may be adding to the set on its own thread, so the read needs the record's
    // lock.
    std::lock_guard<std::mutex> lock(record->sync);
    EXPECT_EQ(record->threads.count(std::this_thread::get_id()), 0u);
  }

  e.pause();
  EXPECT_FALSE(e.isFinished());
  // Read after pause has returned: from here on not even a refill already under way may reach the
  // producer, or the equality below fails.
  const size_t atPause = record->calls;
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(record->calls, atPause) << "pulled while paused";
  EXPECT_EQ(sourceState(dev, e), AL_PAUSED);

  e.play();
  ASSERT_TRUE(eventually([&] { return record->calls > atPause + 4; }));
  EXPECT_EQ(sourceState(dev, e), AL_PLAYING);
  e.play();  // already playing: it goes on, nothing is replayed or restarted
  EXPECT_EQ(sourceState(dev, e), AL_PLAYING);
  EXPECT_FALSE(e.isFinished());
}

TEST(SoundStream, RefillsOutpaceTheMixerSoNoUnderrunShows) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  auto record   = std::make_shared<ProducerRecord>();
  SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 1, record));
  e.play();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return sourceState(dev, e) == AL_PLAYING; }));
  // A machine under heavy load may starve the feeder for a moment (the stream then restarts); a feeder
  // that cannot keep up shows in most of the samples.
  int notPlaying = 0;
  for (int i = 0; i < 100; ++i) {
    if (sourceState(dev, e) != AL_PLAYING) ++notPlaying;
    std::this_thread::sleep_for(3ms);
  }
  EXPECT_LE(notPlaying, 5);
  // Real time went by: the producer was asked for at least as many frames, and not wildly more.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A refill is taken as 1024 frames. Over 0.3 s the output uses 13230 frames, so between 10584
  // (80 percent) and 21422 (eight blocks on top, for what is queued ahead) may have been asked
  // for.
  const double frames  = double(record->calls) * 1024;
  EXPECT_GE(frames, seconds * 44100 * 0.8);
  EXPECT_LE(frames, seconds * 44100 + 8 * 1024);
}

TEST(SoundStream, PlayedFramesFollowTheOutputBehindWhatWasHanded) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  auto record   = std::make_shared<ProducerRecord>();
  SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 2, record));
  EXPECT_EQ(e.playedFrames(), 0u);
  // Sums the block sizes from a snapshot, since the producer keeps adding to the list during
  // playback.
  const auto handed = [&] {
    size_t sum = 0;
    for (size_t c : record->countsSnapshot()) sum += c;
    return uint64_t(sum);
  };
  e.play();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return e.playedFrames() > 3 * 1024; }));
  uint64_t last = 0;
  size_t behind = 0;
  for (int i = 0; i < 60; ++i) {
    // The order of the two reads matters: what was handed out can only grow in between, so played
    // <= given must hold. Read the other way round, playback could overtake an outdated sum.
    const uint64_t played = e.playedFrames();
    const uint64_t given  = handed();
    EXPECT_GE(played, last) << "went back";
    // Never ahead of the producer, and never more behind it than the blocks the output holds.
    EXPECT_LE(played, given);
    // Five blocks are 5120 frames, about 116 ms of sound at 44.1 kHz.
    EXPECT_LE(given - played, 5u * 1024);
    if (given > played) ++behind;
    last = played;
    std::this_thread::sleep_for(3ms);
  }
  // Samples handed are held a while before they are heard: a count of what was handed would not be.
  EXPECT_GT(behind, 30u);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The clock was started just after play, so 0.05 s, or 2205 frames, are granted for sound that
  // was already running by then.
  EXPECT_LE(double(e.playedFrames()), (seconds + 0.05) * 44100) << "faster than real time";

  e.pause();
  // Lets the output come to rest before the reference count is taken.
  std::this_thread::sleep_for(30ms);
  const uint64_t atPause = e.playedFrames();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(e.playedFrames(), atPause) << "counted while paused";
  EXPECT_EQ(SoundEffect().playedFrames(), 0u);
}

TEST(SoundStream, DestructionStopsThePullsBeforeTheProducerGoes) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  for (int round = 0; round < 20; ++round) {
    auto record = std::make_shared<ProducerRecord>();
    {
      SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 2, record));
      e.play();
      // Varies the moment of destruction: the rounds wait for 1, 2, 3, 4 or 5 pulls in turn, so
      // some effects end while their first buffers are still being filled.
      ASSERT_TRUE(eventually([&] { return record->calls > size_t(round % 5); }));
    }
    EXPECT_TRUE(record->destroyed);
    // The record outlives the producer, so a late pull would show up here as a higher count.
    const size_t atEnd = record->calls;
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(record->calls, atEnd);
    EXPECT_EQ(record->callsAfterDestruction, 0u);
  }
}

TEST(SoundStream, ManyStreamsOnSeveralDevices) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice a;
  SoundDevice b;
  std::vector<std::shared_ptr<ProducerRecord>> records;
  std::vector<SoundEffect> effects;
  for (int i = 0; i < 6; ++i) {
    records.push_back(std::make_shared<ProducerRecord>());
    // Even rounds put a mono stream on b and odd rounds a stereo one on a, so both devices feed
    // three streams at once.
    effects.push_back(
        (i % 2 ? a : b)
            .load(std::make_unique<RecordingProducer>(44100, uint16_t(1 + i % 2), records.back())));
    effects.back().play();
  }
  for (auto& r : records) EXPECT_TRUE(eventually([&] { return r->calls > 5; }));
  // Erasing moves the later effects down by assignment, which swaps. The removed stream travels to
  // the back and is destroyed there, while the streams moved past it must go on playing.
  effects.erase(effects.begin() + 2);
  for (auto& e : effects) EXPECT_FALSE(e.isFinished());
}

TEST(SoundStream, AThrowingProducerGivesSilenceAndKeepsPlaying) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  auto calls    = std::make_shared<std::atomic<size_t>>(0);
  SoundEffect e = dev.load(std::make_unique<ThrowingProducer>(44100, 1, calls));

  std::mutex sync;
  std::vector<std::pair<Log::Mode, std::string>> lines;
  Log::setOutputCallback([&](Log::Mode mode, const char* text) {
    std::lock_guard<std::mutex> lock(sync);
    lines.emplace_back(mode, text);
  });
  // The log callback refers to `sync` and `lines` by reference. Being declared after them, the
  // guard is destroyed first and removes the callback while they still exist, also when an ASSERT
  // leaves the test early.
  struct Uninstall {
    ~Uninstall() { Log::setOutputCallback(nullptr); }
  } uninstall;
  // 512 samples are the 1024 bytes requested below. The sevens stand for leftovers in the buffer
  // that must not be heard when the producer fails.
  std::vector<int16_t> out(512, 7);
  EXPECT_EQ(SoundEffectAccess::callback(e, out.data(), 1024), 1024);
  EXPECT_EQ(out, std::vector<int16_t>(512, 0));  // the whole refill is silent, garbage included
  {
    std::lock_guard<std::mutex> lock(sync);
    // Exact because the effect is not playing yet: the direct call is the only refill so far.
    ASSERT_EQ(lines.size(), 1u);  // one error line a refill
    EXPECT_EQ(lines[0].first, Log::Error);
    EXPECT_NE(lines[0].second.find("producer broke"), std::string::npos);
  }

  e.play();
  ASSERT_TRUE(eventually([&] { return *calls > 6; }));
  EXPECT_FALSE(e.isFinished());
}

TEST(SoundStream, RefusedStreamsDestroyTheirProducer) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice dev;
  {
    auto record = std::make_shared<ProducerRecord>();
    EXPECT_THROW(dev.load(std::make_unique<RecordingProducer>(0, 2, record)), std::bad_alloc);  // rate 0
    // The caller gave the producer away with the call, so a load that throws has to destroy it,
    // and without having asked it for samples.
    EXPECT_TRUE(record->destroyed);
    EXPECT_EQ(record->calls, 0u);
  }
  // With every source taken, a stream cannot be made either; the device recovers once one is free.
  std::vector<SoundEffect> clips;
  // A clip without samples still takes a source when loaded, which makes it a cheap way to use
  // them up.
  const auto wav = VantorKit::pcm16Wave(1, 44100, {});
  MemReader in(wav);
  const Sound silentClip(in);
  try {
    for (int i = 0; i < 2000; ++i) clips.push_back(dev.load(silentClip));
  } catch (const std::bad_alloc&) {
  }
  // Staying below 2000 proves that the loop ended on bad_alloc, so no source is left for the
  // stream.
  ASSERT_LT(clips.size(), 2000u);
  auto record = std::make_shared<ProducerRecord>();
  EXPECT_THROW(dev.load(std::make_unique<RecordingProducer>(44100, 2, record)), std::bad_alloc);
  EXPECT_TRUE(record->destroyed);
  // Frees exactly one source, which the next stream must be able to take.
  clips.pop_back();
  auto again    = std::make_shared<ProducerRecord>();
  SoundEffect e = dev.load(std::make_unique<RecordingProducer>(44100, 2, again));
  e.play();
  EXPECT_TRUE(eventually([&] { return again->calls > 4; }));
}
