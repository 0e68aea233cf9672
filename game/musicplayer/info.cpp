/*
 * Reads only the name from an INFO list, refusing chunks that aren't lists.
 */
#include "musicplayer/info.h"

#include "musicplayer/riff.h"

namespace Dx8 {

Info::Info(Riff& chunk) {
  if (!chunk.is("LIST")) Riff::onError("not a LIST");
  chunk.readListId("INFO");
  chunk.read([this](Riff& c) {
    if (c.is("INAM")) c.read(inam);
  });
}

}  // namespace Dx8
