// Measures on rendered sound: pitch from zero crossings, levels per window, onsets.
#pragma once

#include <cstddef>
#include <vector>

namespace sonvek_kit {

// One channel out of an interleaved buffer.
std::vector<float> channelOf(const std::vector<float>& interleaved, int channels, int which);

// Frequency in Hz from the rising zero crossings (linearly interpolated) of samples [from, to).
// 0 when fewer than two crossings are found.
double zeroCrossingFrequency(const std::vector<float>& mono, double rate, size_t from = 0, size_t to = 0);

double rms(const std::vector<float>& mono, size_t from, size_t count);
double peak(const std::vector<float>& mono, size_t from = 0, size_t to = 0);

// Level in dB (of the window's peak) per window of `window` samples; -200 for silence.
std::vector<double> envelopeDb(const std::vector<float>& mono, size_t window);

// First sample whose magnitude exceeds `threshold`; mono.size() when none does.
size_t onset(const std::vector<float>& mono, float threshold);

// Fundamental period in samples from the strongest autocorrelation peak between the lags, refined by
// a parabola through its neighbours; 0 when the window is too short.
double autocorrelationPeriod(const std::vector<float>& mono, size_t from, size_t count, size_t minLag,
                             size_t maxLag);

// Cents between two frequencies.
double centsBetween(double hz, double reference);

}  // namespace sonvek_kit
