/*
 * Reads a segment from RIFF data and flattens its tracks into one list of timed messages, which a
 * performance later copies into its control queue. DmSegment_parse takes the header, identity and
 * info chunks itself and hands the track list to TrackReader, whose methods follow the nesting of
 * the chunks and end in append. Messages stand in file order, track after track, not sorted by
 * time. The segment is reference counted and owns both the messages and the buffer it was parsed
 * from.
 */
#include "segment.h"

#include "io/chunks.h"
#include "util/musictime.h"
#include "util/refcount.h"

#include <cstring>

namespace {

// The array type accepts only literals of four characters plus the terminator, so a code of the
// wrong length does not compile.
uint32_t fourcc(const char (&s)[5]) {
  return DM_FOURCC(s[0], s[1], s[2], s[3]);
}

// Item k of a fixed-size array ("tetr", "cmnd") starts at the first item + k x size. A size of 0
// holds no items.
template <typename ReadItem>
bool forEachItem(DmRiff* chunk, ReadItem read) {
  // The chunk opens with the item size. With a chunk of 90 bytes and a size of 32, items start at
  // 4 and 36; the 22 bytes left over hold no full item and are ignored.
  uint32_t size = DmRiff_readDword(chunk);
  if (size == 0) {
    chunk->pos = chunk->len;
    return true;
  }
  uint32_t first = chunk->pos;
  uint32_t count = (chunk->len - first) / size;
  for (uint32_t k = 0; k < count; ++k) {
    chunk->pos  = uint32_t(first + uint64_t(k) * size);
    // Each item gets its own view with its own position, so a callback that reads fewer bytes than
    // the item holds does not shift the next one.
    DmRiff item = *chunk;
    item.mem    = chunk->mem + chunk->pos;
    item.len    = size;
    item.pos    = 0;
    if (!read(&item)) return false;
  }
  // Marks the chunk as fully read, including a partial item at its end.
  chunk->pos = chunk->len;
  return true;
}

// The 16 code units of a chord name can convert to 32 bytes; the message keeps 31 and the
// terminator, cut before an incomplete sequence.
void copyName(char (&out)[32], const uint16_t* units) {
  char converted[40];
  Dm_utf16ToUtf8Inline(converted, units);
  size_t length = std::strlen(converted);
  if (length > sizeof out - 1) {
    // If the character at bytes 30 and 31 takes two bytes, byte 31 is a continuation byte, so the
    // length falls from 31 to 30 and the character is dropped whole.
    length = sizeof out - 1;
    while (length > 0 && (uint8_t(converted[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(out, converted, length);
  out[length] = 0;
}

struct TrackReader {
  DmSegment* segment;

  // Takes over the references the message holds: the list has them on success, and they are freed
  // here on failure. Callers must not release them after this call in either case.
  bool append(const DmMessage& message) {
    if (DmMessageList_add(&segment->messages, message) == DmResult_SUCCESS) return true;
    DmMessage copy = message;
    DmMessage_free(&copy);
    return false;
  }

  bool readTempo(DmRiff* chunk) {
    return forEachItem(chunk, [&](DmRiff* item) {
      DmMessage message{};
      message.tempo.type = DmMessage_TEMPO;
      message.tempo.time = DmRiff_readDword(item);
      // Skips a field between the time and the tempo. The tempo is stored as read;
      // DmInt_applyMessage checks its range when the message falls due.
      DmRiff_readDword(item);
      message.tempo.tempo = DmRiff_readDouble(item);
      return append(message);
    });
  }

  bool readCommands(DmRiff* chunk) {
    return forEachItem(chunk, [&](DmRiff* item) {
      DmMessage message{};
      DmMessage_Command& command = message.command;
      command.type               = DmMessage_COMMAND;
      command.time               = DmRiff_readDword(item);
      command.measure            = DmRiff_readWord(item);
      command.beat               = DmRiff_readByte(item);
      command.command            = DmRiff_readByte(item);
      command.groove_level       = DmRiff_readByte(item);
      uint8_t range              = DmRiff_readByte(item);
      uint8_t mode               = DmRiff_readByte(item);
      // A range above 100 counts as none, and an odd one is rounded down to even: 5 becomes 4. An
      // unknown repeat mode falls back to 0, so the cast below stays within 0 to 5.
      if (range > 100) range = 0;
      command.groove_range = uint8_t(range & ~1u);
      command.repeat_mode  = DmPatternSelectMode(mode >= 6 ? 0 : mode);
      return append(message);
    });
  }

  // Reads one chord: a record of stated size, then a count and size for the sub-chords. Both sizes
  // are used as strides, so a record longer than the fields read here is stepped over correctly.
  bool readChordBody(DmRiff* chunk) {
    DmMessage message{};
    DmMessage_Chord& chord = message.chord;
    chord.type             = DmMessage_CHORD;
    uint32_t recordSize    = DmRiff_readDword(chunk);
    if (recordSize == 0) {
      chunk->pos = chunk->len;  // a record of no size holds no chord
      return true;
    }
    uint64_t recordStart = chunk->pos;
    // One unit more than the 32 bytes read, so the name ends in zero even when all 16 units are
    // used.
    uint16_t name[17]    = {};
    DmRiff_read(chunk, name, 32);
    copyName(chord.name, name);
    chord.time     = DmRiff_readDword(chunk);
    chord.measure  = DmRiff_readWord(chunk);
    chord.beat     = DmRiff_readByte(chunk);
    chord.silent   = DmRiff_readByte(chunk) == 1;
    // Computed in 64 bits so that a huge record size cannot wrap around to an earlier position;
    // the result is then held to the chunk's end.
    uint64_t next  = recordStart + recordSize;
    chunk->pos     = next > chunk->len ? chunk->len : uint32_t(next);
    uint32_t count = DmRiff_readDword(chunk);
    if (count > DmInt_MAX_SUBCHORDS) {
      Dm_report(DmLogLevel_WARN,
                "DmMessage: Chord message reports too many sub-chords: got %d, expected at maximum %d",
                int(count), DmInt_MAX_SUBCHORDS);
      // The message has room for only this many sub-chords; the loop below writes straight into
      // that array.
      count = DmInt_MAX_SUBCHORDS;
    }
    uint32_t subSize = DmRiff_readDword(chunk);
    // With a size of 0 every sub-chord would be read from the same bytes.
    if (subSize == 0) count = 0;
    uint64_t first       = chunk->pos;
    chord.subchord_count = count;
    for (uint32_t k = 0; k < count; ++k) {
      // The fields take 18 bytes. With a stated size of 20, sub-chord 2 starts 40 bytes after the
      // first and the two extra bytes of each are skipped.
      uint64_t at          = first + uint64_t(k) * subSize;
      chunk->pos           = at > chunk->len ? chunk->len : uint32_t(at);
      DmSubChord& sub      = chord.subchords[k];
      sub.chord_pattern    = DmRiff_readDword(chunk);
      sub.scale_pattern    = DmRiff_readDword(chunk);
      sub.inversion_points = DmRiff_readDword(chunk);
      sub.levels           = DmRiff_readDword(chunk);
      sub.chord_root       = DmRiff_readByte(chunk);
      sub.scale_root       = DmRiff_readByte(chunk);
    }
    return append(message);
  }

  bool readChords(DmRiff* list) {
    DmRiff child;
    while (DmRiff_readChunk(list, &child)) {
      if (DmRiff_is(&child, fourcc("crdh"), 0)) {
        DmRiff_readDword(&child);
      } else if (DmRiff_is(&child, fourcc("crdb"), 0)) {
        if (!readChordBody(&child)) return false;
      }
      DmRiff_reportDone(&child);
    }
    return true;
  }

  // Records when a style starts and which one is meant. No style object is made here, unlike
  // bands, whose data is embedded in the segment.
  bool readStyleItem(DmRiff* list) {
    DmMessage message{};
    message.style.type = DmMessage_STYLE;
    DmRiff child;
    while (DmRiff_readChunk(list, &child)) {
      if (DmRiff_is(&child, fourcc("stmp"), 0)) {
        message.style.time = DmRiff_readDword(&child);
      } else if (DmInt_isList(&child, fourcc("DMRF"))) {
        DmReference_parse(&message.style.reference, &child);
      }
      DmRiff_reportDone(&child);
    }
    return append(message);
  }

  bool readStyles(DmRiff* list) {
    DmRiff child;
    while (DmRiff_readChunk(list, &child)) {
      if (DmInt_isList(&child, fourcc("strf")) && !readStyleItem(&child)) return false;
      DmRiff_reportDone(&child);
    }
    return true;
  }

  bool readBandItem(DmRiff* list) {
    DmMessage message{};
    message.band.type = DmMessage_BAND;
    DmRiff child;
    while (DmRiff_readChunk(list, &child)) {
      if (DmRiff_is(&child, fourcc("bdih"), 0)) {
        message.band.time = DmRiff_readDword(&child);
      } else if (DmRiff_is(&child, DmInt_RIFF, fourcc("DMBD"))) {
        DmBand* band = nullptr;
        if (DmBand_create(&band) != DmResult_SUCCESS || DmBand_parse(band, &child) != DmResult_SUCCESS) {
          // The message has not been appended yet, so nobody else would free the unfinished band
          // or one read earlier from the same item.
          DmBand_release(band);
          DmBand_release(message.band.band);
          return false;
        }
        DmBand_release(message.band.band);  // a second band in one item replaces the first
        message.band.band = band;
      }
      DmRiff_reportDone(&child);
    }
    // The band's reference passes to the list here, so it is not released in this method.
    return append(message);
  }

  // Walks two levels: band lists within the form, then the items within each list. The first item
  // that fails ends the whole walk.
  bool readBands(DmRiff* form) {
    DmRiff child;
    while (DmRiff_readChunk(form, &child)) {
      if (DmInt_isList(&child, fourcc("lbdl"))) {
        DmRiff item;
        while (DmRiff_readChunk(&child, &item)) {
          if (DmInt_isList(&item, fourcc("lbnd")) && !readBandItem(&item)) return false;
          DmRiff_reportDone(&item);
        }
      }
      DmRiff_reportDone(&child);
    }
    return true;
  }

  // The kind of track is decided by the chunks it contains, not by the class id in its header.
  // Chunks of other kinds are passed over.
  bool readTrack(DmRiff* track) {
    DmRiff child;
    while (DmRiff_readChunk(track, &child)) {
      bool ok = true;
      if (DmRiff_is(&child, fourcc("trkh"), 0)) {
        DmGuid classId;
        DmGuid_parse(&classId, &child);
        // Read only to move past the rest of the header; the values are not kept.
        for (int i = 0; i < 4; ++i) DmRiff_readDword(&child);
      } else if (DmRiff_is(&child, fourcc("tetr"), 0)) {
        ok = readTempo(&child);
      } else if (DmRiff_is(&child, fourcc("cmnd"), 0)) {
        ok = readCommands(&child);
      } else if (DmInt_isList(&child, fourcc("cord"))) {
        ok = readChords(&child);
      } else if (DmInt_isList(&child, fourcc("sttr"))) {
        ok = readStyles(&child);
      } else if (DmRiff_is(&child, DmInt_RIFF, fourcc("DMBT"))) {
        ok = readBands(&child);
      }
      if (!ok) return false;
      DmRiff_reportDone(&child);
    }
    return true;
  }

  // A failed append or band ends this track list; what was read so far stays.
  void readTrackList(DmRiff* list) {
    DmRiff child;
    while (DmRiff_readChunk(list, &child)) {
      if (DmRiff_is(&child, DmInt_RIFF, fourcc("DMTK"))) {
        // The failure goes no further than this: DmSegment_parse carries on with the remaining
        // chunks and still returns success.
        if (!readTrack(&child)) return;
        continue;
      }
      DmRiff_reportDone(&child);
    }
  }
};

}  // namespace

// backing_memory is not set here, yet parsing and releasing both pass it to Dm_free, so this
// relies on Dm_alloc returning zeroed memory.
extern "C" DmResult DmSegment_create(DmSegment** out) {
  if (out == nullptr) return DmResult_INVALID_ARGUMENT;
  auto* segment = static_cast<DmSegment*>(Dm_alloc(sizeof(DmSegment)));
  if (segment == nullptr) return DmResult_MEMORY_EXHAUSTED;
  DmInt_refInit(&segment->reference_count);
  DmMessageList_init(&segment->messages);
  *out = segment;
  return DmResult_SUCCESS;
}

extern "C" DmSegment* DmSegment_retain(DmSegment* segment) {
  if (segment == nullptr) return nullptr;
  DmInt_refAdd(&segment->reference_count);
  return segment;
}

// A null segment is reported rather than silently ignored, so callers for whom null is normal,
// such as stop and changeSegment, test for it first.
extern "C" void DmSegment_release(DmSegment* segment) {
  if (segment == nullptr) {
    Dm_report(DmLogLevel_WARN, "DmSegment: NULL passed to `DmSegment_release`");
    return;
  }
  if (DmInt_refDrop(&segment->reference_count) != 0) return;
  DmMessageList_free(&segment->messages);
  Dm_free(segment->backing_memory);
  Dm_free(segment);
}

// Takes ownership of the buffer whatever the result: it is freed on failure and otherwise kept
// until release or the next parse. The caller must neither free nor use it afterwards. If the data
// is not accepted as RIFF, the segment keeps its former contents.
extern "C" DmResult DmSegment_parse(DmSegment* segment, void* buffer, size_t length) {
  if (segment == nullptr) {
    Dm_free(buffer);
    return DmResult_INVALID_ARGUMENT;
  }
  DmRiff riff;
  if (!DmRiff_init(&riff, buffer, length)) {
    Dm_free(buffer);
    return DmResult_FILE_CORRUPT;
  }
  Dm_free(segment->backing_memory);
  segment->backing_memory = buffer;
  TrackReader tracks{segment};
  DmRiff child;
  while (DmRiff_readChunk(&riff, &child)) {
    if (DmRiff_is(&child, fourcc("segh"), 0)) {
      // Each read moves the position, so these lines must stay in the stored order. play_start,
      // loop_start and loop_end are later used by changeSegment to choose which messages a pass
      // plays.
      segment->repeats    = DmRiff_readDword(&child);
      segment->length     = DmRiff_readDword(&child);
      segment->play_start = DmRiff_readDword(&child);
      segment->loop_start = DmRiff_readDword(&child);
      segment->loop_end   = DmRiff_readDword(&child);
      segment->resolution = DmRiff_readDword(&child);
    } else if (DmRiff_is(&child, fourcc("guid"), 0)) {
      DmGuid_parse(&segment->guid, &child);
    } else if (DmRiff_is(&child, fourcc("vers"), 0)) {
      DmVersion_parse(&segment->version, &child);
    } else if (DmInt_isList(&child, fourcc("UNFO"))) {
      DmUnfo_parse(&segment->info, &child);
    } else if (DmInt_isList(&child, fourcc("trkl"))) {
      tracks.readTrackList(&child);
      // The track list may have been left early after a failure, so it is not passed to
      // DmRiff_reportDone.
      continue;
    }
    DmRiff_reportDone(&child);
  }
  return DmResult_SUCCESS;
}

// The result points into the segment and is valid only while the caller holds a reference to it.
extern "C" const DmGuid* DmSegment_getGuid(DmSegment* segment) {
  if (segment == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmSegment: NULL passed to `DmSegment_getGuid`");
    return nullptr;
  }
  return &segment->guid;
}

extern "C" const char* DmSegment_getName(DmSegment* segment) {
  if (segment == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmSegment: NULL passed to `DmSegment_getName`");
    return nullptr;
  }
  return segment->info.unam;
}

// Gives the seconds of a single run from tick 0 to the segment's length; repeats, play_start and
// the loop points do not enter into it. Were a quarter note 100 ticks, 800 ticks with a change
// from tempo 120 to 60 at tick 400 would take 400/200 + 400/100 = 6 seconds.
extern "C" double DmSegment_getLength(DmSegment* segment) {
  if (segment == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmSegment: NULL passed to `DmSegment_getLength`");
    return 0.0;
  }
  double tempo        = DmInt_DEFAULT_TEMPO;
  uint32_t start      = 0;
  double duration     = 0.0;
  // Captures `tempo` by reference, so each call uses the tempo in force at that point of the walk.
  auto ticksPerSecond = [&] {
    return double(DmInt_TICKS_PER_QUARTER_NOTE) * tempo / DmInt_SECONDS_PER_MINUTE;
  };
  for (uint64_t i = 0; i < segment->messages.length; ++i) {
    const DmMessage& message = segment->messages.data[i];
    if (message.type != DmMessage_TEMPO) continue;
    // The stretch before the change must be added while `tempo` still has its old value. Tempo
    // messages are taken in list order, so the sum requires them to be in ascending time.
    duration += double(uint32_t(message.time - start)) / ticksPerSecond();
    tempo = message.tempo.tempo;
    start = message.time;
  }
  return duration + double(uint32_t(segment->length - start)) / ticksPerSecond();
}

// Counts the passes after the first: a value of 3 means that a segment with a length above 0 is
// played four times.
extern "C" uint32_t DmSegment_getRepeats(DmSegment* segment) {
  if (segment == nullptr) {
    Dm_report(DmLogLevel_ERROR, "DmSegment: NULL passed to `DmSegment_getRepeats`");
    return 0;
  }
  return segment->repeats;
}
