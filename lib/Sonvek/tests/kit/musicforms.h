// Packers for the records of segment, band and style files, and form builders over them. Field
// orders follow the file layouts; every packer writes exactly what its comment says, so a test can
// cut, pad or resize a record on purpose.
#pragma once

#include <sonvek_kit/riffbuilder.h>

#include <array>

namespace sonvek_kit {

// ---- segments ("RIFF" "DMSG")

// "segh": the six u32 in file order, then `extra` zero bytes.
Bytes segh(uint32_t repeats, uint32_t length, uint32_t playStart, uint32_t loopStart, uint32_t loopEnd,
           uint32_t resolution, size_t extra = 0);

struct TempoItem {
  uint32_t time;
  double tempo;
};
// "tetr": item size, then each item (time, 4 unused bytes, tempo) cut or zero-padded to the item
// size, then `tail` zero bytes.
Bytes tempoChunk(uint32_t itemSize, const std::vector<TempoItem>& items, size_t tail = 0);

struct CommandItem {
  uint32_t time       = 0;
  uint16_t measure    = 0;
  uint8_t beat        = 0;
  uint8_t command     = 0;
  uint8_t grooveLevel = 0;
  uint8_t grooveRange = 0;
  uint8_t repeatMode  = 0;
};
// "cmnd": item size, then each 11-byte command cut or zero-padded to the item size.
Bytes commandChunk(uint32_t itemSize, const std::vector<CommandItem>& items);

struct SubChordItem {
  uint32_t chordPattern = 0, scalePattern = 0, inversionPoints = 0, levels = 0;
  uint8_t chordRoot = 0, scaleRoot = 0;
};
struct ChordItem {
  std::u16string name;  // 16 units are written, zero-filled
  uint32_t time       = 0;
  uint16_t measure    = 0;
  uint8_t beat        = 0;
  uint8_t flags       = 0;
  uint32_t recordSize = 40;  // S; the record is zero-padded up to it
  std::vector<SubChordItem> subchords;
  std::optional<uint32_t> subchordCount;  // N when it should differ from the records written
  uint32_t subchordSize = 20;             // T; each record is zero-padded up to it
};
// "crdb": S, the chord record, N, T and the sub-chord records.
Bytes chordBody(const ChordItem& chord);
// "LIST" "cord": "crdh" then one "crdb" per chord.
Bytes chordTrackList(const std::vector<ChordItem>& chords);

// "LIST" "sttr" with one "LIST" "strf" (a "stmp" and a "DMRF") per item.
struct StyleItem {
  uint32_t time;
  ReferenceSpec reference;
};
Bytes styleTrackList(const std::vector<StyleItem>& items);

// "RIFF" "DMBT" / "LIST" "lbdl" with one "LIST" "lbnd" per item: "bdih" when a time is given,
// the band form when given.
struct BandItem {
  std::optional<uint32_t> time;
  std::optional<Bytes> band;
};
Bytes bandTrackForm(const std::vector<BandItem>& items);

// "RIFF" "DMTK": a "trkh" and the track's chunks.
Bytes track(const std::vector<Bytes>& chunks);
Bytes segmentFile(const std::vector<Bytes>& children);

// ---- bands ("RIFF" "DMBD")

struct InstrumentSpec {
  uint32_t patch = 0, assignPatch = 0;
  std::array<uint32_t, 4> noteRanges{};
  uint32_t channel = 0, flags = 0;
  uint8_t pan = 64, volume = 100;
  int16_t transpose = 0;
  uint32_t priority = 0;
  std::optional<ReferenceSpec> collection;
};
// "bins": the instrument record, 40 bytes.
Bytes bins(const InstrumentSpec& instrument);
// "LIST" "lbin": "bins" and the collection's "DMRF".
Bytes lbin(const InstrumentSpec& instrument);
// "RIFF" "DMBD": optional "guid", optional name, "LIST" "lbil" with one "lbin" per instrument
// followed by `extraListChildren`.
Bytes bandForm(const std::vector<InstrumentSpec>& instruments,
               std::optional<std::u16string> name          = std::nullopt,
               const std::vector<Bytes>& extraListChildren = {});

// ---- styles ("RIFF" "DMST")

// "styh": time signature then the tempo at offset 4 (12 bytes).
Bytes styh(uint8_t beatsPerMeasure, uint8_t beat, uint16_t gridsPerBeat, double tempo);

struct PartSpec {
  uint8_t beatsPerMeasure = 4, beat = 4;
  uint16_t gridsPerBeat = 2;
  std::array<uint32_t, 32> variationChoices{};
  std::vector<uint8_t> partId = guidBytes(0x40);
  uint16_t measures           = 1;
  uint8_t playMode = 0, invertUpper = 0, invertLower = 0;
};
// "prth": 154 bytes, up to the byte the reader drops.
Bytes prth(const PartSpec& part);

struct NoteSpec {
  uint32_t gridStart = 0, variation = 0, duration = 0;
  int16_t timeOffset  = 0;
  uint16_t musicValue = 0;
  uint8_t velocity = 0, timeRange = 0, durRange = 0, velRange = 0, inversionId = 0, playMode = 0,
          noteFlags = 0;
};
// "note": item size M, then each 23-byte note (with its flags byte) cut or zero-padded to M, then `tail` zero
// bytes.
Bytes noteChunk(uint32_t itemSize, const std::vector<NoteSpec>& notes, size_t tail = 0);

struct CurveSpec {
  uint32_t gridStart = 0, variation = 0, duration = 0, resetDuration = 0;
  int16_t timeOffset = 0, startValue = 0, endValue = 0, resetValue = 0;
  uint8_t eventType = 0, curveShape = 0, ccData = 0, flags = 0;
};
// "crve": item size M, then each 32-byte curve (with the two trailing u16) cut or padded to M.
Bytes curveChunk(uint32_t itemSize, const std::vector<CurveSpec>& curves);
Bytes partList(const std::vector<Bytes>& children);

// "ptnh": time signature, groove bottom, groove top, embellishment, measures.
Bytes ptnh(uint8_t beatsPerMeasure, uint8_t beat, uint16_t gridsPerBeat, uint8_t grooveBottom,
           uint8_t grooveTop, uint16_t embellishment, uint16_t measures);
Bytes rhtm(const std::vector<uint32_t>& values);
struct PartRefSpec {
  std::vector<uint8_t> partId = guidBytes(0x40);
  uint16_t logicalPartId      = 0;
  uint8_t variationLockId = 0, subchordLevel = 0, priority = 0, randomVariation = 0;
};
// "LIST" "pref": "prfc" (22 bytes) and a name.
Bytes partReference(const PartRefSpec& ref, std::u16string name = u"ref");
Bytes patternList(const std::vector<Bytes>& children);
Bytes styleFile(const std::vector<Bytes>& children);

}  // namespace sonvek_kit
