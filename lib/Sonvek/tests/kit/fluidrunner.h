// Plays a SoundFont file through the FluidSynth library, used only as a black box to compare
// against: reverb and chorus off, gain 1, 44,100 Hz, float stereo out.
#pragma once

#include <string>
#include <vector>

namespace sonvek_kit {

struct FluidEvent {
  enum Kind { NoteOn, NoteOff, PitchWheel };
  int frame;
  Kind kind;
  int key   = 60;
  int value = 127;  // velocity 0..127 or wheel 0..16383
};

// True when the comparison library was there at build time.
bool fluidAvailable();

// How FluidSynth interpolates between samples: its own default (fourth order), or linear, the
// kit's own method, for a like-for-like speed comparison.
enum class FluidInterpolation { Default, Linear };

// Interleaved stereo of `frames` frames of preset (bank, program) on channel 0; empty on failure.
std::vector<float> fluidRender(const std::string& sf2Path, int bank, int program,
                               const std::vector<FluidEvent>& events, int frames,
                               FluidInterpolation interpolation = FluidInterpolation::Default);

}  // namespace sonvek_kit
