#pragma once

#include "musicplayer/segmentrecords.h"
#include "musicplayer/soundfont.h"
#include "musicplayer/stylerecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Dx8 {

class DirectMusic;
class DlsCollection;
class Segment;
class Style;

// A segment compiled for the player: the patterns of its style with their instruments, notes and
// curves in milliseconds and MIDI keys, and the segment's groove levels. Immutable once built; the
// mixer reads it without locks.
class PatternList final {
 public:
  struct Instrument {
    const DlsCollection* dls = nullptr;
    float volume             = 1.0f;
    float pan                = 0.5f;
    uint32_t dwPatch         = 0;
  };

  struct InsInternal {
    uint32_t key = 0;
    SoundFont font;
    float volume                    = 1.0f;
    float pan                       = 0.5f;
    uint32_t dwVariationChoices[32] = {};
    uint8_t dwVarCount              = 0;
  };

  struct Note {
    uint64_t at          = 0;
    uint64_t duration    = 0;
    uint8_t note         = 0;
    uint8_t velosity     = 0;
    uint32_t dwVariation = 0;
    InsInternal* inst    = nullptr;
  };

  struct Curve {
    uint64_t at          = 0;
    uint64_t duration    = 0;
    Shape shape          = DMUS_CURVES_LINEAR;
    float startV         = 0;
    float endV           = 0;
    Control ctrl         = BankSelect;
    uint32_t dwVariation = 0;
    InsInternal* inst    = nullptr;
  };

  struct Groove {
    uint64_t at          = 0;
    uint8_t bGrooveLevel = 0;
    uint8_t bGrooveRange = 0;
  };

  struct Pattern {
    std::string name;
  };

  struct PatternInternal : Pattern {
    DMUS_IO_PATTERN ptnh;
    DMUS_IO_STYLE styh;
    uint64_t timeTotal = 0;
    std::vector<InsInternal> instruments;
    std::vector<Note> waves;
    std::vector<Curve> volume;
  };

  struct Internal {
    std::vector<PatternInternal> pptn;
    std::vector<Groove> groove;
  };

  PatternList(const Segment& s, DirectMusic& owner);
  PatternList(PatternList&&)                 = default;
  PatternList& operator=(PatternList&&)      = default;
  PatternList(const PatternList&)            = delete;
  PatternList& operator=(const PatternList&) = delete;

  size_t size() const { return intern->pptn.size(); }

  void dbgDumpPatternList() const;
  void dbgDump(size_t id) const;

  // The MIDI key of a style note's music value under the segment's chord.
  uint8_t musicValueToMIDI(uint16_t musicValue) const;

  DirectMusic* owner  = nullptr;
  uint32_t cordHeader = 0;
  std::vector<DMUS_IO_SUBCHORD> subchord;
  const Style* style = nullptr;
  std::vector<DMUS_IO_COMMAND> commands;
  std::unordered_map<uint32_t, Instrument> instruments;
  std::shared_ptr<Internal> intern;

 private:
  void index();
  void compile(PatternInternal& out, size_t id);
};

}  // namespace Dx8
