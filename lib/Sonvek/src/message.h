/* Timed messages, the events everything in a performance is driven by, and the time-ordered queue
 * that keeps them until they are due. */
#ifndef SONVEK_MESSAGE_H
#define SONVEK_MESSAGE_H

#include <sonvek/io/riff.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DmMessageType {
  DmMessage_NOTE       = 0,
  DmMessage_CONTROL    = 1,
  DmMessage_PITCH_BEND = 2,
  DmMessage_SEGMENT    = 3,
  DmMessage_STYLE      = 4,
  DmMessage_BAND       = 5,
  DmMessage_TEMPO      = 6,
  DmMessage_CHORD      = 7,
  DmMessage_COMMAND    = 8,
} DmMessageType;

typedef enum DmPatternSelectMode {
  DmPatternSelect_RANDOM       = 0,
  DmPatternSelect_REPEAT       = 1,
  DmPatternSelect_SEQUENTIAL   = 2,
  DmPatternSelect_RANDOM_START = 3,
  DmPatternSelect_NO_REPEAT    = 4,
  DmPatternSelect_RANDOM_ROW   = 5,
} DmPatternSelectMode;

typedef struct DmSubChord {
  uint32_t chord_pattern;
  uint32_t scale_pattern;
  uint32_t inversion_points;
  uint32_t levels;
  uint8_t chord_root;
  uint8_t scale_root;
} DmSubChord;

#define DmInt_MAX_SUBCHORDS 4

typedef struct DmMessage_Note {
  DmMessageType type;
  uint32_t time;
  bool on;
  uint8_t note;
  uint8_t velocity;
  uint32_t channel;
} DmMessage_Note;

typedef struct DmMessage_Control {
  DmMessageType type;
  uint32_t time;
  uint8_t control;
  float value;
  uint32_t channel;
  bool reset;
  float reset_value;
} DmMessage_Control;

typedef struct DmMessage_PitchBend {
  DmMessageType type;
  uint32_t time;
  uint32_t channel;
  int value;
  bool reset;
  int reset_value;
} DmMessage_PitchBend;

typedef struct DmMessage_SegmentChange {
  DmMessageType type;
  uint32_t time;
  DmSegment* segment;
  uint32_t loop;
} DmMessage_SegmentChange;

typedef struct DmMessage_Style {
  DmMessageType type;
  uint32_t time;
  DmReference reference;
  DmStyle* style;
} DmMessage_Style;

typedef struct DmMessage_Band {
  DmMessageType type;
  uint32_t time;
  DmBand* band;
} DmMessage_Band;

typedef struct DmMessage_Tempo {
  DmMessageType type;
  uint32_t time;
  double tempo;
} DmMessage_Tempo;

typedef struct DmMessage_Chord {
  DmMessageType type;
  uint32_t time;
  char name[32];
  uint16_t measure;
  uint8_t beat;
  bool silent;
  uint32_t subchord_count;
  DmSubChord subchords[DmInt_MAX_SUBCHORDS];
} DmMessage_Chord;

typedef struct DmMessage_Command {
  DmMessageType type;
  uint32_t time;
  uint16_t measure;
  uint8_t beat;
  uint8_t command; /* a DmCommandType, kept as the file gives it */
  uint8_t groove_level;
  uint8_t groove_range;
  DmPatternSelectMode repeat_mode;
} DmMessage_Command;

/* Every variant begins with `type` and `time`. A BAND, STYLE or SEGMENT message owns one counted
 * reference to its object; whoever queues or lists it hands that reference over. */
typedef union DmMessage {
  struct {
    DmMessageType type;
    uint32_t time;
  };
  DmMessage_Note note;
  DmMessage_Control control;
  DmMessage_PitchBend pitch_bend;
  DmMessage_SegmentChange segment;
  DmMessage_Style style;
  DmMessage_Band band;
  DmMessage_Tempo tempo;
  DmMessage_Chord chord;
  DmMessage_Command command;
} DmMessage;

/* Copies with a new reference; `time` is set when not negative. */
void DmMessage_copy(const DmMessage* source, DmMessage* destination, int64_t time);
void DmMessage_free(DmMessage* message);

DM_ARRAY_DECLARE(DmMessageList, DmMessage)

#define DmInt_MESSAGE_QUEUE_GROWTH 100

typedef struct DmMessageQueueItem {
  struct DmMessageQueueItem* next;
  DmMessage data;
} DmMessageQueueItem;

typedef struct DmMessageQueue {
  uint64_t queue_length;
  uint64_t queue_capacity;
  DmMessageQueueItem** queue;
  DmMessageQueueItem* free;
  void* blocks;
} DmMessageQueue;

typedef enum DmQueueConflictResolution {
  DmQueueConflict_KEEP    = 0,
  DmQueueConflict_REPLACE = 1,
  DmQueueConflict_APPEND  = 2,
} DmQueueConflictResolution;

DmResult DmMessageQueue_init(DmMessageQueue* queue);
void DmMessageQueue_free(DmMessageQueue* queue);
DmResult DmMessageQueue_add(DmMessageQueue* queue, const DmMessage* message, uint32_t time,
                            DmQueueConflictResolution resolution);
/* A plain copy of the earliest message (no reference taken); false when empty. */
bool DmMessageQueue_get(DmMessageQueue* queue, DmMessage* out);
void DmMessageQueue_pop(DmMessageQueue* queue);
void DmMessageQueue_clear(DmMessageQueue* queue);

#ifdef __cplusplus
}
#endif

#endif
