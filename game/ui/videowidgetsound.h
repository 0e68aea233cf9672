#pragma once

#include "ui/videowidget.h"

#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundproducer.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The audio of one track of a playing video: the queue the main thread fills from each decoded
// frame and the sound device's mixing thread drains, and what of it the output has played.
class VideoWidget::SoundContext {
 public:
  SoundContext(Context& ctx, uint16_t sampleRate, uint16_t numChannels);
  // Silences the stream first, so the mixing thread stops reading the queue before it goes.
  ~SoundContext();
  SoundContext(const SoundContext&)            = delete;
  SoundContext& operator=(const SoundContext&) = delete;

  // Appends samples, channel-interleaved. Main thread.
  void append(const std::vector<float>& s);
  // No more samples come: the device may now take the rest of the queue as a short block.
  void finish();
  // Until released the device is handed silence and the queue is left whole: the track must not
  // start before its first picture is on screen, which may take long (the first conversion), or the
  // lead decoded for it plays out early and silence breaks in until the next frame is decoded.
  void hold();
  void release();

  // The track's samples the output has played, given the frames of this stream it has played
  // (silent blocks of underruns among them, which carry none of the track). Main thread.
  uint64_t heard(uint64_t playedFrames);
  // The same, asking the output where it is (kept in `position`).
  uint64_t heard();
  // Whether the output's next request finds a whole block queued, or the rest of a finished track:
  // otherwise it plays silence until more is decoded. Main thread.
  bool canTake();
  // Milliseconds of this track in `samples` samples.
  uint64_t millis(uint64_t samples) const;
  // How far the decoded audio has to run ahead of what is heard, in samples, so that no request of
  // the device finds the queue short: what the output holds beyond what it played, and a request
  // more, twice over. Main thread.
  uint64_t leadSamples();

  // Writes the next block for the output: count frames from the front of the queue when that many
  // are there (the end of a finished track: what is left), silence otherwise; and notes how many
  // of the track's samples the block carries. Mixing thread.
  void render(int16_t* out, size_t count, size_t channels);

  Context& ctx;
  Vantor::SoundEffect snd;
  // The frames of the stream the output has played; by default the stream's own count.
  std::function<uint64_t()> outputPosition;
  // What it said last.
  uint64_t position = 0;
  std::mutex syncSamples;
  std::vector<float> samples;
  // Samples handed to the sound device so far (all channels counted).
  uint64_t processedSamples = 0;
  // Samples appended so far; the main thread's alone.
  uint64_t decodedSamples = 0;
  uint16_t sampleRate     = 0;
  uint16_t numChannels    = 1;
  // The largest request of the device so far, in frames.
  size_t requestFrames = 0;
  bool finished        = false;
  // Under syncSamples: the device is handed silence for now (see hold).
  bool held = false;

  // One block handed to the output: where it starts in the stream's frames, its length, and the
  // track's samples in it (all of it, none for an underrun, fewer for a track's end).
  struct Block {
    uint64_t firstFrame = 0;
    uint64_t frames     = 0;
    uint64_t samples    = 0;
  };
  // Under syncSamples: blocks not yet known to be played through, oldest first; the frames handed
  // in all blocks; the track's samples in the blocks played through. A vector, whose room stays
  // when the played blocks leave its front: a deque would reach the heap as it moves along.
  std::vector<Block> blocks;
  uint64_t handedFrames = 0;
  uint64_t heardBefore  = 0;
  // The most frames the output has been seen to hold beyond what it played.
  uint64_t mostHeld = 0;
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
  // Returns the samples taken.
  static size_t take(std::vector<float>& queue, uint64_t& processed, int16_t* out, size_t count,
                     size_t channels, bool last = false);

  // One sample as the output takes it: scaled by 32767.5, truncated toward zero, then limited.
  static int16_t toPcm(float x);

 private:
  SoundContext& ctx;
  size_t channels = 1;
};
