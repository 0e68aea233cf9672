/* Segments: the unit of music the game plays, with its length, looping and the tracks' timed
 * events (tempo, commands, chords, styles and bands) as messages. */
#ifndef SONVEK_SEGMENT_H
#define SONVEK_SEGMENT_H

#include <sonvek/band.h>
#include <sonvek/message.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The header's resolution flags, kept as read. */
typedef uint32_t DmResolveFlags;
enum {
  DmResolve_AFTER_PREPARE_TIME = 0x400,
  DmResolve_GRID               = 0x800,
  DmResolve_BEAT               = 0x1000,
  DmResolve_MEASURE            = 0x2000,
  DmResolve_AFTER_QUEUE_TIME   = 0x200000,
  DmResolve_AFTER_LATENCY_TIME = 0x400000,
  DmResolve_SEGMENT_END        = 0x800000,
  DmResolve_MARKER             = 0x1000000,
};

struct DmSegment {
  uint64_t reference_count; /* changed with atomic operations only */
  void* backing_memory;
  uint32_t repeats;
  uint32_t length;
  uint32_t play_start;
  uint32_t loop_start;
  uint32_t loop_end; /* 0 means `length` */
  DmResolveFlags resolution;
  DmGuid guid;
  DmUnfo info;
  DmVersion version;
  DmMessageList messages;
  bool downloaded;
};

DmResult DmSegment_create(DmSegment** out);
DmSegment* DmSegment_retain(DmSegment* segment);
void DmSegment_release(DmSegment* segment);
/* The segment owns `buffer` from then on, also when the parse fails. */
DmResult DmSegment_parse(DmSegment* segment, void* buffer, size_t length);

const DmGuid* DmSegment_getGuid(DmSegment* segment);
const char* DmSegment_getName(DmSegment* segment);
/* Seconds, following the tempo messages. */
double DmSegment_getLength(DmSegment* segment);
uint32_t DmSegment_getRepeats(DmSegment* segment);

#ifdef __cplusplus
}
#endif

#endif
