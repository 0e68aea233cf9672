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
      double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2 || last <= first) return 0;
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

double centsBetween(double hz, double reference) { return 1200.0 * std::log2(hz / reference); }

}  // namespace sonvek_kit
