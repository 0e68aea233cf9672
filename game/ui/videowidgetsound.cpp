#include "ui/videowidgetsound.h"

#include <algorithm>
#include <cmath>

VideoWidget::SoundContext::SoundContext(Context& ctx, uint16_t sampleRate, uint16_t numChannels)
    : ctx(ctx),
      outputPosition([this] { return snd.playedFrames(); }),
      sampleRate(sampleRate),
      numChannels(numChannels) {}

VideoWidget::SoundContext::~SoundContext() {
  // Assigning swaps: the playing effect dies with the temporary, before the queue does.
  snd = Vantor::SoundEffect();
}

void VideoWidget::SoundContext::append(const std::vector<float>& s) {
  decodedSamples += s.size();
  std::lock_guard<std::mutex> guard(syncSamples);
  samples.insert(samples.end(), s.begin(), s.end());
}

void VideoWidget::SoundContext::finish() {
  std::lock_guard<std::mutex> guard(syncSamples);
  finished = true;
}

void VideoWidget::SoundContext::hold() {
  std::lock_guard<std::mutex> guard(syncSamples);
  held = true;
}

void VideoWidget::SoundContext::release() {
  std::lock_guard<std::mutex> guard(syncSamples);
  held = false;
}

uint64_t VideoWidget::SoundContext::heard(uint64_t playedFrames) {
  std::lock_guard<std::mutex> guard(syncSamples);
  // The output cannot have played what it was never handed; a position read before the last
  // request was written may lag it, never lead.
  const uint64_t played = std::min(playedFrames, handedFrames);
  mostHeld              = std::max(mostHeld, handedFrames - played);
  auto done = blocks.begin();
  for (; done != blocks.end() && done->firstFrame + done->frames <= played; ++done) heardBefore += done->samples;
  blocks.erase(blocks.begin(), done);
  if (blocks.empty() || played <= blocks.front().firstFrame) return heardBefore;
  const Block& b = blocks.front();
  // A block holds its track samples first, then the silence that ends a short one.
  return heardBefore + std::min(b.samples, (played - b.firstFrame) * numChannels);
}

uint64_t VideoWidget::SoundContext::heard() {
  position = outputPosition ? outputPosition() : 0;
  return heard(position);
}

bool VideoWidget::SoundContext::canTake() {
  std::lock_guard<std::mutex> guard(syncSamples);
  return finished ? !samples.empty() : samples.size() >= requestFrames * numChannels;
}

uint64_t VideoWidget::SoundContext::millis(uint64_t n) const {
  return n * 1000 / std::max<uint64_t>(uint64_t(sampleRate) * numChannels, 1);
}

uint64_t VideoWidget::SoundContext::leadSamples() {
  std::lock_guard<std::mutex> guard(syncSamples);
  return 2 * (mostHeld + requestFrames) * numChannels;
}

void VideoWidget::SoundContext::render(int16_t* out, size_t count, size_t channels) {
  std::lock_guard<std::mutex> guard(syncSamples);
  requestFrames = std::max(requestFrames, count);
  size_t taken  = 0;
  if (held)
    std::fill(out, out + count * channels, int16_t(0));
  else
    taken = Sound::take(samples, processedSamples, out, count, channels, finished);
  blocks.push_back({handedFrames, count, taken});
  handedFrames += count;
}

int16_t VideoWidget::Sound::toPcm(float x) {
  // In double precision: 32767.5 times a float is exact there, so the limits fall where the
  // scale puts them and not where single-precision rounding would.
  const double v = std::trunc(double(x) * 32767.5);
  if (!(v >= -32768.0)) return v > 0 ? 32767 : -32768;  // NaN counts as the low limit
  return int16_t(std::min(v, 32767.0));
}

void VideoWidget::Sound::renderSound(int16_t* out, size_t count) {
  ctx.render(out, count, channels);
}

size_t VideoWidget::Sound::take(std::vector<float>& queue, uint64_t& processed, int16_t* out, size_t count,
                                size_t channels, bool last) {
  const size_t n = count * channels;
  // The device plays whatever the block holds, so an underrun must be silence, not the block
  // before. A track's end shorter than a block is still heard, followed by silence.
  const size_t m = queue.size() >= n ? n : last ? queue.size() : 0;
  for (size_t i = 0; i < m; ++i) out[i] = toPcm(queue[i]);
  std::fill(out + m, out + n, int16_t(0));
  queue.erase(queue.begin(), queue.begin() + ptrdiff_t(m));
  processed += m;
  return m;
}
