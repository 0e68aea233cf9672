#pragma once

#include "musicplayer/dlscollection.h"
#include "musicplayer/music.h"
#include "musicplayer/patternlist.h"
#include "musicplayer/stylerecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace game_kit {

// Musics built by hand for the mixer, without segment or style files: patterns of given lengths
// with notes and curves on instruments that all play one looped sine collection.
struct HandNote {
  uint64_t at       = 0;
  uint64_t duration = 0;
  uint8_t key       = 60;
  size_t inst       = 0;
  uint32_t mask     = 0xFFFFFFFF;  // the variations the note belongs to
  uint8_t velocity  = 100;
};

struct HandCurve {
  uint64_t at       = 0;
  uint64_t duration = 0;
  Dx8::Shape shape  = Dx8::DMUS_CURVES_LINEAR;
  float startV      = 0;
  float endV        = 1;
  size_t inst       = 0;
  uint32_t mask     = 0xFFFFFFFF;
  Dx8::Control ctrl = Dx8::ChannelVolume;
};

struct HandInstrument {
  float volume     = 1.0f;
  uint8_t varCount = 1;
};

struct HandPattern {
  uint64_t length                          = 0;  // milliseconds
  Dx8::DMUS_EMBELLISHT_TYPES embellishment = Dx8::DMUS_EMBELLISHT_NORMAL;
  uint8_t grooveBottom                     = 1;
  uint8_t grooveTop                        = 100;
  std::vector<HandNote> notes;
  std::vector<HandCurve> curves;
  std::vector<HandInstrument> instruments{HandInstrument{}};
};

HandPattern handPattern(uint64_t length, std::vector<HandNote> notes,
                        Dx8::DMUS_EMBELLISHT_TYPES e = Dx8::DMUS_EMBELLISHT_NORMAL, uint8_t bottom = 1,
                        uint8_t top = 100);

// A looped 441 Hz sine at unity key 69 with a short release, as a parsed collection.
std::shared_ptr<Dx8::DlsCollection> sineCollection();

class HandMusic {
 public:
  explicit HandMusic(const std::vector<HandPattern>& patterns,
                     const std::vector<Dx8::PatternList::Groove>& grooves = {},
                     std::shared_ptr<Dx8::DlsCollection> dls              = sineCollection());

  Dx8::PatternList::PatternInternal& pattern(size_t i) { return *music.impl->pptn[i]; }

  std::shared_ptr<Dx8::DlsCollection> dls;
  Dx8::Music music;
};

}  // namespace game_kit
