/*
 * Fills the player's own pattern structures directly, so that a mixer test controls each start
 * time and length in milliseconds. The constructor turns every HandPattern into a PatternInternal,
 * gives its instruments a font from the shared collection, and points notes and curves at those
 * instruments by index. The indices are not checked and must lie within the pattern's instrument
 * list.
 */
#include "handmusic.h"

#include "dx8fixtures.h"
#include "musicplayer/riff.h"

#include <algorithm>

namespace game_kit {

std::shared_ptr<Dx8::DlsCollection> sineCollection() {
  ToneSpec t;
  t.samples         = sine16(441, 44100, 4400, 0.8);  // 44 whole periods in the loop
  t.unityNote       = 69;
  t.loop            = {{0, 4400}};
  // Time cents in 16.16 fixed point: 1200 * log2(0.1) is about -3986, hence the factor 65536.
  t.articulation    = {{0, 0, 521, 0, -3986 * 65536}};  // release of about 0.1 s
  const Bytes bytes = toneCollection(t);
  Dx8::Riff r(bytes.data(), bytes.size());
  return std::make_shared<Dx8::DlsCollection>(r);
}

namespace {

// In start order, keeping the given order of equal starts (without the temporary buffer of a
// stable sort, which the allocation-counting program's operators do not serve).
template <class T>
void byStart(std::vector<T>& v) {
  // The strict comparison stops at an equal start, so equal elements never pass each other.
  for (size_t i = 1; i < v.size(); ++i)
    for (size_t j = i; j > 0 && v[j].at < v[j - 1].at; --j) std::swap(v[j], v[j - 1]);
}

}  // namespace

HandPattern handPattern(uint64_t length, std::vector<HandNote> notes, Dx8::DMUS_EMBELLISHT_TYPES e,
                        uint8_t bottom, uint8_t top) {
  HandPattern p;
  p.length        = length;
  p.notes         = std::move(notes);
  p.embellishment = e;
  p.grooveBottom  = bottom;
  p.grooveTop     = top;
  return p;
}

HandMusic::HandMusic(const std::vector<HandPattern>& patterns,
                     const std::vector<Dx8::PatternList::Groove>& grooves,
                     std::shared_ptr<Dx8::DlsCollection> collection)
    : dls(std::move(collection)) {
  uint32_t key = 1;
  for (const HandPattern& hp : patterns) {
    auto p                 = std::make_shared<Dx8::PatternList::PatternInternal>();
    p->timeTotal           = hp.length;
    p->ptnh.wEmbellishment = hp.embellishment;
    p->ptnh.bGrooveBottom  = hp.grooveBottom;
    p->ptnh.bGrooveTop     = hp.grooveTop;
    // Sized once, before any note or curve is added: they keep pointers into this vector, and a
    // later resize could leave them dangling.
    p->instruments.resize(hp.instruments.size());
    for (size_t i = 0; i < hp.instruments.size(); ++i) {
      auto& ins      = p->instruments[i];
      // Counts on across patterns, so no two instruments of one music share a key.
      ins.key        = key++;
      ins.font       = dls->toSoundfont(0);
      ins.volume     = hp.instruments[i].volume;
      ins.dwVarCount = hp.instruments[i].varCount;
    }
    for (const HandNote& n : hp.notes)
      p->waves.push_back({n.at, n.duration, n.key, n.velocity, n.mask, &p->instruments[n.inst]});
    for (const HandCurve& c : hp.curves)
      p->volume.push_back(
          {c.at, c.duration, c.shape, c.startV, c.endV, c.ctrl, c.mask, &p->instruments[c.inst]});
    byStart(p->waves);
    byStart(p->volume);
    music.impl->pptn.push_back(p);
    // Lengths add up: patterns of 2000 and 3000 ms make a music of 5000 ms.
    music.impl->timeTotal += p->timeTotal;
  }
  music.impl->groove = grooves;
}

}  // namespace game_kit
