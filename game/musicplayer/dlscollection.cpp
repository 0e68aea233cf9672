/*
 * Parses a DLS file into instruments, with their regions and articulators, and into waves. Each
 * nested type reads its own list through callbacks on the chunk, and a wrong form ends the load
 * through Riff::onError. Once everything is read, the waves and instruments are converted into
 * shared synthesis data, from which toSoundfont makes its instruments.
 */
#include "musicplayer/dlscollection.h"

#include "musicplayer/riff.h"
#include "musicplayer/wavesample.h"

namespace Dx8 {

DlsCollection::DlsCollection(Riff& file) {
  if (!file.is("RIFF")) Riff::onError("not a riff");
  file.readListId("DLS ");
  file.read([this](Riff& c) {
    if (c.is("vers")) {
      c.read(&version, sizeof(version));
    } else if (c.is("dlid")) {
      c.read(&dlid, sizeof(dlid));
    } else if (c.is("LIST")) {
      if (c.isListId("wvpl"))
        c.read([this](Riff& w) { wave.emplace_back(w, Wave::Samples::Borrow); });
      else if (c.isListId("lins"))
        c.read([this](Riff& i) {
          if (!i.is("LIST")) Riff::onError("not a list");
          instrument.emplace_back(i);
        });
    }
  });
  // The conversion needs both lists complete, so it waits for the end of the file, whichever came
  // first; only then can the waves be released.
  shData = SoundFont::shared(*this, wave);
  wave.clear();
  wave.shrink_to_fit();
}

SoundFont DlsCollection::toSoundfont(uint32_t dwPatch) const {
  auto data = shData;
  return SoundFont(data, dwPatch);
}

DlsCollection::Instrument::Instrument(Riff& list) {
  if (!list.is("LIST")) Riff::onError("not a list");
  list.readListId("ins ");
  list.read([this](Riff& c) {
    if (c.is("insh")) {
      c.read(&header, sizeof(header));
    } else if (c.is("LIST")) {
      if (c.isListId("lrgn"))
        c.read([this](Riff& r) { regions.emplace_back(r); });
      else if (c.isListId("lart"))
        c.read([this](Riff& a) { articulators.emplace_back(a); });
      else if (c.isListId("INFO"))
        info = Info(c);
    }
  });
}

DlsCollection::Region::Region(Riff& list) {
  if (!list.is("LIST")) Riff::onError("not a riff");
  list.readListId("rgn ");
  list.read([this](Riff& c) {
    if (c.is("rgnh"))
      c.read(&head, sizeof(head));
    else if (c.is("wlnk"))
      c.read(&wlink, sizeof(wlink));
    else if (c.is("wsmp"))
      readWaveSample(c, waveSample, loop);
  });
}

DlsCollection::Articulator::Articulator(Riff& chunk) {
  if (!chunk.is("art1")) Riff::onError("not a riff");
  uint32_t headerSize = 0, count = 0;
  chunk.read(&headerSize, sizeof(headerSize));
  chunk.read(&count, sizeof(count));
  // Dividing the remaining bytes keeps a huge count from overflowing or from allocating memory
  // first: with 30 bytes left, at most 2 blocks of 12 bytes are accepted.
  if (count > chunk.remaining() / sizeof(ConnectionBlock)) Riff::onError("read err");
  connectionBlocks.resize(count);
  for (auto& b : connectionBlocks) chunk.read(&b, sizeof(b));
}

}  // namespace Dx8
