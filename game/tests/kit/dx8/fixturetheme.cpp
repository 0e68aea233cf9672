/*
 * Builds the theme's three files in memory from the inside out: the band names the collection, the
 * style holds the band, the part and the pattern, and the segment refers to the style. Style and
 * part are linked by guid, so the same guidBytes value has to stand on both sides of each link.
 * The finished bytes are then packed into an archive under the file names that the references use.
 */
#include "fixturetheme.h"

#include <skarda_kit/vdf_builder.h>
#include <sonvek_kit/playbackkit.h>

#include <sonvek/band.h>

#include <cmath>

namespace game_kit {

using namespace sonvek_kit;

FixtureTheme fixtureTheme(const std::vector<ThemeNote>& notes, uint8_t bandVolume, uint8_t bandPan) {
  FixtureTheme t;
  ReferenceSpec collection;
  collection.guid = guidBytes(0x70);
  collection.name = u"Sine";
  collection.file = u"sine.dls";
  InstrumentSpec instrument;
  instrument.patch      = 0;
  instrument.channel    = 0;
  instrument.flags      = DmInstrument_VALID_PATCH | DmInstrument_VALID_VOLUME | DmInstrument_VALID_PAN;
  instrument.volume     = bandVolume;
  instrument.pan        = bandPan;
  instrument.collection = collection;
  // The same band bytes go into the style and into the segment's band track at time 0, so both
  // carry equal volume and pan.
  const Bytes band      = bandForm({instrument}, u"Theme band");
  t.collection          = sineCollection({SineInstrument{}}, {SineWave{}});

  std::vector<NoteSpec> specs;
  for (const ThemeNote& n : notes) {
    NoteSpec s;
    s.gridStart  = n.grid;
    s.variation  = 1;
    s.duration   = n.duration;
    s.musicValue = n.key;
    s.velocity   = 127;
    specs.push_back(s);
  }
  PartSpec part;
  part.variationChoices[0] = 1;
  part.measures            = 2;
  part.partId              = guidBytes(0x40);
  PartRefSpec ref;
  // Copied from the part, because the pattern finds its notes through this id.
  ref.partId        = part.partId;
  ref.logicalPartId = 0;
  const Bytes pattern =
      patternList({ptnh(4, 4, 2, 1, 100, 0, 2), unfo(u"Groove"), partReference(ref, u"Part")});
  t.style = styleFile({styh(4, 4, 2, 100.0), chunk("guid", guidBytes(0x50)), unfo(u"Theme style"), band,
                       partList({prth(part), noteChunk(23, specs), curveChunk(32, {})}), pattern});

  ReferenceSpec styleRef;
  styleRef.guid = guidBytes(0x50);
  styleRef.name = u"Theme style";
  styleRef.file = u"theme.sty";
  ChordItem chord;
  chord.name = u"C";
  SubChordItem sub;
  sub.chordPattern = 0x91;
  sub.scalePattern = 0xAB5AB5;
  sub.levels       = 1;
  chord.subchords  = {sub};
  CommandItem groove;
  groove.command     = 0;
  groove.grooveLevel = 50;
  // 6144 is 2 measures * 4 beats * 768 ticks, the length of the pattern; change them together.
  t.segment =
      segmentFile({segh(0, 6144, 0, 0, 0, 0), unfo(u"Theme"),
                   list("trkl", {track({tempoChunk(16, {{0, 100.0}})}), track({bandTrackForm({{0, band}})}),
                                 track({styleTrackList({{0, styleRef}})}), track({chordTrackList({chord})}),
                                 track({commandChunk(11, {groove})})})});
  return t;
}

std::vector<std::byte> themeArchive(const FixtureTheme& theme) {
  // The size is passed explicitly because the binary data contains zero bytes, which would end a C
  // string early.
  auto item = [](const char* name, const Bytes& b) {
    return skarda_kit::VdfItem::file(name,
                                     std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  };
  return skarda_kit::VdfBuilder(
             {skarda_kit::VdfItem::dir(
                 "_WORK", {skarda_kit::VdfItem::dir(
                              "DATA", {skarda_kit::VdfItem::dir(
                                          "MUSIC", {item(FixtureTheme::kSegment, theme.segment),
                                                    item(FixtureTheme::kStyle, theme.style),
                                                    item(FixtureTheme::kCollection, theme.collection)})})})})
      .build();
}

// Twelve keys double the frequency: key 81 gives 440 * 2 = 880 Hz, key 57 gives 220 Hz.
double keyHz(uint8_t key) {
  return 440.0 * std::pow(2.0, (double(key) - 69.0) / 12.0);
}

}  // namespace game_kit
