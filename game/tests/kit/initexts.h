#pragma once

// Ini texts for the tests, the fuzz seeds and the benchmarks. Header-only, so the fuzz build (which
// has no game kit library) can use it too.
#include <string>

namespace game_kit {

// A settings file of the usual shape: comments, blank lines, indented entries, CR LF line ends.
inline std::string typicalIni() {
  return "; the game's settings\r\n"
         "[GAME]\r\n"
         "  playLogoVideos = 0\r\n"
         "  subTitles=1 ; shown\r\n"
         "[VIDEO]\r\n"
         "zVidResFullscreenX=1920\r\n"
         "zVidBrightness=0.5\r\n"
         "\r\n"
         "[KEYS]\r\n"
         "keyAction=1d00\r\n"
         "[SOUND]\r\n"
         "musicVolume = 0.8\r\n";
}

// Odd but legal lines: keys before any header, repeated headers, tabs, lone CRs, no final line end.
inline std::string oddIni() {
  return "orphan=1\n[ A ]\nk\t=1\nk ;c = 2\n[B]\rx = a   b ; c\r[A]\nk=3\n[a]\n=\n[\n]\nlast";
}

// `sections` sections of `keys` entries each, named "Section<i>" and "key<j>", with values i*j.
inline std::string largeIni(int sections, int keys) {
  std::string text;
  for (int i = 0; i < sections; ++i) {
    text += "[Section" + std::to_string(i) + "]\n";
    for (int j = 0; j < keys; ++j) text += "key" + std::to_string(j) + " = " + std::to_string(i * j) + "\n";
  }
  return text;
}

}  // namespace game_kit
