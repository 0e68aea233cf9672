/*
 * Reads a style's band by walking its sub-chunks in whatever order they come, adding one
 * Instrument per entry of the "lbil" list; each Instrument checks its own form and then reads its
 * record and reference.
 */
#include "musicplayer/band.h"

#include "musicplayer/riff.h"

namespace Dx8 {

Band::Band(Riff& chunk) {
  chunk.read([this](Riff& c) {
    if (c.is("guid")) {
      c.read(&guid, sizeof(guid));
    } else if (c.is("vers")) {
      c.read(&vers, sizeof(vers));
    } else if (c.is("LIST")) {
      if (c.isListId("lbil"))
        c.read([this](Riff& i) { intrument.emplace_back(i); });
      else if (c.isListId("UNFO"))
        info = Unfo(c);
    }
  });
}

Band::Instrument::Instrument(Riff& list) {
  if (!list.isListId("lbin")) Riff::onError("not a band instrument");
  list.read([this](Riff& c) {
    if (c.is("bins")) {
      c.read(&header, kInstrumentBytes);
    } else if (c.is("LIST") && c.isListId("DMRF")) {
      reference = Reference(c);
    }
  });
}

}  // namespace Dx8
