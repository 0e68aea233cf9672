// Music values: note positions relative to the current chord and scale, turned into MIDI keys.
#include "performance.h"

#include "util/musictime.h"

namespace {

const uint32_t kScaleCandidates[] = {0xAB5AB5, 0x6AD6AD, 0x5AB5AB, 0xAD5AD5, 0x6B56B5, 0x5AD5AD,
                                     0x56B56B, 0xD5AD5A, 0xB56B56, 0xD6AD6A, 0xB5AB5A, 0xAD6AD6};

// The bit number of the pattern's (i + 1)-th set bit; past the last set bit, the missing ones
// count on as if every further bit were set.
int nth(uint32_t pattern, int i) {
  int found = 0;
  for (int b = 0; b < 32; ++b) {
    if ((pattern >> b) == 0) return b + (i + 1 - found);
    if ((pattern >> b) & 1u) {
      if (found == i) return b;
      ++found;
    }
  }
  return 32 + (i + 1 - found);
}

}  // namespace

extern "C" uint8_t bit_count(uint32_t value) {
  // Clearing the lowest set bit in each round makes the loop run once per set bit.
  uint8_t count = 0;
  for (; value != 0; value &= value - 1) ++count;
  return count;
}

extern "C" uint32_t fixup_scale(uint32_t scale, uint8_t scale_root) {
  uint32_t s = (scale << 12) | (scale & 0xFFF);
  s >>= (12 - (scale_root & 12));
  s = (s << 12) | (s & 0xFFF);
  if (bit_count(s & 0xFFF) <= 4) {
    uint32_t best   = DmInt_DEFAULT_SCALE_PATTERN;
    uint8_t bestHit = 0;
    // With four or fewer notes in the octave, the scale is swapped for the candidate sharing the
    // most notes with it. A tie keeps the earlier candidate, and no shared note at all leaves the
    // default pattern.
    for (uint32_t candidate : kScaleCandidates) {
      uint8_t hits = bit_count(candidate & s & 0xFFF);
      if (hits > bestHit) {
        best    = candidate;
        bestHit = hits;
      }
    }
    s = best;
  }
  // Fills bits 24 to 31 from bits 12 to 19, so the pattern still has steps to find after the
  // caller shifts it right by up to 11.
  if (s < 0x1000000) s |= (s << 12) & 0xFF000000u;
  return s;
}

// Reads the value as four nibbles, from the top: octave, chord position, scale steps and
// accidental. Returns -1 when no key can be formed. With chord pattern 0x91, chord root 0 and
// chord root and intervals requested, 0x5100 takes the second chord tone, 4, adds 60 for the
// octave and takes off 12, giving 52.
extern "C" int DmPerformance_musicValueToMidi(DmSubChord subchord, DmPlayModeFlags mode, uint16_t value) {
  int offset            = 0;
  uint32_t v            = value;
  uint32_t octaveNibble = (v >> 12) & 0xF;
  if (octaveNibble == 15) {
    v &= 0x0FFF;
    offset = -12;
  } else if (octaveNibble == 14) {
    v &= 0x0FFF;
    offset = -24;
  }
  // Nibbles from 9 up stand for steps below: 15 becomes 6 steps with an octave taken off, one step
  // down in a seven-note scale.
  uint32_t scaleNibble = (v >> 4) & 0xF;
  if (scaleNibble >= 9) {
    v = (v & ~0xF0u) | ((scaleNibble - 9) << 4);
    offset -= 12;
  }

  int root = 0;
  if ((mode & DmPlayMode_CHORD_ROOT) != 0) {
    root = subchord.chord_root;
  } else if ((mode & DmPlayMode_KEY_ROOT) != 0) {
    Dm_report(DmLogLevel_DEBUG, "DmPerformance: DmPlayMode_KEY_ROOT requested but we don't support it");
    return -1;
  }
  bool chordIntervals = (mode & DmPlayMode_CHORD_INTERVALS) != 0;
  bool scaleIntervals = (mode & DmPlayMode_SCALE_INTERVALS) != 0;
  if (!chordIntervals && !scaleIntervals) {
    Dm_report(DmLogLevel_DEBUG,
              "DmPerformance: Neither DmPlayMode_CHORD_INTERVALS, nor DmPlayMode_SCALE_INTERVALS requested");
    return -1;
  }

  uint32_t scale =
      fixup_scale(subchord.scale_pattern != 0 ? subchord.scale_pattern : DmInt_DEFAULT_SCALE_PATTERN,
                  subchord.scale_root);
  uint32_t chord = subchord.chord_pattern != 0 ? subchord.chord_pattern : 1;
  int n          = bit_count(chord);

  int octave     = int((v >> 12) & 0xF);
  int c          = int((v >> 8) & 0xF);
  int p          = int((v >> 4) & 0x7);
  int accidental = int(v & 0xF);
  // Values from 9 up are negative: 15 is -1 and 9 is -7.
  if (accidental >= 9) accidental -= 16;
  int r = root % 12;

  int interval = 0;
  if (chordIntervals && c < n) {
    int t    = nth(chord, c);
    // Shifting the scale puts the chord tone at bit 0, so p counts scale steps upwards from that
    // tone.
    interval = p == 0 ? t : t + nth(scale >> ((r + t) % 12), p);
  } else if (scaleIntervals) {
    // Also reached when the chord has too few tones for c; each chord position then counts as two
    // scale steps.
    interval = nth(scale >> r, p + 2 * c);
  } else {
    return -1;
  }
  int result = root + accidental + interval + offset + 12 * octave;
  if ((mode & DmPlayMode_CHORD_ROOT) != 0) result -= 12;
  return result < 0 ? -1 : result;
}
