#include "musicplayer/segment.h"

#include "musicplayer/riff.h"

namespace Dx8 {

Segment::Segment(Riff& file) {
  if (!file.is("RIFF")) Riff::onError("not a riff");
  // The form is not tested: a file of another form simply has no track list.
  file.readListId();
  file.read([this](Riff& c) {
    if (c.is("LIST") && c.isListId("trkl")) c.read([this](Riff& t) { track.emplace_back(t); });
  });
}

}  // namespace Dx8
