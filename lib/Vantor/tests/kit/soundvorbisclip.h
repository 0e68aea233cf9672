#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VantorKit {

// `frames` frames of a sine tone, interleaved, the same on every channel.
std::vector<int16_t> sineSamples(unsigned channels, uint32_t rate, size_t frames, double tone = 440.0,
                                 double amplitude = 0.5);

// An Ogg Vorbis stream of the given interleaved samples, encoded here with libvorbisenc.
std::vector<uint8_t> encodeVorbis(unsigned channels, uint32_t rate, const std::vector<int16_t>& samples);

// About a quarter of a second of a sine tone as Ogg Vorbis.
std::vector<uint8_t> vorbisSineClip(unsigned channels, uint32_t rate = 44100, size_t frames = 11025);

}  // namespace VantorKit
