#include "ui/videowidgetsound.h"

#include <algorithm>
#include <cmath>

VideoWidget::SoundContext::~SoundContext() {
  // Assigning swaps: the playing effect dies with the temporary, before the queue does.
  snd = Vantor::SoundEffect();
}

void VideoWidget::SoundContext::append(const std::vector<float>& s) {
  std::lock_guard<std::mutex> guard(syncSamples);
  samples.insert(samples.end(), s.begin(), s.end());
}

void VideoWidget::SoundContext::finish() {
  std::lock_guard<std::mutex> guard(syncSamples);
  finished = true;
}

uint64_t VideoWidget::SoundContext::audioClock() {
  std::lock_guard<std::mutex> guard(syncSamples);
  const uint64_t perSecond = std::max<uint64_t>(uint64_t(sampleRate) * numChannels, 1);
  return processedSamples * 1000 / perSecond;
}

uint64_t VideoWidget::SoundContext::pacingClock(uint64_t wall) {
  std::lock_guard<std::mutex> guard(syncSamples);
  const uint64_t perSecond = std::max<uint64_t>(uint64_t(sampleRate) * numChannels, 1);
  const uint64_t taken     = processedSamples * 1000 / perSecond;
  // The last samples go out as a short block, so the end of a track needs no lead.
  const uint64_t lead =
      finished ? 0 : std::min<uint64_t>(samples.size(), 2 * uint64_t(requestFrames) * numChannels);
  return std::min(wall, taken) + lead * 1000 / perSecond;
}

int16_t VideoWidget::Sound::toPcm(float x) {
  // In double precision: 32767.5 times a float is exact there, so the limits fall where the
  // scale puts them and not where single-precision rounding would.
  const double v = std::trunc(double(x) * 32767.5);
  if (!(v >= -32768.0)) return v > 0 ? 32767 : -32768;  // NaN counts as the low limit
  return int16_t(std::min(v, 32767.0));
}

void VideoWidget::Sound::renderSound(int16_t* out, size_t count) {
  std::lock_guard<std::mutex> guard(ctx.syncSamples);
  ctx.requestFrames = std::max(ctx.requestFrames, count);
  take(ctx.samples, ctx.processedSamples, out, count, channels, ctx.finished);
}

void VideoWidget::Sound::take(std::vector<float>& queue, uint64_t& processed, int16_t* out, size_t count,
                              size_t channels, bool last) {
  const size_t n = count * channels;
  // The device plays whatever the block holds, so an underrun must be silence, not the block
  // before. A track's end shorter than a block is still heard, followed by silence.
  const size_t m = queue.size() >= n ? n : last ? queue.size() : 0;
  for (size_t i = 0; i < m; ++i) out[i] = toPcm(queue[i]);
  std::fill(out + m, out + n, int16_t(0));
  queue.erase(queue.begin(), queue.begin() + ptrdiff_t(m));
  processed += m;
}
