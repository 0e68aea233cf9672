#pragma once

#include <sonvek_kit/musicforms.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace game_kit {

// A music theme both players read: "theme.sgt" (tempo, band, style, chord and groove tracks) over
// "theme.sty" (one two-measure groove pattern at tempo 100 in 4/4, two grids a beat, its band
// inside) and "sine.dls" (program 0: a looped 440 Hz sine at key 69). The one part plays the notes
// on channel 0 in variation 1; a note's music value is its key (fixed play mode).
struct FixtureTheme {
  static constexpr const char* kSegment    = "theme.sgt";
  static constexpr const char* kStyle      = "theme.sty";
  static constexpr const char* kCollection = "sine.dls";

  sonvek_kit::Bytes segment, style, collection;
};

struct ThemeNote {
  uint32_t grid     = 0;    // 300 ms a grid at tempo 100
  uint32_t duration = 768;  // ticks, 768 a quarter (the own player reads them as milliseconds)
  uint8_t key       = 69;
};
// The band's pan: 0 hard left, 64 the centre, 127 hard right.
FixtureTheme fixtureTheme(const std::vector<ThemeNote>& notes, uint8_t bandVolume = 127,
                          uint8_t bandPan = 64);

// A game archive holding the theme's three files, for the music library's loader.
std::vector<std::byte> themeArchive(const FixtureTheme& theme);

// The frequency of a MIDI key (A4 = key 69 = 440 Hz).
double keyHz(uint8_t key);

}  // namespace game_kit
