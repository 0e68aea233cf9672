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

uint64_t VideoWidget::SoundContext::audioClock() {
  std::lock_guard<std::mutex> guard(syncSamples);
  const uint64_t perSecond = std::max<uint64_t>(uint64_t(sampleRate) * numChannels, 1);
  return processedSamples * 1000 / perSecond;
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
  take(ctx.samples, ctx.processedSamples, out, count, channels);
}

void VideoWidget::Sound::take(std::vector<float>& queue, uint64_t& processed, int16_t* out, size_t count,
                              size_t channels) {
  const size_t n = count * channels;
  if (queue.size() < n) {
    // The device plays whatever the block holds, so an underrun must be silence, not the block
    // before.
    std::fill(out, out + n, int16_t(0));
    return;
  }
  for (size_t i = 0; i < n; ++i) out[i] = toPcm(queue[i]);
  queue.erase(queue.begin(), queue.begin() + ptrdiff_t(n));
  processed += n;
}
