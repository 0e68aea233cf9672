// Writes the first corpus of the game music player's fuzz target: segments, styles and DLS
// collections (PCM and MS-ADPCM waves, loops, articulators) from the RIFF builder, each behind the
// byte that chooses its reader.
#include <sonvek_kit/dlsbuilder.h>
#include <sonvek_kit/musicforms.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

using namespace sonvek_kit;

namespace {

// Assembles music files chunk by chunk and puts one reader byte before each: 0 for the segment, 1
// for a style, 2 for a DLS collection and 3 for a style taken as a theme. The specs filled in
// first are shared by later files, so a change to the part, note or curve alters both the style
// and the theme.
void save(const std::string& dir, const char* name, uint8_t reader, const Bytes& file) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(char(reader));
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

Bytes pcm(size_t count) {
  Pack p;
  // One sine period is about 100 samples (2π / 0.0627), near 220 Hz at 22050 Hz, and the peak of
  // 12000 fits 16 bits.
  for (size_t i = 0; i < count; ++i) p.i16(int16_t(12000 * std::sin(double(i) * 0.0627)));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  ReferenceSpec styleRef;
  styleRef.file = u"calm.sty";
  ChordItem chord;
  chord.name          = u"Cmaj";
  chord.subchords     = {{0x91, 0xAB5AB5, 0, 1, 0, 0}};
  // Three tracks share one segment: commands at times 0 and 768, a chord list, and a style
  // reference at time 0 that names calm.sty.
  const Bytes segment = segmentFile(
      {segh(1, 3072, 0, 0, 0, 0), unfo(u"Theme"),
       list("trkl", {track({commandChunk(11, {{0, 0, 0, 0, 50, 7, 1}, {768, 1, 0, 1, 20, 0, 0}})}),
                     track({chordTrackList({chord})}), track({styleTrackList({{0, styleRef}})})})});
  save(dir, "segment", 0, segment);

  ReferenceSpec bank;
  bank.file = u"bank.dls";
  InstrumentSpec piano;
  piano.channel    = 1;
  piano.flags      = 0x60;
  // The reference makes the band depend on a second file, bank.dls.
  piano.collection = bank;
  PartSpec part;
  part.variationChoices[0] = 1;
  NoteSpec note;
  note.duration   = 384;
  note.musicValue = 0x0110;
  note.playMode   = 2;
  CurveSpec curve;
  curve.eventType = 4;
  curve.endValue  = 100;
  const Bytes style =
      styleFile({styh(4, 4, 2, 100.0), unfo(u"Calm"), bandForm({piano}, u"Band"),
                 partList({prth(part), noteChunk(23, {note, note}), curveChunk(32, {curve})}),
                 patternList({ptnh(4, 4, 2, 1, 100, 0, 2), unfo(u"Main"), partReference({})})});
  save(dir, "style", 1, style);
  // The same style as a theme, its band without a collection so that it compiles.
  InstrumentSpec local;
  local.channel = 0;
  const Bytes theme =
      styleFile({styh(4, 4, 2, 90.0), bandForm({local}),
                 partList({prth(part), noteChunk(23, {note, note}), curveChunk(32, {curve})}),
                 patternList({ptnh(4, 4, 2, 1, 100, 0, 2), unfo(u"Main"), partReference({})})});
  save(dir, "theme", 3, theme);
  // A fixed note whose music value's low byte is above the MIDI range.
  NoteSpec high   = note;
  high.playMode   = 0;
  // 0xC8 is 200, while MIDI keys end at 127. The duration of 384 is kept from the copied note.
  high.musicValue = 0x00C8;
  save(dir, "theme-high-key", 3,
       styleFile({styh(4, 4, 2, 90.0), partList({prth(part), noteChunk(23, {high})}),
                  patternList({ptnh(4, 4, 2, 1, 100, 0, 1), partReference({})})}));

  WaveSampleSpec looped;
  looped.loopCount  = 1;
  looped.loopStart  = 10;
  // The loop covers samples 10 to 209, inside the 400 samples of the PCM wave.
  looped.loopLength = 200;
  // The first region spans all keys and velocities and links to wave 0; the second overlaps it on
  // keys 60 to 80 at velocities 10 to 100 and links to wave 1. The articulator scales are 16.16
  // fixed point, hence the factor 65536.
  const Bytes ins =
      list("ins ",
           {insh(1, 0, 0),
            list("lrgn", {list("rgn ", {rgnh(0, 127, 0, 127, 0, 0), wsmp(looped), wlnk(0, 0, 1, 0)}),
                          list("rgn ", {rgnh(60, 80, 10, 100, 0, 0), wlnk(0, 0, 1, 1)})}),
            list("lart", {articulator("art1", {{0, 0, 518, 0, -1200 * 65536}, {0, 0, 522, 0, 500 * 65536}})}),
            list("INFO", {chunk("INAM", text8("Sine"))})});
  Bytes adpcm;
  for (int b = 0; b < 2; ++b) {
    // Fifty 4-bit codes take 25 bytes and the mono block header 7, which gives the 32 passed to
    // fmtAdpcm below. Codes have to stay under 16.
    const Bytes block = adpcmBlock(uint8_t(b), 32, 100, 50, std::vector<uint8_t>(50, uint8_t(b ? 3 : 12)));
    adpcm.insert(adpcm.end(), block.begin(), block.end());
  }
  // The order in wvpl matters, since the regions link by index: PCM is 0, ADPCM is 1.
  const Bytes dls =
      dlsFile({colh(1), list("lins", {ins}),
               list("wvpl", {wave(fmtPcm(1, 22050), pcm(400)), wave(fmtAdpcm(1, 22050, 32), adpcm)})});
  save(dir, "collection", 2, dls);
  save(dir, "simple", 2, simpleCollection({{0, 1}, {0x80000000u, 2}}));
  return 0;
}
