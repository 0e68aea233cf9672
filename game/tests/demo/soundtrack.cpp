/*
 * Decodes 16-bit RIFF wave bytes into one channel of floats and measures the result. Both
 * sampleStart and soundtrackOf rest on the same chunk walk, formatOf. From there toneLevels feeds
 * onsets, whose results are window indices relative to the first window, while resampled brings a
 * clip to the rate bestCorrelation needs.
 */
#include "soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace demorun {
namespace {

// Little-endian read, highest byte first: the bytes 44 AC hex give 0xAC44, or 44100. The cast to
// uint8_t keeps bytes above 127 from being sign-extended. The caller must make sure that n bytes
// exist at `at`.
uint32_t le(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// data is 0 when no data chunk was found; a real offset is at least 20, past the RIFF header and
// one chunk header.
struct Format {
  uint16_t channels = 0;
  uint16_t bits     = 0;
  uint32_t rate     = 0;
  size_t data       = 0;
};

Format formatOf(const std::string& b) {
  Format f;
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return f;
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = le(b, at + 4, 4);
    if (b.compare(at, 4, "fmt ") == 0 && at + 8 + 16 <= b.size()) {
      f.channels = uint16_t(le(b, at + 10, 2));
      f.rate     = le(b, at + 12, 4);
      f.bits     = uint16_t(le(b, at + 22, 2));
    } else if (b.compare(at, 4, "data") == 0) {
      // The walk ends here without using the chunk's size, so a format chunk has to come before
      // the data to be seen.
      f.data = at + 8;
      return f;
    }
    // Chunks are padded to even length: one of 17 bytes moves the walk on by 8 + 17 + 1 = 26.
    at += 8 + size_t(size) + (size & 1);
  }
  return f;
}

}  // namespace

size_t sampleStart(const std::string& waveBytes) {
  return formatOf(waveBytes).data;
}

Soundtrack soundtrackOf(const std::string& waveBytes) {
  const Format f = formatOf(waveBytes);
  Soundtrack s;
  if (f.data == 0 || f.bits != 16 || f.channels == 0) return s;
  s.rate             = f.rate;
  const size_t frame = size_t(f.channels) * 2;
  // Division drops a frame cut off at the end: 10 bytes of stereo make 2 frames.
  const size_t count = (waveBytes.size() - f.data) / frame;
  s.samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    float sum = 0;
    for (size_t c = 0; c < f.channels; ++c) {
      int16_t v = 0;
      std::memcpy(&v, waveBytes.data() + f.data + i * frame + c * 2, 2);
      sum += float(v) / 32768.f;
    }
    s.samples[i] = sum / float(f.channels);
  }
  return s;
}

Soundtrack resampled(const Soundtrack& s, uint32_t rate) {
  Soundtrack r;
  r.rate = rate;
  if (s.rate == 0 || s.samples.empty()) return r;
  const size_t count = size_t(double(s.samples.size()) * rate / s.rate);
  r.samples.resize(count);
  for (size_t i = 0; i < count; ++i) {
    // When doubling the rate, output sample 3 lies at 1.5, halfway between inputs 1 and 2. A rate
    // of 0 makes count 0, so the division is never reached.
    const double at = double(i) * s.rate / rate;
    const size_t a  = std::min(size_t(at), s.samples.size() - 1);
    const size_t b  = std::min(a + 1, s.samples.size() - 1);
    const float t   = float(at - double(a));
    r.samples[i]    = s.samples[a] * (1 - t) + s.samples[b] * t;
  }
  return r;
}

std::vector<double> toneLevels(const Soundtrack& s, size_t from, size_t to, size_t window, double hertz) {
  std::vector<double> out;
  to = std::min(to, s.samples.size());
  if (window == 0 || s.rate == 0) return out;
  // Goertzel's recurrence for the one frequency.
  const double w     = 2 * std::numbers::pi * hertz / s.rate;
  const double coeff = 2 * std::cos(w);
  // A window that doesn't fit whole is left out: 1000 samples in windows of 441 give 2 levels.
  for (size_t at = from; at + window <= to; at += window) {
    double p1 = 0, p2 = 0;
    for (size_t i = 0; i < window; ++i) {
      const double p0 = s.samples[at + i] + coeff * p1 - p2;
      p2              = p1;
      p1              = p0;
    }
    const double power = p1 * p1 + p2 * p2 - coeff * p1 * p2;
    // A sine of amplitude A over whole periods has magnitude A * window / 2, which this scales
    // back to A. Rounding can push the power slightly below 0, hence the max before the root.
    out.push_back(2 * std::sqrt(std::max(power, 0.0)) / double(window));
  }
  return out;
}

std::vector<size_t> onsets(const std::vector<double>& levels, double threshold) {
  std::vector<size_t> out;
  bool above = false;
  for (size_t i = 0; i < levels.size(); ++i) {
    const bool now = levels[i] >= threshold;
    if (now && !above) out.push_back(i);
    above = now;
  }
  return out;
}

double bestCorrelation(const Soundtrack& s, const Soundtrack& clip, size_t from, size_t to) {
  const size_t n = clip.samples.size();
  if (n == 0 || s.samples.size() < n) return 0;
  // The subtraction is unsigned and relies on the length check above; the limit keeps the last
  // stretch inside the samples.
  to = std::min(to, s.samples.size() - n);
  double clipEnergy = 0;
  for (float v : clip.samples) clipEnergy += double(v) * v;
  double best = 0;
  for (size_t at = from; at <= to; ++at) {
    double dot = 0, energy = 0;
    for (size_t i = 0; i < n; ++i) {
      dot += double(s.samples[at + i]) * clip.samples[i];
      energy += double(s.samples[at + i]) * s.samples[at + i];
    }
    if (energy > 0 && clipEnergy > 0) best = std::max(best, dot / std::sqrt(energy * clipEnergy));
  }
  return best;
}

}  // namespace demorun
