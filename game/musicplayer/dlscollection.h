#pragma once

#include "musicplayer/dlsrecords.h"
#include "musicplayer/guid.h"
#include "musicplayer/info.h"
#include "musicplayer/soundfont.h"
#include "musicplayer/wave.h"

#include <memory>
#include <vector>

namespace Dx8 {

class Riff;

// A DLS collection: its instruments as the file gives them, and the synthesis data converted from
// them. The waves are only kept while the file is read; afterwards the samples live in `shData`.
class DlsCollection final {
 public:
  struct Region {
    explicit Region(Riff& list);
    RegionHeader head;
    WaveLink wlink;
    WaveSample waveSample;
    std::vector<WaveSampleLoop> loop;
  };

  struct Articulator {
    explicit Articulator(Riff& chunk);
    std::vector<ConnectionBlock> connectionBlocks;
  };

  struct Instrument {
    explicit Instrument(Riff& list);
    Info info;
    InstrumentHeader header;
    std::vector<Region> regions;
    std::vector<Articulator> articulators;
  };

  explicit DlsCollection(Riff& file);
  DlsCollection(DlsCollection&&)            = default;
  DlsCollection& operator=(DlsCollection&&) = default;

  // A playable instrument for a band's patch; all of them share this collection's data.
  SoundFont toSoundfont(uint32_t dwPatch) const;

  uint64_t version = 0;
  GUID dlid;
  std::vector<Instrument> instrument;
  std::vector<Wave> wave;
  std::shared_ptr<SoundFont::Data> shData;
};

}  // namespace Dx8
