#pragma once

#include "musicplayer/stylerecords.h"
#include "musicplayer/unfo.h"

#include <cstdint>
#include <vector>

namespace Dx8 {

class Riff;

// A "pttn" list of a style: which parts play together, for how long, at which groove levels.
class Pattern final {
 public:
  struct PartRef {
    explicit PartRef(Riff& list);
    DMUS_IO_PARTREF io;
    Unfo unfo;
  };

  // The style has tested the chunk's id and type.
  explicit Pattern(Riff& list);

  // Milliseconds at `tempo` beats per minute; a tempo that is not a positive number counts as 100.
  uint32_t timeLength(double tempo) const;

  DMUS_IO_PATTERN header;
  Unfo info;
  std::vector<PartRef> partref;
};

// The milliseconds of a quarter note at `tempo`, truncated (a bad tempo counts as 100).
uint32_t quarterNoteMs(double tempo);
// A tempo usable for dividing by: finite and above 0, else 100.
double usableTempo(double tempo);
// The double truncated toward zero, clamped into uint32 (NaN gives 0).
uint32_t clampToU32(double v);

}  // namespace Dx8
