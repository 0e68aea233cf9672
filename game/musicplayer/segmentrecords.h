/*
 * Plain records of a segment file, laid out so that a reader can copy file bytes straight into
 * them. Field order and widths are therefore the format, and the assertions catch a change in
 * layout. PatternList takes its harmony from the subchords and its groove levels from the
 * commands.
 */
#pragma once

#include "musicplayer/guid.h"

#include <cstddef>
#include <cstdint>

namespace Dx8 {

// Byte images of the leading bytes of the segment file's records: readers copy the bytes as they
// stand, so each size below is what a reader takes of the record.

struct DMUS_IO_TRACK_HEADER {
  GUID guidClassID;
  uint32_t dwPosition = 0;
  uint32_t dwGroup    = 0;
  char ckid[4]        = {};
  char fccType[4]     = {};
};
static_assert(sizeof(DMUS_IO_TRACK_HEADER) == 32);

// The one-byte base type gives the flag exactly one byte in DMUS_IO_CHORD.
enum DMUS_CHORDKEYF_FLAGS : uint8_t {
  DMUS_CHORDKEYF_SILENT = 1,
};

struct DMUS_IO_CHORD {
  char16_t wszName[16]        = {};
  uint32_t mtTime             = 0;
  uint16_t wMeasure           = 0;
  uint8_t bBeat               = 0;
  DMUS_CHORDKEYF_FLAGS bFlags = DMUS_CHORDKEYF_FLAGS(0);
};
static_assert(sizeof(DMUS_IO_CHORD) == 40);

struct DMUS_IO_SUBCHORD {
  // A bit mask of semitones, lowest bit first: 0x91 has tones at 0, 4 and 7.
  uint32_t dwChordPattern    = 0;
  uint32_t dwScalePattern    = 0;
  uint32_t dwInversionPoints = 0;
  uint32_t dwLevels          = 0;
  uint8_t bChordRoot         = 0;
  uint8_t bScaleRoot         = 0;
};
// sizeof is 20 because of tail padding, so copying by sizeof would take 2 bytes too many.
inline constexpr size_t kSubchordBytes = 18;
static_assert(offsetof(DMUS_IO_SUBCHORD, bScaleRoot) + 1 == kSubchordBytes);

enum DMUS_COMMANDT_TYPES : uint8_t {
  DMUS_COMMANDT_GROOVE      = 0,
  DMUS_COMMANDT_FILL        = 1,
  DMUS_COMMANDT_INTRO       = 2,
  DMUS_COMMANDT_BREAK       = 3,
  DMUS_COMMANDT_END         = 4,
  DMUS_COMMANDT_ENDANDINTRO = 5,
};

struct DMUS_IO_COMMAND {
  uint32_t mtTime              = 0;
  uint16_t wMeasure            = 0;
  uint8_t bBeat                = 0;
  DMUS_COMMANDT_TYPES bCommand = DMUS_COMMANDT_GROOVE;
  uint8_t bGrooveLevel         = 0;
  uint8_t bGrooveRange         = 0;
  uint8_t bRepeatMode          = 0;
};
// One less than sizeof, which is padded to 12.
inline constexpr size_t kCommandBytes = 11;
static_assert(offsetof(DMUS_IO_COMMAND, bRepeatMode) + 1 == kCommandBytes);

}  // namespace Dx8
