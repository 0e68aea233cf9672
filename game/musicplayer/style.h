#pragma once

#include "musicplayer/band.h"
#include "musicplayer/pattern.h"
#include "musicplayer/stylerecords.h"

#include <vector>

namespace Dx8 {

class Riff;

// A "DMST" style file: tempo, time signature, parts with their notes and curves, patterns, bands.
class Style final {
 public:
  struct Part {
    explicit Part(Riff& list);
    DMUS_IO_STYLEPART header;
    std::vector<DMUS_IO_STYLENOTE> notes;
    std::vector<DMUS_IO_STYLECURVE> curves;
  };

  explicit Style(Riff& file);

  // The first part with that id, or null.
  const Part* findPart(const GUID& id) const;

  GUID guid;
  DMUS_IO_STYLE styh;
  std::vector<Band> band;
  std::vector<Part> parts;
  std::vector<Pattern> patterns;
};

}  // namespace Dx8
