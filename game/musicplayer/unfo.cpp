/*
 * Takes the UNAM text out of an UNFO list and passes over other sub-chunks.
 */
#include "musicplayer/unfo.h"

#include "musicplayer/riff.h"

namespace Dx8 {

Unfo::Unfo(Riff& chunk) {
  if (!chunk.is("LIST")) Riff::onError("not a LIST");
  chunk.readListId("UNFO");
  chunk.read([this](Riff& c) {
    if (c.is("UNAM")) c.read(unam);
  });
}

}  // namespace Dx8
