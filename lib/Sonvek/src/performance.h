/* The performance plays segments: a control queue for segment-level events and a music queue for
 * the notes and curves generated from style patterns, rendered into PCM on the host's audio
 * thread. */
#ifndef SONVEK_PERFORMANCE_H
#define SONVEK_PERFORMANCE_H

#include <sonvek/segment.h>
#include <sonvek/style.h>
#include <sonvek/synth.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum DmTiming {
  DmTiming_INSTANT = 1,
  DmTiming_GRID    = 2,
  DmTiming_BEAT    = 3,
  DmTiming_MEASURE = 4,
} DmTiming;

struct DmPerformanceLock;

typedef struct DmPerformance {
  uint64_t reference_count; /* changed with atomic operations only */
  struct DmPerformanceLock* lock;
  DmMessageQueue control_queue;
  DmMessageQueue music_queue;
  DmSegment* segment;
  uint32_t segment_start;
  DmStyle* style;
  DmBand* band;
  DmSynth synth;
  uint32_t sample_rate;
  uint32_t variation;
  uint32_t time;
  double time_fraction; /* ticks rendered beyond `time`, 0 <= f < 1 */
  uint8_t groove;
  uint8_t groove_range;
  double tempo;
  DmMessage_Chord chord;
  DmTimeSignature time_signature;
} DmPerformance;

/* A rate of 0 means 44100. */
DmResult DmPerformance_create(DmPerformance** out, uint32_t rate);
DmPerformance* DmPerformance_retain(DmPerformance* performance);
void DmPerformance_release(DmPerformance* performance);
/* A null segment stops the music at the chosen boundary. */
DmResult DmPerformance_playSegment(DmPerformance* performance, DmSegment* segment, DmTiming timing);
DmResult DmPerformance_playTransition(DmPerformance* performance, DmSegment* segment,
                                      DmEmbellishmentType embellishment, DmTiming timing);
DmResult DmPerformance_renderPcm(DmPerformance* performance, void* buffer, size_t count,
                                 DmRenderOptions options);
void DmPerformance_setVolume(DmPerformance* performance, float volume);

/* A one-measure embellishment in the current style, band and chord, then the switch to `target`. */
DmResult Dm_composeTransition(DmStyle* style, DmBand* band, DmMessage_Chord* chord, DmSegment* target,
                              DmEmbellishmentType embellishment, DmSegment** out);

/* Pattern playback, run inside DmPerformance_renderPcm with the lock held. */
DmPattern* DmStyle_getRandomPattern(DmStyle* style, uint32_t groove, DmCommandType command);
void DmPerformance_handleCommandMessage(DmPerformance* performance, DmMessage_Command* message);
DmResult DmPerformance_playPattern(DmPerformance* performance, DmPattern* pattern);
DmResult DmPattern_generateMessages(DmPattern* pattern, DmStyle* style, DmMessage_Chord* chord, uint32_t time,
                                    uint32_t seq, DmMessageQueue* out);
DmResult DmPattern_generateNoteMessages(DmPart* part, DmSubChord subchord, uint32_t time, uint32_t variation,
                                        uint32_t channel, DmMessageQueue* out);
DmResult DmPattern_generateCurveMessages(DmPart* part, uint32_t time, uint32_t variation, uint32_t channel,
                                         DmMessageQueue* out);
DmResult DmPattern_generatePitchBendCurve(DmCurve* curve, uint32_t time, uint32_t channel,
                                          DmMessageQueue* out);
DmResult DmPattern_generateControlChangeCurve(DmCurve* curve, uint32_t time, uint32_t channel,
                                              DmMessageQueue* out);
int DmPerformance_musicValueToMidi(DmSubChord subchord, DmPlayModeFlags mode, uint16_t value);
uint32_t fixup_scale(uint32_t scale, uint8_t scale_root);
uint8_t bit_count(uint32_t value);
float DmCurve_lerp(DmCurve* curve, float phase);

#ifdef __cplusplus
}
#endif

#endif
