/* Music time: ticks, 768 to a quarter note, and their conversions to sample counts and grids. */
#ifndef SONVEK_UTIL_MUSICTIME_H
#define SONVEK_UTIL_MUSICTIME_H

#include <sonvek/io/riff.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DmInt_TICKS_PER_QUARTER_NOTE 768
#define DmInt_SECONDS_PER_MINUTE 60
#define DmInt_DEFAULT_TEMPO 100
#define DmInt_DEFAULT_SAMPLE_RATE 44100
#define DmInt_DEFAULT_SCALE_PATTERN 0xAB5AB5

uint32_t Dm_getBeatLength(DmTimeSignature signature);
uint32_t Dm_getMeasureLength(DmTimeSignature signature);
double Dm_getTicksPerSecond(DmTimeSignature signature, double tempo);
double Dm_getTicksPerSample(DmTimeSignature signature, double tempo, uint32_t rate);
/* Interleaved values (frames x channels) that the ticks last; saturates for tempos that make the
 * quotient infinite or not a number. */
uint32_t Dm_getSampleCountForDuration(uint32_t ticks, DmTimeSignature signature, double tempo, uint32_t rate,
                                      uint8_t channels);
uint32_t Dm_getDurationForSampleCount(uint32_t samples, DmTimeSignature signature, double tempo,
                                      uint32_t rate, uint8_t channels);
/* A signature with 0 grids per beat counts one grid per beat. */
uint32_t Dm_getTimeOffset(uint32_t grid_start, int32_t time_offset, DmTimeSignature signature);

#ifdef __cplusplus
}
#endif

#endif
