/* Bands: for each performance channel the instrument (a patch in a DLS collection) with its pan,
 * volume and transposition. Stored as "DMBD" forms inside segments and styles. */
#ifndef SONVEK_BAND_H
#define SONVEK_BAND_H

#include <sonvek/dls.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DmBand_MAX_PAN 127
#define DmBand_MAX_VOLUME 127

/* The instrument's flags word as read (`DmInstrumentFlags` bits). */
typedef uint32_t DmInstrumentOptions;

typedef enum DmInstrumentFlags {
  DmInstrument_VALID_PATCH            = 1,
  DmInstrument_VALID_BANKSELECT       = 2,
  DmInstrument_VALID_ASSIGN_PATCH     = 8,
  DmInstrument_VALID_NOTE_RANGES      = 16,
  DmInstrument_VALID_PAN              = 32,
  DmInstrument_VALID_VOLUME           = 64,
  DmInstrument_VALID_TRANSPOSE        = 128,
  DmInstrument_GENERAL_MIDI           = 256,
  DmInstrument_ROLAND_GS              = 512,
  DmInstrument_YAMAHA_XG              = 1024,
  DmInstrument_PREDEFINED_COLLECTION  = 1792,
  DmInstrument_VALID_CHANNEL_PRIORITY = 2048,
  DmInstrument_USE_DEFAULT_GM_SET     = 4096,
} DmInstrumentFlags;

typedef struct DmInstrument {
  uint32_t patch;
  uint32_t assign_patch;
  uint32_t note_ranges[4];
  uint32_t channel;
  DmInstrumentOptions options;
  uint8_t pan;
  uint8_t volume;
  int16_t transpose;
  uint32_t channel_priority;
  DmReference reference;
  DmDls* dls; /* a counted reference, set by the download */
} DmInstrument;

/* Its texts point into the bytes of the segment or style that holds it. */
struct DmBand {
  uint64_t reference_count; /* changed with atomic operations only */
  DmGuid guid;
  DmUnfo info;
  uint64_t instruments_len;
  DmInstrument* instruments;
};

DmResult DmBand_create(DmBand** out);
DmBand* DmBand_retain(DmBand* band);
void DmBand_release(DmBand* band);
/* Reads the children of a "DMBD" chunk. */
DmResult DmBand_parse(DmBand* band, DmRiff* chunk);

void DmInstrument_free(DmInstrument* instrument);
/* The instrument's patch in its loaded collection, searched from the last instrument; null when
 * there is none (reported) or the instrument or its collection is null. */
DmDlsInstrument* DmInstrument_getDlsInstrument(DmInstrument* instrument);

#ifdef __cplusplus
}
#endif

#endif
