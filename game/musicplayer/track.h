#pragma once

#include "musicplayer/reference.h"
#include "musicplayer/segmentrecords.h"

#include <memory>
#include <vector>

namespace Dx8 {

class Riff;

// One "DMTK" track of a segment: of its content only a style list, a chord list or a command chunk
// is kept; a track of any other kind keeps just its header.
class Track final {
 public:
  struct StyleRef {
    explicit StyleRef(Riff& list);
    uint16_t stmp = 0;
    Reference reference;
  };

  struct StyleTrack {
    explicit StyleTrack(Riff& list);
    std::vector<StyleRef> styles;
  };

  struct Chord {
    explicit Chord(Riff& list);
    uint32_t header = 0;
    DMUS_IO_CHORD ioChord;
    std::vector<DMUS_IO_SUBCHORD> subchord;
  };

  struct CommandTrack {
    explicit CommandTrack(Riff& chunk);
    std::vector<DMUS_IO_COMMAND> commands;
  };

  explicit Track(Riff& chunk);

  DMUS_IO_TRACK_HEADER head;
  std::shared_ptr<StyleTrack> sttr;
  std::shared_ptr<Chord> cord;
  std::shared_ptr<CommandTrack> cmnd;
};

}  // namespace Dx8
