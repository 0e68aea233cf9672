#pragma once

// What came out of the program's sound output over a run, as OpenAL Soft's wave output wrote it,
// and the measures a play-through takes of it: how loud a tone of one pitch is in short windows of
// time, and how closely a stretch of it matches a clip.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace demorun {

// One channel of samples in -1..1 (a stereo file's two channels averaged) at `rate` per second.
struct Soundtrack {
  uint32_t rate = 0;
  std::vector<float> samples;

  double seconds() const { return rate == 0 ? 0 : double(samples.size()) / rate; }
};

// The samples of a RIFF wave file of 16-bit samples. The length the header gives is not trusted:
// while the output is open (and after a program that was killed) it does not count what followed,
// so everything after the data chunk's header is taken. Empty for anything else.
Soundtrack soundtrackOf(const std::string& waveBytes);
// Where the samples of that file start: the byte after the data chunk's header, 0 when it has none.
size_t sampleStart(const std::string& waveBytes);

// The same samples at another rate, each output sample taken between its two neighbours.
Soundtrack resampled(const Soundtrack& s, uint32_t rate);

// The amplitude (0..1, a full-scale sine giving 1) of the tone of `hertz` in each window of
// `window` samples from `from` to `to`.
std::vector<double> toneLevels(const Soundtrack& s, size_t from, size_t to, size_t window, double hertz);

// The times (window indices) at which `levels` rises to `threshold` or above after being below it.
std::vector<size_t> onsets(const std::vector<double>& levels, double threshold);

// The largest normalised correlation (-1..1) of `clip` with the stretch of `s` starting at any
// offset from `from` to `to`; both at the same rate.
double bestCorrelation(const Soundtrack& s, const Soundtrack& clip, size_t from, size_t to);

}  // namespace demorun
