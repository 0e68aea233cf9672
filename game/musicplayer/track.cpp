/*
 * Builds one track of a segment from its RIFF chunk. The Track constructor walks the sub-chunks,
 * copies the header and hands a style list, chord list or command chunk to the matching nested
 * type, which reads on from the same Riff cursor. What the track does not carry stays a null
 * pointer, so users test sttr, cord and cmnd before use. Records with a stored size are read up to
 * the size known here and the rest is skipped.
 */
#include "musicplayer/track.h"

#include "musicplayer/riff.h"

#include <cstring>

namespace Dx8 {

Track::Track(Riff& chunk) {
  if (!chunk.is("RIFF")) Riff::onError("not a riff");
  chunk.readListId("DMTK");
  chunk.read([this](Riff& c) {
    if (c.is("trkh")) {
      c.read(&head, sizeof(head));
    } else if (c.is("cmnd")) {
      cmnd = std::make_shared<CommandTrack>(c);
    } else if (c.is("LIST")) {
      if (c.isListId("sttr"))
        sttr = std::make_shared<StyleTrack>(c);
      else if (c.isListId("cord"))
        cord = std::make_shared<Chord>(c);
    }
  });
}

Track::StyleTrack::StyleTrack(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("LIST") && c.isListId("strf")) styles.emplace_back(c);
  });
}

Track::StyleRef::StyleRef(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("stmp")) {
      c.read(&stmp, sizeof(stmp));
    } else if (c.is("LIST") && c.isListId("DMRF")) {
      reference = Reference(c);
    }
  });
}

Track::Chord::Chord(Riff& list) {
  list.read([this](Riff& c) {
    if (c.is("crdh")) {
      c.read(&header, sizeof(header));
    } else if (c.is("crdb")) {
      uint32_t n = 0;
      c.read(&n, sizeof(n));
      // The stored size is bounded first, because the next read writes n bytes straight over
      // ioChord.
      if (n > sizeof(ioChord)) Riff::onError("bad track chord");
      c.read(&ioChord, n);
      uint32_t count = 0, itemSize = 0;
      c.read(&count, sizeof(count));
      c.read(&itemSize, sizeof(itemSize));
      // Every entry takes at least 18 bytes, so a count the chunk cannot hold is refused before
      // anything is allocated for it.
      if (count > c.remaining() / kSubchordBytes) Riff::onError("read err");
      subchord.assign(count, DMUS_IO_SUBCHORD());
      for (auto& s : subchord) {
        c.read(&s, kSubchordBytes);
        // Stays in step with longer entries: at itemSize 24, 18 bytes are read and 6 skipped.
        if (itemSize > kSubchordBytes) c.skip(itemSize - kSubchordBytes);
      }
    }
  });
}

Track::CommandTrack::CommandTrack(Riff& chunk) {
  uint32_t itemSize = 0;
  chunk.read(&itemSize, sizeof(itemSize));
  // A zero size would divide by zero below; the list stays empty.
  if (itemSize == 0) return;
  // Only whole records count: 100 bytes left at itemSize 32 give 3.
  commands.resize(chunk.remaining() / itemSize);
  const size_t take = std::min<size_t>(itemSize, kCommandBytes);
  for (auto& cmd : commands) {
    chunk.read(&cmd, take);
    if (itemSize > kCommandBytes) chunk.skip(itemSize - kCommandBytes);
  }
}

}  // namespace Dx8
