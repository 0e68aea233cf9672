/*
 * Builds segment, band and style data from the inside out: packers lay the fields of a record out
 * little-endian, chunk() puts an id and a size in front, and list() or riff() wraps finished
 * pieces, so callers nest the returned byte vectors. Tempo, command, note and curve chunks begin
 * with an item size that is written as given and that each of their records is then fitted to,
 * which lets a test produce short or oversized records. No state is kept between calls, and
 * children stay in the order passed.
 */
#include "musicforms.h"

namespace sonvek_kit {

namespace {

// resize() does both jobs: it drops bytes beyond `size` and fills missing ones with zeros. An
// 11-byte command fitted to 16 gains five zeros; fitted to 8 it keeps time, measure, beat and
// command and loses the three fields after them.
Bytes fitted(Bytes record, uint32_t size) {
  record.resize(size, 0);
  return record;
}

}  // namespace

Bytes segh(uint32_t repeats, uint32_t length, uint32_t playStart, uint32_t loopStart, uint32_t loopEnd,
           uint32_t resolution, size_t extra) {
  return chunk("segh", Pack()
                           .u32(repeats)
                           .u32(length)
                           .u32(playStart)
                           .u32(loopStart)
                           .u32(loopEnd)
                           .u32(resolution)
                           .zeros(extra));
}

// The tempo sits at offset 8 of an item, so 16 is the smallest item size that keeps the whole
// double; 12 would cut it in half. The `tail` bytes go inside the chunk data, so the chunk's size
// field counts them and a reader sees an incomplete extra item unless `tail` is a multiple of the
// item size.
Bytes tempoChunk(uint32_t itemSize, const std::vector<TempoItem>& items, size_t tail) {
  Pack p;
  p.u32(itemSize);
  for (const TempoItem& t : items) p.raw(fitted(Pack().u32(t.time).u32(0).f64(t.tempo), itemSize));
  p.zeros(tail);
  return chunk("tetr", p);
}

Bytes commandChunk(uint32_t itemSize, const std::vector<CommandItem>& items) {
  Pack p;
  p.u32(itemSize);
  for (const CommandItem& c : items)
    p.raw(fitted(Pack()
                     .u32(c.time)
                     .u16(c.measure)
                     .u8(c.beat)
                     .u8(c.command)
                     .u8(c.grooveLevel)
                     .u8(c.grooveRange)
                     .u8(c.repeatMode),
                 itemSize));
  return chunk("cmnd", p);
}

// The chord record is 32 bytes of name plus 8 of fields, which is exactly the default S of 40. A
// sub-chord has only 18 bytes of fields, so the default T of 20 adds two zeros. Smaller sizes cut
// the records instead.
Bytes chordBody(const ChordItem& chord) {
  Pack p;
  p.u32(chord.recordSize);
  Bytes record = Pack()
                     .raw(utf16Fixed(chord.name, 16))
                     .u32(chord.time)
                     .u16(chord.measure)
                     .u8(chord.beat)
                     .u8(chord.flags);
  p.raw(fitted(record, chord.recordSize));
  // The override changes only the number written here; the loop below still writes every sub-chord
  // given. With two sub-chords and a count of 5, a reader is promised three records that do not
  // exist.
  p.u32(chord.subchordCount ? *chord.subchordCount : uint32_t(chord.subchords.size()));
  p.u32(chord.subchordSize);
  for (const SubChordItem& s : chord.subchords)
    p.raw(fitted(Pack()
                     .u32(s.chordPattern)
                     .u32(s.scalePattern)
                     .u32(s.inversionPoints)
                     .u32(s.levels)
                     .u8(s.chordRoot)
                     .u8(s.scaleRoot),
                 chord.subchordSize));
  return chunk("crdb", p);
}

Bytes chordTrackList(const std::vector<ChordItem>& chords) {
  std::vector<Bytes> children{chunk("crdh", Pack().u32(0))};
  for (const ChordItem& c : chords) children.push_back(chordBody(c));
  return list("cord", children);
}

Bytes styleTrackList(const std::vector<StyleItem>& items) {
  std::vector<Bytes> children;
  for (const StyleItem& s : items)
    children.push_back(list("strf", {chunk("stmp", Pack().u32(s.time)), reference(s.reference)}));
  return list("sttr", children);
}

// Both parts of an item are independent: one with neither time nor band still yields an empty
// "lbnd", which keeps the number of entries equal to the number of items.
Bytes bandTrackForm(const std::vector<BandItem>& items) {
  std::vector<Bytes> entries;
  for (const BandItem& b : items) {
    std::vector<Bytes> children;
    if (b.time) children.push_back(chunk("bdih", Pack().u32(*b.time)));
    if (b.band) children.push_back(*b.band);
    entries.push_back(list("lbnd", children));
  }
  return riff("DMBT", {list("lbdl", entries)});
}

Bytes track(const std::vector<Bytes>& chunks) {
  // The header data is 32 bytes: the GUID, two u32 and two ids. An empty id becomes four spaces,
  // not zeros, and all tracks share the same GUID.
  std::vector<Bytes> children{chunk("trkh", Pack().raw(guidBytes(0x90)).u32(0).u32(1).fourcc("").fourcc(""))};
  children.insert(children.end(), chunks.begin(), chunks.end());
  return riff("DMTK", children);
}

Bytes segmentFile(const std::vector<Bytes>& children) {
  return riff("DMSG", children);
}

// The fields add up to 40 bytes: 8 for the patches, 16 for the note ranges, 8 for channel and
// flags, 4 for pan, volume and transpose, 4 for the priority. `flags` is written as given and is
// not derived from the fields that were set.
Bytes bins(const InstrumentSpec& i) {
  Pack p;
  p.u32(i.patch).u32(i.assignPatch);
  for (uint32_t r : i.noteRanges) p.u32(r);
  p.u32(i.channel).u32(i.flags).u8(i.pan).u8(i.volume).i16(i.transpose).u32(i.priority);
  return chunk("bins", p);
}

Bytes lbin(const InstrumentSpec& instrument) {
  std::vector<Bytes> children{bins(instrument)};
  if (instrument.collection) children.push_back(reference(*instrument.collection));
  return list("lbin", children);
}

// Each band gets the same GUID, so bands built here cannot be told apart by it. The extra children
// go inside "lbil" after the instruments, not beside that list.
Bytes bandForm(const std::vector<InstrumentSpec>& instruments, std::optional<std::u16string> name,
               const std::vector<Bytes>& extraListChildren) {
  std::vector<Bytes> entries;
  for (const InstrumentSpec& i : instruments) entries.push_back(lbin(i));
  entries.insert(entries.end(), extraListChildren.begin(), extraListChildren.end());
  std::vector<Bytes> children{chunk("guid", guidBytes(0x20))};
  if (name) children.push_back(unfo(*name));
  children.push_back(list("lbil", entries));
  return riff("DMBD", children);
}

// The double follows four bytes of time signature directly, without alignment padding; inserting
// any would move the tempo away from offset 4.
Bytes styh(uint8_t beatsPerMeasure, uint8_t beat, uint16_t gridsPerBeat, double tempo) {
  return chunk("styh", Pack().u8(beatsPerMeasure).u8(beat).u16(gridsPerBeat).f64(tempo));
}

// The sum is 4 bytes of time signature, 128 of variation choices, 16 of part id, 2 of measures and
// 4 single bytes, 154 in all. `partId` is copied unfitted, so it must hold 16 bytes or every later
// field shifts.
Bytes prth(const PartSpec& part) {
  Pack p;
  p.u8(part.beatsPerMeasure).u8(part.beat).u16(part.gridsPerBeat);
  for (uint32_t c : part.variationChoices) p.u32(c);
  p.raw(part.partId).u16(part.measures).u8(part.playMode).u8(part.invertUpper).u8(part.invertLower).u8(0);
  return chunk("prth", p);
}

// The flags byte is the last one, at offset 22, so an item size of 22 writes notes without flags
// while all other fields survive.
Bytes noteChunk(uint32_t itemSize, const std::vector<NoteSpec>& notes, size_t tail) {
  Pack p;
  p.u32(itemSize);
  for (const NoteSpec& n : notes)
    p.raw(fitted(Pack()
                     .u32(n.gridStart)
                     .u32(n.variation)
                     .u32(n.duration)
                     .i16(n.timeOffset)
                     .u16(n.musicValue)
                     .u8(n.velocity)
                     .u8(n.timeRange)
                     .u8(n.durRange)
                     .u8(n.velRange)
                     .u8(n.inversionId)
                     .u8(n.playMode)
                     .u8(n.noteFlags),
                 itemSize));
  p.zeros(tail);
  return chunk("note", p);
}

// The named fields end at byte 28; an item size of 28 therefore drops just the two trailing u16.
Bytes curveChunk(uint32_t itemSize, const std::vector<CurveSpec>& curves) {
  Pack p;
  p.u32(itemSize);
  for (const CurveSpec& c : curves)
    p.raw(fitted(Pack()
                     .u32(c.gridStart)
                     .u32(c.variation)
                     .u32(c.duration)
                     .u32(c.resetDuration)
                     .i16(c.timeOffset)
                     .i16(c.startValue)
                     .i16(c.endValue)
                     .i16(c.resetValue)
                     .u8(c.eventType)
                     .u8(c.curveShape)
                     .u8(c.ccData)
                     .u8(c.flags)
                     .u16(0)
                     .u16(0),
                 itemSize));
  return chunk("crve", p);
}

Bytes partList(const std::vector<Bytes>& children) {
  return list("part", children);
}

Bytes ptnh(uint8_t beatsPerMeasure, uint8_t beat, uint16_t gridsPerBeat, uint8_t grooveBottom,
           uint8_t grooveTop, uint16_t embellishment, uint16_t measures) {
  return chunk("ptnh", Pack()
                           .u8(beatsPerMeasure)
                           .u8(beat)
                           .u16(gridsPerBeat)
                           .u8(grooveBottom)
                           .u8(grooveTop)
                           .u16(embellishment)
                           .u16(measures));
}

// No count or item size is written; the number of values follows only from the chunk size, four
// bytes each.
Bytes rhtm(const std::vector<uint32_t>& values) {
  Pack p;
  for (uint32_t v : values) p.u32(v);
  return chunk("rhtm", p);
}

// `partId` is what ties this reference to a "prth" with the same bytes. An empty name still writes
// a "UNAM" holding just the terminator.
Bytes partReference(const PartRefSpec& ref, std::u16string name) {
  Bytes prfc = Pack()
                   .raw(ref.partId)
                   .u16(ref.logicalPartId)
                   .u8(ref.variationLockId)
                   .u8(ref.subchordLevel)
                   .u8(ref.priority)
                   .u8(ref.randomVariation);
  return list("pref", {chunk("prfc", prfc), unfo(name)});
}

Bytes patternList(const std::vector<Bytes>& children) {
  return list("pttn", children);
}

Bytes styleFile(const std::vector<Bytes>& children) {
  return riff("DMST", children);
}

}  // namespace sonvek_kit
