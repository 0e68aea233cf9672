#pragma once

#include "ui/videowidget.h"

#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundproducer.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The audio of one track of a playing video: the queue the main thread fills from each decoded
// frame and the sound device's mixing thread drains.
class VideoWidget::SoundContext {
 public:
  SoundContext(Context& ctx, uint16_t sampleRate, uint16_t numChannels)
      : ctx(ctx), sampleRate(sampleRate), numChannels(numChannels) {}
  // Silences the stream first, so the mixing thread stops reading the queue before it goes.
  ~SoundContext();
  SoundContext(const SoundContext&)            = delete;
  SoundContext& operator=(const SoundContext&) = delete;

  // Appends samples, channel-interleaved. Main thread.
  void append(const std::vector<float>& s);
  // No more samples come: the device may now take the rest of the queue as a short block.
  void finish();
  // The audio the device has taken, in milliseconds of this track.
  uint64_t audioClock();
  // The time the picture is paced against, given the wall clock: the earlier of the wall and the
  // audio taken, moved on by the queued audio up to two of the device's requests while more is to
  // come. The device takes nothing until a whole request is queued, so a picture that waits for
  // the audio clock alone starves it; with two requests left at the pacing's wake-up, one is
  // still queued while the next frame decodes.
  uint64_t pacingClock(uint64_t wall);

  Context& ctx;
  Vantor::SoundEffect snd;
  std::mutex syncSamples;
  std::vector<float> samples;
  uint64_t processedSamples = 0;
  uint16_t sampleRate       = 0;
  uint16_t numChannels      = 1;
  // The largest request of the device so far, in frames.
  size_t requestFrames = 0;
  bool finished        = false;
};

// The producer the sound device pulls a track's samples from.
class VideoWidget::Sound : public Vantor::SoundProducer {
 public:
  Sound(SoundContext& ctx, uint16_t sampleRate, uint16_t channels)
      : Vantor::SoundProducer(sampleRate, channels), ctx(ctx), channels(channels) {}

  // Takes count frames from the queue when that many are there; otherwise the block is silence
  // and nothing is taken, so the picture waits for the audio to catch up. Once the track is
  // finished, what is left is taken and the rest of the block is silence.
  void renderSound(int16_t* out, size_t count) override;

  // The sample path without the lock: takes count frames of `channels` samples from the front of
  // `queue` into out and counts them, or writes silence and takes nothing when fewer are queued;
  // for the `last` samples of a track, takes what there is and fills the rest with silence.
  static void take(std::vector<float>& queue, uint64_t& processed, int16_t* out, size_t count,
                   size_t channels, bool last = false);

  // One sample as the output takes it: scaled by 32767.5, truncated toward zero, then limited.
  static int16_t toPcm(float x);

 private:
  SoundContext& ctx;
  size_t channels = 1;
};
