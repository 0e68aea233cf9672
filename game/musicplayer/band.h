#pragma once

#include "musicplayer/reference.h"
#include "musicplayer/stylerecords.h"
#include "musicplayer/unfo.h"

#include <vector>

namespace Dx8 {

class Riff;

// A "DMBD" band of a style: which DLS instrument plays on each performance channel.
class Band final {
 public:
  struct Instrument {
    explicit Instrument(Riff& list);
    DMUS_IO_INSTRUMENT header;
    Reference reference;
  };

  // The style has tested the chunk's id and form.
  explicit Band(Riff& chunk);

  GUID guid;
  DMUS_IO_VERSION vers;
  Unfo info;
  std::vector<Instrument> intrument;
};

}  // namespace Dx8
