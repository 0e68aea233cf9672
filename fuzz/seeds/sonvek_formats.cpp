// Writes the first corpus of the music formats' fuzz target: segments, styles, bands and DLS
// collections from the kit's builders, each behind the byte that chooses its reader.
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>

#include <cstdio>
#include <string>

using namespace sonvek_kit;

namespace {

// Specs are filled in memory, turned into nested chunks by the kit's builders, and written as
// numbered files, each starting with a reader number from 0 to 3. The band is built once and
// serves three times: inside the segment, inside the style and as a seed of its own. Since the
// number is the first byte of a seed, it has to agree with the numbering the fuzz target uses.
Bytes tagged(uint8_t reader, const Bytes& file) {
  // Braces make a sequence holding this one byte; parentheses would take the number as a length.
  Bytes out{reader};
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// A band form's children, as the band reader of the target takes them.
Bytes bandChildren(const Bytes& form) {
  // Drops the 12 bytes of a RIFF form header (id, size and form type, 4 bytes each), so the form
  // must be at least that long.
  return Bytes(form.begin() + 12, form.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  ReferenceSpec collection;
  collection.name = u"Bank";
  collection.file = u"bank.dls";
  InstrumentSpec piano;
  piano.patch      = 1;
  piano.collection = collection;
  InstrumentSpec drums;
  drums.patch      = 0x0102;
  drums.pan        = 200;
  const Bytes band = bandForm({piano, drums}, u"Band");

  ChordItem chord;
  chord.name      = u"Cmaj";
  chord.subchords = {{0x91, 0xAB5AB5, 0, 1, 0, 0}};
  // Two items, of which only the first is filled in below; the second keeps its defaults.
  std::vector<CommandItem> commands(2);
  commands[0] = {0, 0, 0, 1, 50, 7, 1};
  ReferenceSpec styleRef;
  styleRef.file       = u"calm.sty";
  const Bytes segment = segmentFile(
      {segh(1, 3072, 0, 0, 0, 0x800), chunk("guid", guidBytes(1)), unfo(u"Theme"),
       list("trkl", {track({tempoChunk(16, {{0, 120.0}, {1536, 90.0}})}), track({commandChunk(11, commands)}),
                     track({chordTrackList({chord})}), track({styleTrackList({{0, styleRef}})}),
                     track({bandTrackForm({{0, band}, {768, std::nullopt}})})})});

  PartSpec part;
  part.variationChoices[0] = 1;
  NoteSpec note;
  note.duration  = 384;
  note.timeRange = 200;
  CurveSpec curve;
  curve.eventType   = 4;
  const Bytes style = styleFile({styh(4, 4, 2, 100.0), unfo(u"Calm"), band,
                                 partList({prth(part), noteChunk(23, {note, note}), curveChunk(32, {curve})}),
                                 patternList({ptnh(4, 4, 2, 1, 100, 0, 1), rhtm({1}), partReference({})})});

  WaveSampleSpec loop;
  loop.loopCount  = 1;
  loop.loopLength = 4;
  // A mono block of 32 bytes has a 7-byte header, which leaves 25 bytes of two nibbles each: 50 in
  // all.
  std::vector<uint8_t> nibbles(2 * (32 - 7), 3);
  const Bytes adpcm = concat({adpcmBlock(1, 32, 100, -100, nibbles), adpcmBlock(6, 500, 0, 0, nibbles)});
  const Bytes dls   = dlsFile(
        {chunk("dlid", guidBytes(2)), chunk("vers", Pack().u32(1).u32(0)), colh(1), ptbl({0, 0}),
         list("lins",
              {list("ins ",
                    {insh(1, 0, 1),
                     list("lrgn", {list("rgn ", {rgnh(0, 127, 0, 127, 0, 0), wsmp(loop), wlnk(0, 0, 1, 0)})}),
                     articulatorList("lart", {articulator("art1", {{0, 0, 3, 0, 100}})}),
                     articulatorList("lar2", {articulator("art2", {{1, 2, 3, 0x4321, 5}})})})}),
         list("wvpl", {wave(fmtPcm(1, 22050), Pack().i16(1000).i16(-1000).i16(0).i16(5)),
                       wave(fmtAdpcm(1, 22050, 32), adpcm, {wsmp(loop)})})});

  // The order here gives the file names, so seed3 and seed4 both go to reader 3. The band goes in
  // without its form header, unlike the other files.
  const std::vector<Bytes> seeds = {tagged(0, segment), tagged(1, style), tagged(2, bandChildren(band)),
                                    tagged(3, dls), tagged(3, simpleCollection({{0, 1}, {0x80000000u, 2}}))};
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::string path = dir + "/seed" + std::to_string(i);
    FILE* f          = std::fopen(path.c_str(), "wb");
    // Stops at the first file that can't be opened; seeds already written stay in the folder.
    if (!f) return 1;
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
    std::fclose(f);
  }
  return 0;
}
