/*
 * Reads a style's pattern with its part references and works out its length from tempo and time
 * signature.
 */
#include "musicplayer/pattern.h"

#include "musicplayer/riff.h"

#include <cmath>

namespace Dx8 {

double usableTempo(double tempo) {
  return (std::isfinite(tempo) && tempo > 0) ? tempo : 100.0;
}

uint32_t clampToU32(double v) {
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return uint32_t(v);
}

uint32_t quarterNoteMs(double tempo) {
  // A tempo of 100 gives 600 ms; one of 0.00001 would give 6,000,000,000 and is held at
  // UINT32_MAX.
  return clampToU32(100.0 / usableTempo(tempo) * 600.0);
}

Pattern::Pattern(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("ptnh")) {
      c.read(&header, sizeof(header));
    } else if (c.is("LIST")) {
      if (c.isListId("pref"))
        partref.emplace_back(c);
      else if (c.isListId("UNFO"))
        info = Unfo(c);
    }
  });
}

Pattern::PartRef::PartRef(Riff& list) {
  if (!list.is("LIST") || !list.isListId("pref")) Riff::onError("not a partref");
  list.read([this](Riff& c) {
    if (c.is("prfc")) {
      c.read(&io, kPartRefBytes);
    } else if (c.is("LIST") && c.isListId("UNFO")) {
      unfo = Unfo(c);
    }
  });
}

uint32_t Pattern::timeLength(double tempo) const {
  const uint32_t beat = header.timeSig.bBeat;
  if (beat == 0) return 0;
  const uint32_t q       = quarterNoteMs(tempo);
  // bBeat is the note value of a beat, so four quarters are divided by it. At 600 ms a quarter,
  // 4/4 lasts 2400 ms and 6/8 lasts 1800.
  const uint32_t measure = (uint32_t(header.timeSig.bBeatsPerMeasure) * q * 4u) / beat;
  return measure * uint32_t(header.wNbrMeasures);
}

}  // namespace Dx8
