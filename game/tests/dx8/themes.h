#pragma once

#include <game_kit/dx8/dx8fixtures.h>
#include <sonvek_kit/musicforms.h>

#include <string>
#include <vector>

namespace dx8test {

using sonvek_kit::Bytes;

// A segment whose one style track names the styles in order, with optional chord and command tracks.
inline Bytes segmentNaming(const std::vector<std::u16string>& styles,
                           const std::vector<Bytes>& moreTracks = {}) {
  std::vector<sonvek_kit::StyleItem> items;
  for (auto& s : styles) {
    sonvek_kit::ReferenceSpec r;
    r.file = s;
    items.push_back({0, r});
  }
  std::vector<Bytes> tracks{sonvek_kit::track({sonvek_kit::styleTrackList(items)})};
  tracks.insert(tracks.end(), moreTracks.begin(), moreTracks.end());
  return sonvek_kit::segmentFile({sonvek_kit::list("trkl", tracks)});
}

struct BandEntry {
  uint32_t channel;
  std::u16string dls;  // empty: no collection reference
  uint32_t patch = 0, flags = 0;
  uint8_t pan = 64, volume = 100;
};

inline Bytes bandOf(const std::vector<BandEntry>& entries) {
  std::vector<sonvek_kit::InstrumentSpec> ins;
  for (auto& e : entries) {
    sonvek_kit::InstrumentSpec i;
    i.channel = e.channel;
    i.patch   = e.patch;
    i.flags   = e.flags;
    i.pan     = e.pan;
    i.volume  = e.volume;
    if (!e.dls.empty()) {
      sonvek_kit::ReferenceSpec r;
      r.file       = e.dls;
      i.collection = r;
    }
    ins.push_back(i);
  }
  return sonvek_kit::bandForm(ins);
}

// A style at `tempo` 4/4 with 2 grids per beat, the given bands, one part per part list and the
// patterns.
inline Bytes styleWith(double tempo, const std::vector<Bytes>& children) {
  std::vector<Bytes> all{sonvek_kit::styh(4, 4, 2, tempo)};
  all.insert(all.end(), children.begin(), children.end());
  return sonvek_kit::styleFile(all);
}

// A pattern of `measures` measures in 4/4 playing the given (part id seed, logical part id) pairs.
inline Bytes patternPlaying(const std::u16string& name, uint16_t measures,
                            const std::vector<std::pair<uint8_t, uint16_t>>& refs) {
  std::vector<Bytes> c{sonvek_kit::ptnh(4, 4, 2, 1, 100, 0, measures), sonvek_kit::unfo(name)};
  for (auto& r : refs) c.push_back(sonvek_kit::partReference({sonvek_kit::guidBytes(r.first), r.second}));
  return sonvek_kit::patternList(c);
}

inline Bytes partOf(uint8_t idSeed, const std::vector<sonvek_kit::NoteSpec>& notes,
                    const std::vector<sonvek_kit::CurveSpec>& curves = {}, uint8_t beat = 4,
                    uint16_t grids = 2) {
  sonvek_kit::PartSpec p;
  p.partId              = sonvek_kit::guidBytes(idSeed);
  p.beat                = beat;
  p.gridsPerBeat        = grids;
  p.variationChoices[0] = 0x0FFFFFFF;
  p.variationChoices[1] = 0xF0000000;  // only high bits: does not count
  p.variationChoices[2] = 1;
  return sonvek_kit::partList(
      {sonvek_kit::prth(p), sonvek_kit::noteChunk(23, notes), sonvek_kit::curveChunk(32, curves)});
}

inline Bytes smallBank(uint32_t program = 0) {
  game_kit::ToneSpec t;
  t.program = program;
  t.samples = game_kit::sine16(440, 44100, 64);
  return game_kit::toneCollection(t);
}

}  // namespace dx8test
