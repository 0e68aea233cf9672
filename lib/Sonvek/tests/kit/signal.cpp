/*
 * Derives pitch, level and timing figures from rendered samples and keeps no state between calls.
 * The measures expect a single channel, so interleaved sound goes through channelOf first.
 * Positions and lags count samples; zeroCrossingFrequency takes the rate and answers in Hz, which
 * centsBetween can compare with a reference.
 */
#include "signal.h"

#include <algorithm>
#include <cmath>

namespace sonvek_kit {

std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int which) {
  std::vector<float> out;
  out.reserve(interleaved.size() / size_t(channels));
  for (size_t i = size_t(which); i < interleaved.size(); i += size_t(channels)) out.push_back(interleaved[i]);
  return out;
}

double zeroCrossingFrequency(const std::vector<float>& x, double rate, size_t from, size_t to) {
  if (to == 0 || to > x.size()) to = x.size();
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = std::max<size_t>(from, 1); i < to; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // The crossing is placed between the two samples: -1 followed by 3 puts it a quarter of a
      // sample after the first.
      double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2 || last <= first) return 0;
  // Crossings enclose one period fewer than their number: 5 crossings over 400 samples at 44100 Hz
  // give 4 / 400 * 44100 = 441 Hz.
  return double(crossings - 1) / (last - first) * rate;
}

double rms(const std::vector<float>& x, size_t from, size_t count) {
  double sum = 0;
  size_t n   = 0;
  for (size_t i = from; i < from + count && i < x.size(); ++i, ++n) sum += double(x[i]) * x[i];
  return n ? std::sqrt(sum / double(n)) : 0;
}

double peak(const std::vector<float>& x, size_t from, size_t to) {
  if (to == 0 || to > x.size()) to = x.size();
  double p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

std::vector<double> envelopeDb(const std::vector<float>& x, size_t window) {
  std::vector<double> out;
  for (size_t i = 0; i + window <= x.size(); i += window) {
    double p = peak(x, i, i + window);
    out.push_back(p > 0 ? 20 * std::log10(p) : -200);
  }
  return out;
}

size_t onset(const std::vector<float>& x, float threshold) {
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) > threshold) return i;
  return x.size();
}

double autocorrelationPeriod(const std::vector<float>& x, size_t from, size_t count, size_t minLag,
                             size_t maxLag) {
  // Lags from minLag - 1 to maxLag + 1 are computed, as a peak is compared with both neighbours;
  // the limits keep those reads inside x.
  if (minLag < 2 || maxLag <= minLag || from + count + maxLag + 1 > x.size()) return 0;
  auto corr = [&](size_t lag) {
    double sum = 0, e0 = 0, e1 = 0;
    for (size_t i = from; i < from + count; ++i) {
      sum += double(x[i]) * x[i + lag];
      e0 += double(x[i]) * x[i];
      e1 += double(x[i + lag]) * x[i + lag];
    }
    return e0 > 0 && e1 > 0 ? sum / std::sqrt(e0 * e1) : 0.0;
  };
  std::vector<double> c(maxLag + 2);
  for (size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) c[lag] = corr(lag);
  // The first lag that comes close to the best is the fundamental (not a multiple of it).
  double best = 0;
  for (size_t lag = minLag; lag <= maxLag; ++lag) best = std::max(best, c[lag]);
  size_t at = 0;
  for (size_t lag = minLag; lag <= maxLag && !at; ++lag)
    if (c[lag] >= 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1]) at = lag;
  if (!at) return 0;
  double a = c[at - 1], b = c[at], d = c[at + 1];
  double denom = a - 2 * b + d;
  // Neighbours 0.8 and 0.9 around a peak of 1.0 move the result by 0.5 * -0.1 / -0.3, about 0.17
  // samples later.
  return double(at) + (denom != 0 ? 0.5 * (a - d) / denom : 0.0);
}

double centsBetween(double hz, double reference) {
  return 1200.0 * std::log2(hz / reference);
}

}  // namespace sonvek_kit
