/*
 * Turns a loaded segment into play data. The constructor gathers the style, band instruments,
 * chord and commands from the tracks, then index() compiles the style's patterns and copies out
 * the groove commands. compile() resolves a pattern's part references into instruments and puts
 * their notes and curves on a millisecond time line sorted by start. musicValueToMIDI() reads the
 * gathered chord, so compiling has to wait until the track loop is over. The two dump methods only
 * log.
 */
#include "musicplayer/patternlist.h"

#include "musicplayer/directmusic.h"
#include "musicplayer/dlscollection.h"
#include "musicplayer/pattern.h"
#include "musicplayer/segment.h"
#include "musicplayer/style.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <cstring>

namespace Dx8 {

namespace {

// Keeps the low byte of each UTF-16 unit: U+00E9 becomes the byte 0xE9 and U+0141 becomes 'A'
// (0x41). The result is not UTF-8.
std::string narrow(const std::u16string& s) {
  std::string out(s.size(), '\0');
  for (size_t i = 0; i < s.size(); ++i) out[i] = char(uint8_t(s[i] & 0xFF));
  return out;
}

// An entry counts when one of its low 28 bits is set; the top four are masked off, so 0x10000000
// alone does not count.
uint8_t variationCount(const uint32_t (&choices)[32]) {
  uint8_t n = 0;
  for (uint32_t c : choices)
    if ((c & 0x0FFFFFFF) != 0) ++n;
  return n;
}

}  // namespace

PatternList::PatternList(const Segment& s, DirectMusic& loader)
    : owner(&loader), intern(std::make_shared<Internal>()) {
  // A track takes the first branch that fits. A later chord or command track replaces what an
  // earlier one stored.
  for (const Track& track : s.track) {
    if (track.sttr) {
      for (const auto& ref : track.sttr->styles) {
        const Style& st = owner->style(ref.reference);
        // The last style visited is the one that gets compiled, while the instruments below are
        // gathered from the bands of every style. The pointer is to the loader's object, which
        // must stay alive as long as this list uses it.
        style           = &st;
        for (const Band& band : st.band) {
          for (const Band::Instrument& ins : band.intrument) {
            if (ins.reference.file.empty()) continue;
            Instrument entry;
            entry.dls = &owner->dlsCollection(ins.reference);
            // The byte counts only when its flag is set: bVolume 100 gives 100/127 = 0.79, and
            // without the flag the volume is full. Pan falls back to the centre in the same way.
            entry.volume =
                (ins.header.dwFlags & DMUS_IO_INST_VOLUME) ? float(ins.header.bVolume) / 127.0f : 1.0f;
            entry.pan     = (ins.header.dwFlags & DMUS_IO_INST_PAN) ? float(ins.header.bPan) / 127.0f : 0.5f;
            entry.dwPatch = ins.header.dwPatch;
            // Keyed by performance channel, which compile() matches against a part reference's
            // wLogicalPartID. A channel met again replaces the earlier instrument.
            instruments[ins.header.dwPChannel] = entry;
          }
        }
      }
    } else if (track.cord) {
      cordHeader = track.cord->header;
      subchord   = track.cord->subchord;
    } else if (track.cmnd) {
      commands = track.cmnd->commands;
    }
  }
  // Must stay last: compiling needs the style, instruments and chord, which may come from
  // different tracks in any order.
  index();
}

void PatternList::index() {
  // Without a style nothing is compiled, the grooves included, and size() stays 0.
  if (style == nullptr) return;
  intern->pptn.resize(style->patterns.size());
  for (size_t i = 0; i < style->patterns.size(); ++i) compile(intern->pptn[i], i);
  for (const auto& cmd : commands)
    if (cmd.bCommand == DMUS_COMMANDT_GROOVE)
      intern->groove.push_back({cmd.mtTime, cmd.bGrooveLevel, cmd.bGrooveRange});
}

void PatternList::compile(PatternInternal& out, size_t id) {
  const Dx8::Pattern& ptn = style->patterns[id];
  const double tempo      = usableTempo(style->styh.dblTempo);
  out.waves.clear();
  out.volume.clear();
  out.name = narrow(ptn.info.unam);
  out.ptnh = ptn.header;
  // Every slot exists before an event takes a pointer to it. Growing this vector later could move
  // the slots and leave Note::inst and Curve::inst dangling.
  out.instruments.assign(ptn.partref.size(), InsInternal());

  for (size_t r = 0; r < ptn.partref.size(); ++r) {
    const auto& ref         = ptn.partref[r].io;
    InsInternal& ins        = out.instruments[r];
    const Style::Part* part = style->findPart(ref.guidPartID);
    auto found              = instruments.find(ref.wLogicalPartID);
    // A logical part with no band instrument keeps the default slot. Its font has no impl, so its
    // notes are still listed but noteOn() gives an empty ticket for them.
    if (found != instruments.end()) {
      ins.key    = ref.wLogicalPartID;
      ins.font   = found->second.dls->toSoundfont(found->second.dwPatch);
      ins.volume = found->second.volume;
      ins.pan    = found->second.pan;
      ins.font.setVolume(ins.volume);
      ins.font.setPan(ins.pan);
      if (part != nullptr) {
        std::memcpy(ins.dwVariationChoices, part->header.dwVariationChoices, sizeof(ins.dwVariationChoices));
        ins.dwVarCount = variationCount(ins.dwVariationChoices);
      }
    }
    // The instrument above is set even when the style lacks the part; only the events are left
    // out.
    if (part == nullptr) continue;

    const uint32_t beatUnit = part->header.timeSig.bBeat;
    const uint32_t grids    = part->header.timeSig.wGridsPerBeat;
    // A part without a beat or a grid has no time line to put its events on.
    if (beatUnit == 0 || grids == 0) continue;
    const uint32_t quarter = quarterNoteMs(tempo);
    const uint32_t beat    = quarter * 4u / beatUnit;
    const uint32_t grid    = beat / grids;
    // Whole beats are multiplied first, so the rounding of a grid does not add up across beats.
    // With beat 250 and 4 grids, grid is 62: grid start 5 gives 250 + 62 = 312, and grid start 4
    // exactly 250. A negative offset subtracts through unsigned wraparound, so -10 turns 312 into
    // 302.
    auto startOf           = [&](uint32_t gridStart, int16_t offset) {
      return uint32_t(beat * (gridStart / grids) + (gridStart % grids) * grid + uint32_t(int32_t(offset)));
    };
    // Durations are in ticks, not grids: at tempo 120, 600 ticks last 600 * 100 / 120 = 500 ms.
    auto durationOf = [&](uint32_t ticks) { return clampToU32(double(ticks) * 100.0 / tempo); };

    for (const auto& n : part->notes) {
      Note note;
      note.at          = startOf(n.mtGridStart, n.nTimeOffset);
      note.duration    = durationOf(n.mtDuration);
      // The fixed mode has the value 0, so it is compared as a whole and not tested as a bit.
      // Every other mode goes through the chord.
      note.note        = n.bPlayModeFlags == DMUS_PLAYMODE_FIXED ? uint8_t(n.wMusicValue & 0xFF)
                                                                 : musicValueToMIDI(n.wMusicValue);
      note.velosity    = n.bVelocity;
      note.dwVariation = n.dwVariation;
      note.inst        = &ins;
      out.waves.push_back(note);
    }
    for (const auto& c : part->curves) {
      // Only controller curves pass, and the limit of 127 keeps startV and endV within 0 to 1. The
      // list is called volume but takes curves of any controller; ctrl tells them apart.
      if (c.bEventType != DMUS_CURVET_CCCURVE || c.nStartValue > 127 || c.nEndValue > 127) continue;
      Curve curve;
      curve.at          = startOf(c.mtGridStart, c.nTimeOffset);
      curve.duration    = durationOf(c.mtDuration);
      curve.shape       = c.bCurveShape;
      curve.startV      = float(c.nStartValue) / 127.0f;
      curve.endV        = float(c.nEndValue) / 127.0f;
      curve.ctrl        = c.bCCData;
      curve.dwVariation = c.dwVariation;
      curve.inst        = &ins;
      out.volume.push_back(curve);
    }
  }
  // Events of different parts are merged here. std::sort is not stable, so the order of equal
  // start times is unspecified.
  std::sort(out.waves.begin(), out.waves.end(), [](const Note& a, const Note& b) { return a.at < b.at; });
  std::sort(out.volume.begin(), out.volume.end(), [](const Curve& a, const Curve& b) { return a.at < b.at; });
  // A pattern without notes gets length 0 even when it has curves.
  out.timeTotal = out.waves.empty() ? 0 : ptn.timeLength(tempo);
  out.styh      = style->styh;
}

// Splits the value into four nibbles: octave, chord position, scale offset and accidental. With a
// root of 48 and the default chord, 0x1100 is 48 + 12 for octave 1, plus 4 for the second chord
// tone, which makes key 64.
uint8_t PatternList::musicValueToMIDI(uint16_t m) const {
  // Bit b stands for b semitones. The defaults are a major triad (bits 0, 4, 7) and a major scale
  // over two octaves.
  const uint32_t chordPattern = subchord.empty() ? 0x91u : subchord[0].dwChordPattern;
  const uint32_t scalePattern = subchord.empty() ? 0xAB5AB5u : subchord[0].dwScalePattern;
  const uint32_t octave       = (m >> 12) & 0xF;
  const uint32_t chordPos     = (m >> 8) & 0xF;
  const uint32_t scaleOffset  = (m >> 4) & 0xF;
  // The low nibble is a signed 4-bit number: 0x1 is +1, 0xF is -1 and 0x8 is -8.
  const int accidental        = (m & 0x8) ? int(m & 0xF) - 16 : int(m & 0xF);

  int v            = int(cordHeader >> 24) + 12 * int(octave);
  uint32_t count   = 0;
  uint32_t lastBit = 0;
  bool found       = false;
  for (uint32_t b = 0; b < 24; ++b) {
    if ((chordPattern >> b) & 1u) {
      lastBit = b;
      if (count == chordPos) {
        found = true;
        break;
      }
      ++count;
    }
  }
  // A position past the last chord tone lands 4 semitones above that tone: position 3 of the
  // default chord gives 7 + 4 = 11.
  v += found ? int(lastBit) : int((lastBit + 4) % 256);

  if (scaleOffset != 0) {
    // The scale is shifted so that counting starts at the chord tone. From bit 4 of the default
    // scale the next tone is one semitone up, so offset 1 adds 1. An offset past the last scale
    // bit adds nothing.
    const uint32_t scale = scalePattern >> (lastBit % 32);
    uint32_t n           = 0;
    for (uint32_t b = 0; b < 24; ++b) {
      if ((scale >> b) & 1u) {
        if (n == scaleOffset) {
          v += int(b);
          break;
        }
        ++n;
      }
    }
  }
  v += accidental;

  // The lowest possible sum is -8, so one octave is enough to bring it back into range.
  if (v < 0) v += 12;
  if (v <= 127) return uint8_t(std::max(v, 0));
  // Keys above 127 drop by whole octaves into 116 to 127, keeping their pitch class. The parity of
  // q makes the steps of 24 end there: 140 has q = 1 and goes 128, 116; 152 has q = 2 and goes
  // 140, 116.
  const uint32_t q = uint32_t(v - 128) / 12;
  v -= 12;
  if (v > 127) {
    if (q & 1u) v -= 12;
    while (v > 127) v -= 24;
  }
  return uint8_t(std::max(v, 0));
}

void PatternList::dbgDumpPatternList() const {
  if (style == nullptr) return;
  for (const auto& p : style->patterns) Vantor::Log::i("pattern: ", narrow(p.info.unam));
  Vantor::Log::i("---");
}

// Works from the style's records and not from the compiled pattern, so its start time formula has
// to be kept in step with compile().
void PatternList::dbgDump(size_t id) const {
  if (style == nullptr || id >= style->patterns.size()) return;
  const Dx8::Pattern& ptn = style->patterns[id];
  const double tempo      = usableTempo(style->styh.dblTempo);
  Vantor::Log::i("pattern: ", narrow(ptn.info.unam), " ", ptn.timeLength(tempo));
  for (size_t r = 0; r < ptn.partref.size(); ++r) {
    const auto& ref         = ptn.partref[r];
    const Style::Part* part = style->findPart(ref.io.guidPartID);
    if (part == nullptr || (part->notes.empty() && part->curves.empty())) continue;
    Vantor::Log::i("part: ", uint64_t(r), " ", narrow(ref.unfo.unam), " partid=", ref.io.wLogicalPartID);
    const uint32_t grids = part->header.timeSig.wGridsPerBeat, beatUnit = part->header.timeSig.bBeat;
    if (grids == 0 || beatUnit == 0) continue;
    const uint32_t beat = quarterNoteMs(tempo) * 4u / beatUnit, grid = beat / grids;
    auto startOf = [&](uint32_t gs, int16_t off) {
      return uint32_t(beat * (gs / grids) + (gs % grids) * grid + uint32_t(int32_t(off)));
    };
    auto ins = instruments.find(ref.io.wLogicalPartID);
    if (ins != instruments.end()) {
      for (const auto& n : part->notes) {
        const uint8_t key = n.bPlayModeFlags == DMUS_PLAYMODE_FIXED ? uint8_t(n.wMusicValue & 0xFF)
                                                                    : musicValueToMIDI(n.wMusicValue);
        const uint32_t at = startOf(n.mtGridStart, n.nTimeOffset);
        // The wave of a key is not kept once the collection is converted, so no name follows.
        Vantor::Log::i("  note:[C", uint32_t(key / 12), " ", uint32_t(key), "] {", at, " - ",
                       uint32_t(at + n.mtDuration), "} ", "vol = ", ins->second.volume,
                       " var=", n.dwVariation, " vel=", uint32_t(n.bVelocity), " ");
      }
    }
    // Curves are listed without compile()'s filter and even when the part has no instrument.
    for (const auto& c : part->curves) {
      const char* name  = c.bCCData == ChannelVolume   ? "ChannelVolume"
                          : c.bCCData == ExpressionCtl ? "ExpressionCtl"
                                                       : "?";
      const uint32_t at = startOf(c.mtGridStart, c.nTimeOffset);
      Vantor::Log::i("  curve:[", name, "] ", at, " - ", uint32_t(at + c.mtDuration), " var=", c.dwVariation);
    }
  }
}

}  // namespace Dx8
