/*
 * Plain records of style and band files, meant to be filled by copying file bytes. Style reads its
 * header, parts, notes and curves into them, and PatternList turns these into timed events. Some
 * records end in padding that the file does not have, so they come with a byte count to use in
 * place of sizeof. The enums have fixed base types because their width is part of the layout.
 */
#pragma once

#include "musicplayer/guid.h"

#include <cstddef>
#include <cstdint>

namespace Dx8 {

// Byte images of the leading bytes of the style and band files' records.

enum DMUS_PLAYMODE_FLAGS : uint8_t {
  // Zero, so it cannot be found with a bit test; compare the whole value.
  DMUS_PLAYMODE_FIXED           = 0,
  DMUS_PLAYMODE_KEY_ROOT        = 1,
  DMUS_PLAYMODE_CHORD_ROOT      = 2,
  DMUS_PLAYMODE_SCALE_INTERVALS = 4,
  DMUS_PLAYMODE_CHORD_INTERVALS = 8,
  DMUS_PLAYMODE_NONE            = 16,
};

enum DMUS_NOTEF_FLAGS : uint8_t {
  DMUS_NOTEF_NOTEON               = 1,
  DMUS_NOTEF_NOINVALIDATE         = 2,
  DMUS_NOTEF_NOINVALIDATE_INSCALE = 4,
  DMUS_NOTEF_NOINVALIDATE_INCHORD = 8,
  DMUS_NOTEF_REGENERATE           = 16,
};

// Two bytes wide, unlike the other enums around it, as DMUS_IO_PATTERN needs for its 10 bytes.
enum DMUS_EMBELLISHT_TYPES : uint16_t {
  DMUS_EMBELLISHT_NORMAL = 0,
  DMUS_EMBELLISHT_FILL   = 1,
  DMUS_EMBELLISHT_BREAK  = 2,
  DMUS_EMBELLISHT_INTRO  = 4,
  DMUS_EMBELLISHT_END    = 8,
  DMUS_EMBELLISHT_MOTIF  = 16,
  DMUS_EMBELLISHT_ALL    = 65535,
};

enum DMUS_CURVE_TYPE : uint8_t {
  DMUS_CURVET_NULL      = 0,
  DMUS_CURVET_PBCURVE   = 3,
  // The only type PatternList compiles; curves of other types are dropped.
  DMUS_CURVET_CCCURVE   = 4,
  DMUS_CURVET_MATCURVE  = 5,
  DMUS_CURVET_PATCURVE  = 6,
  DMUS_CURVET_RPNCURVE  = 7,
  DMUS_CURVET_NRPNCURVE = 8,
};

enum Shape : uint8_t {
  DMUS_CURVES_LINEAR  = 0,
  DMUS_CURVES_INSTANT = 1,
  DMUS_CURVES_EXP     = 2,
  DMUS_CURVES_LOG     = 3,
  DMUS_CURVES_SINE    = 4,
};

// The values are MIDI controller numbers. The field is copied from a file byte, so it may hold a
// number that has no name here.
enum Control : uint8_t {
  BankSelect      = 0,
  ModWheel        = 1,
  BreathCtl       = 2,
  FootCtl         = 4,
  Portamento      = 5,
  DataMsb         = 6,
  ChannelVolume   = 7,
  Balance         = 8,
  Pan             = 10,
  ExpressionCtl   = 11,
  Effect1Ctl      = 12,
  Effect2Ctl      = 13,
  GeneralPurpose1 = 16,
  GeneralPurpose2 = 17,
  GeneralPurpose3 = 18,
  GeneralPurpose4 = 19,
};

// Bits that combine: 96 means that both pan and volume are given. PatternList ignores the bVolume
// or bPan byte when its bit is clear.
enum DMUS_IO_INST_FLSGS : uint32_t {
  DMUS_IO_INST_NONE               = 0,
  DMUS_IO_INST_PATCH              = 1,
  DMUS_IO_INST_BANKSELECT         = 2,
  DMUS_IO_INST_ASSIGN_PATCH       = 8,
  DMUS_IO_INST_NOTERANGES         = 16,
  DMUS_IO_INST_PAN                = 32,
  DMUS_IO_INST_VOLUME             = 64,
  DMUS_IO_INST_TRANSPOSE          = 128,
  DMUS_IO_INST_GM                 = 256,
  DMUS_IO_INST_GS                 = 512,
  DMUS_IO_INST_XG                 = 1024,
  DMUS_IO_INST_CHANNEL_PRIORITY   = 2048,
  DMUS_IO_INST_USE_DEFAULT_GM_SET = 4096,
  DMUS_IO_INST_PITCHBENDRANGE     = 8192,
};

struct DMUS_IO_TIMESIG {
  uint8_t bBeatsPerMeasure = 0;
  // The note value of a beat: 4 is a quarter, 8 an eighth. compile() divides by this and by
  // wGridsPerBeat, and skips a part where either is 0.
  uint8_t bBeat            = 0;
  uint16_t wGridsPerBeat   = 0;
};
static_assert(sizeof(DMUS_IO_TIMESIG) == 4);

// The tempo follows the time signature directly in the file.
#pragma pack(push, 4)
struct DMUS_IO_STYLE {
  DMUS_IO_TIMESIG timeSig;
  // Packing puts this at offset 4. With 8-byte alignment for double it would move to offset 8, the
  // record would grow to 16 bytes and the tempo would be read from the wrong place.
  double dblTempo = 0;
};
#pragma pack(pop)
static_assert(sizeof(DMUS_IO_STYLE) == 12);

struct DMUS_IO_STYLEPART {
  DMUS_IO_TIMESIG timeSig;
  uint32_t dwVariationChoices[32] = {};
  GUID guidPartID;
  uint16_t wNbrMeasures              = 0;
  DMUS_PLAYMODE_FLAGS bPlayModeFlags = DMUS_PLAYMODE_FIXED;
};
// 4 + 128 + 16 + 2 + 1 bytes. Padding makes sizeof 152, one byte more than the record gives.
inline constexpr size_t kStylePartBytes = 151;
static_assert(offsetof(DMUS_IO_STYLEPART, bPlayModeFlags) + 1 == kStylePartBytes);

struct DMUS_IO_STYLENOTE {
  // Counted in grids of the part's time signature, while mtDuration is in ticks and nTimeOffset is
  // added in milliseconds.
  uint32_t mtGridStart               = 0;
  uint32_t dwVariation               = 0;
  uint32_t mtDuration                = 0;
  int16_t nTimeOffset                = 0;
  // In fixed mode the low byte is the MIDI key itself; otherwise the four nibbles are resolved by
  // PatternList::musicValueToMIDI().
  uint16_t wMusicValue               = 0;
  uint8_t bVelocity                  = 0;
  uint8_t bTimeRange                 = 0;
  uint8_t bDurRange                  = 0;
  uint8_t bVelRange                  = 0;
  uint8_t bInversionID               = 0;
  DMUS_PLAYMODE_FLAGS bPlayModeFlags = DMUS_PLAYMODE_FIXED;
  DMUS_NOTEF_FLAGS bNoteFlags        = DMUS_NOTEF_FLAGS(0);
};
// Also the most that is taken of a longer record: the reader skips the rest, and a shorter record
// leaves the remaining fields at zero.
inline constexpr size_t kStyleNoteBytes = 23;
static_assert(offsetof(DMUS_IO_STYLENOTE, bNoteFlags) + 1 == kStyleNoteBytes);

struct DMUS_IO_STYLECURVE {
  uint32_t mtGridStart       = 0;
  uint32_t dwVariation       = 0;
  uint32_t mtDuration        = 0;
  uint32_t mtResetDuration   = 0;
  int16_t nTimeOffset        = 0;
  // 16 bits wide in the file, though compile() accepts only 0 to 127 for the start and end values.
  uint16_t nStartValue       = 0;
  uint16_t nEndValue         = 0;
  uint16_t nResetValue       = 0;
  DMUS_CURVE_TYPE bEventType = DMUS_CURVET_NULL;
  Shape bCurveShape          = DMUS_CURVES_LINEAR;
  Control bCCData            = BankSelect;
  uint8_t bFlags             = 0;
  uint16_t wParamType        = 0;
  uint16_t wMergeIndex       = 0;
};
inline constexpr size_t kStyleCurveBytes = 32;
// The fields fill the record without padding, so here sizeof and the byte count agree.
static_assert(sizeof(DMUS_IO_STYLECURVE) == kStyleCurveBytes);

struct DMUS_IO_PATTERN {
  DMUS_IO_TIMESIG timeSig;
  uint8_t bGrooveBottom                = 0;
  uint8_t bGrooveTop                   = 0;
  DMUS_EMBELLISHT_TYPES wEmbellishment = DMUS_EMBELLISHT_NORMAL;
  uint16_t wNbrMeasures                = 0;
};
static_assert(sizeof(DMUS_IO_PATTERN) == 10);

struct DMUS_IO_PARTREF {
  GUID guidPartID;
  // Selects the instrument whose dwPChannel has the same number, while guidPartID selects the part
  // with the notes.
  uint16_t wLogicalPartID = 0;
};
inline constexpr size_t kPartRefBytes = 18;
static_assert(offsetof(DMUS_IO_PARTREF, wLogicalPartID) + 2 == kPartRefBytes);

struct DMUS_IO_INSTRUMENT {
  uint32_t dwPatch           = 0;
  uint32_t dwAssignPatch     = 0;
  uint32_t dwNoteRanges[4]   = {};
  uint32_t dwPChannel        = 0;
  DMUS_IO_INST_FLSGS dwFlags = DMUS_IO_INST_NONE;
  uint8_t bPan               = 0;
  uint8_t bVolume            = 0;
};
// Two less than sizeof, which is padded to 36.
inline constexpr size_t kInstrumentBytes = 34;
static_assert(offsetof(DMUS_IO_INSTRUMENT, bVolume) + 1 == kInstrumentBytes);

}  // namespace Dx8
