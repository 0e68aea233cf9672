/* DLS collections (levels 1 and 2): instruments with regions and articulation, and the wave pool,
 * with decoding of 16-bit PCM and mono Microsoft ADPCM waves to float samples. */
#ifndef SONVEK_DLS_H
#define SONVEK_DLS_H

#include <sonvek/io/riff.h>

#ifdef __cplusplus
extern "C" {
#endif

/* This is the top bit of an instrument's 32-bit bank, so it has to be masked off before the bank
   is used as a number. The SoundFont converter tests it first and files such instruments under
   bank 128, whatever the other bits say. */
#define DmDls_DRUM_KIT 0x80000000u

typedef enum DmDlsWaveFormat {
  DmDlsWaveFormat_PCM   = 1,
  DmDlsWaveFormat_ADPCM = 2,
  DmDlsWaveFormat_MAX   = 0xFFFF, /* unknown tags are kept as read */
} DmDlsWaveFormat;

/* Controller sources are the MIDI controller number plus 0x80: CC7 is 0x87 and CC91, 0x5B in hex,
   is 0xDB. The registered parameters start at 0x100 in the same way. */
typedef enum DmDlsArticulatorSource {
  DmDlsArticulatorSource_NONE             = 0,
  DmDlsArticulatorSource_LFO              = 1,
  DmDlsArticulatorSource_KEY_ON_VELOCITY  = 2,
  DmDlsArticulatorSource_KEY_NUMBER       = 3,
  DmDlsArticulatorSource_EG1              = 4,
  DmDlsArticulatorSource_EG2              = 5,
  DmDlsArticulatorSource_PITCH_WEEL       = 6,
  DmDlsArticulatorSource_POLY_PRESSURE    = 7,
  DmDlsArticulatorSource_CHANNEL_PRESSURE = 8,
  DmDlsArticulatorSource_VIBRATO          = 9,
  DmDlsArticulatorSource_CC1              = 0x81,
  DmDlsArticulatorSource_CC7              = 0x87,
  DmDlsArticulatorSource_CC10             = 0x8A,
  DmDlsArticulatorSource_CC11             = 0x8B,
  DmDlsArticulatorSource_CC91             = 0xDB,
  DmDlsArticulatorSource_CC93             = 0xDD,
  DmDlsArticulatorSource_RPN0             = 0x100,
  DmDlsArticulatorSource_RPN1             = 0x101,
  DmDlsArticulatorSource_RPN2             = 0x102,
  DmDlsArticulatorSource_MAX              = 0xFFFF, /* files may hold any 16-bit value */
} DmDlsArticulatorSource;

/* What a connection drives. The value alone does not decide how it is converted: the converter
   looks at the source as well, so EG1_DECAY_TIME with no source becomes a generator, while with
   KEY_NUMBER as source it becomes a modulator. */
typedef enum DmDlsArticulatorDestination {
  DmDlsArticulatorDestination_NONE              = 0,
  DmDlsArticulatorDestination_ATTENUATION       = 1,
  DmDlsArticulatorDestination_KEY_ON_VELOCITY   = 2,
  DmDlsArticulatorDestination_PITCH             = 3,
  DmDlsArticulatorDestination_PAN               = 4,
  DmDlsArticulatorDestination_KEY_NUMBER        = 5,
  DmDlsArticulatorDestination_LEFT              = 0x10,
  DmDlsArticulatorDestination_RIGHT             = 0x11,
  DmDlsArticulatorDestination_CENTER            = 0x12,
  DmDlsArticulatorDestination_LFE_CHANNEL       = 0x13,
  DmDlsArticulatorDestination_LEFT_REAR         = 0x14,
  DmDlsArticulatorDestination_RIGHT_REAR        = 0x15,
  DmDlsArticulatorDestination_CHORUS            = 0x80,
  DmDlsArticulatorDestination_REVERB            = 0x81,
  DmDlsArticulatorDestination_LFO_FREQUENCY     = 0x104,
  DmDlsArticulatorDestination_LFO_START_DELAY   = 0x105,
  DmDlsArticulatorDestination_VIB_FREQUENCY     = 0x114,
  DmDlsArticulatorDestination_VIB_START_DELAY   = 0x115,
  DmDlsArticulatorDestination_EG1_ATTACK_TIME   = 0x206,
  DmDlsArticulatorDestination_EG1_DECAY_TIME    = 0x207,
  DmDlsArticulatorDestination_EG1_RESERVED      = 0x208,
  DmDlsArticulatorDestination_EG1_RELEASE_TIME  = 0x209,
  DmDlsArticulatorDestination_EG1_SUSTAIN_LEVEL = 0x20A,
  DmDlsArticulatorDestination_EG1_DELAY_TIME    = 0x20B,
  DmDlsArticulatorDestination_EG1_HOLD_TIME     = 0x20C,
  DmDlsArticulatorDestination_EG1_SHUTDOWN_TIME = 0x20D,
  DmDlsArticulatorDestination_EG2_ATTACK_TIME   = 0x30A,
  DmDlsArticulatorDestination_EG2_DECAY_TIME    = 0x30B,
  DmDlsArticulatorDestination_EG2_RESERVED      = 0x30C,
  DmDlsArticulatorDestination_EG2_RELEASE_TIME  = 0x30D,
  DmDlsArticulatorDestination_EG2_SUSTAIN_LEVEL = 0x30E,
  DmDlsArticulatorDestination_EG2_DELAY_TIME    = 0x30F,
  DmDlsArticulatorDestination_EG2_HOLD_TIME     = 0x310,
  DmDlsArticulatorDestination_FILTER_CUTOFF     = 0x500,
  DmDlsArticulatorDestination_FILTER_Q          = 0x501,
  DmDlsArticulatorDestination_MAX               = 0xFFFF, /* files may hold any 16-bit value */
} DmDlsArticulatorDestination;

/* Each value is a curve from 0 to 3, plus 16 when bipolar and 32 when inverted.
   CONCAVE_INVERTED_BIPOLAR is therefore 1 + 16 + 32 = 49. */
typedef enum DmDlsArticulatorTransform {
  DmDlsArticulatorTransform_LINEAR                   = 0,
  DmDlsArticulatorTransform_CONCAVE                  = 1,
  DmDlsArticulatorTransform_CONVEX                   = 2,
  DmDlsArticulatorTransform_SWITCH                   = 3,
  DmDlsArticulatorTransform_LINEAR_BIPOLAR           = 16,
  DmDlsArticulatorTransform_CONCAVE_BIPOLAR          = 17,
  DmDlsArticulatorTransform_CONVEX_BIPOLAR           = 18,
  DmDlsArticulatorTransform_SWITCH_BIPOLAR           = 19,
  DmDlsArticulatorTransform_LINEAR_INVERTED          = 32,
  DmDlsArticulatorTransform_CONCAVE_INVERTED         = 33,
  DmDlsArticulatorTransform_CONVEX_INVERTED          = 34,
  DmDlsArticulatorTransform_SWITCH_INVERTED          = 35,
  DmDlsArticulatorTransform_LINEAR_INVERTED_BIPOLAR  = 48,
  DmDlsArticulatorTransform_CONCAVE_INVERTED_BIPOLAR = 49,
  DmDlsArticulatorTransform_CONVEX_INVERTED_BIPOLAR  = 50,
  DmDlsArticulatorTransform_SWITCH_INVERTED_BIPOLAR  = 51,
} DmDlsArticulatorTransform;

/* Playback settings held by both regions and waves. The SoundFont converter reads the region's
   copy only. */
typedef struct DmDlsWaveSample {
  uint16_t unity_note;
  uint16_t fine_tune;
  /* Signed, with the whole units in the upper 16 bits: -6553600 is -100 * 65536, so it stands for
     -100. Negative values make the sound quieter. */
  int32_t gain;
  bool allow_truncation;
  bool allow_compression;
  bool looping;
  bool loop_with_release;
  /* Start and length count decoded samples from the beginning of the wave, not bytes. Neither is
     guaranteed to lie inside the wave, so a reader has to clamp them and add them in more than 32
     bits. */
  uint32_t loop_start;
  uint32_t loop_length;
} DmDlsWaveSample;

/* One routing from a source to a destination. A control other than NONE scales the source by a
   second input; the SoundFont converter drops such connections. */
typedef struct DmDlsArticulatorConnection {
  DmDlsArticulatorSource source;
  DmDlsArticulatorSource control;
  DmDlsArticulatorDestination destination;
  DmDlsArticulatorTransform output_transform;
  DmDlsArticulatorTransform control_transform;
  DmDlsArticulatorTransform source_transform;
  /* Signed fixed point with 16 fraction bits; the unit depends on the destination. The converter
     uses the upper half only. */
  int32_t scale;
} DmDlsArticulatorConnection;

typedef struct DmDlsArticulator {
  uint8_t level;
  uint32_t connection_count;
  /* May be null; the converter then treats the articulator as empty, whatever connection_count
     holds. */
  DmDlsArticulatorConnection* connections;
} DmDlsArticulator;

/* A key and velocity range of an instrument, tied to one wave. A region without articulators of
   its own takes the instrument's; one that has some uses those instead, and the two sets are not
   merged. */
typedef struct DmDlsRegion {
  uint16_t range_low;
  uint16_t range_high;
  uint16_t velocity_low;
  uint16_t velocity_high;
  /* Zero means the region belongs to no exclusive group. */
  uint16_t key_group;
  bool nonexclusive;
  DmInfo info;
  DmDlsWaveSample sample;
  bool link_phase_master;
  bool link_multi_channel;
  uint16_t link_phase_group;
  uint32_t link_channel;
  /* The converter uses this directly as an index into the collection's wave_table and leaves the
     region out when it is not below wave_table_size. */
  uint32_t link_table_index;
  uint32_t articulator_count;
  DmDlsArticulator* articulators;
} DmDlsRegion;

typedef struct DmDlsInstrument {
  DmGuid guid;
  DmInfo info;
  /* Combines the DmDls_DRUM_KIT flag with the bank number; the converter keeps the low 16 bits of
     the number. */
  uint32_t bank;
  uint32_t patch;
  uint32_t region_count;
  DmDlsRegion* regions;
  uint32_t articulator_count;
  /* Defaults for the regions that bring no articulators. */
  DmDlsArticulator* articulators;
} DmDlsInstrument;

/* One wave as stored, still encoded. DmDls_decodeSamples turns it into floats, so its length in
   samples has to be asked from that function and not taken from pcm_size, which counts bytes. */
typedef struct DmDlsWave {
  DmInfo info;
  DmGuid guid;
  DmDlsWaveFormat format;
  uint16_t channels;
  uint32_t samples_per_second;
  uint32_t avg_bytes_per_second;
  uint16_t block_align;
  uint16_t bits_per_sample;
  uint16_t samples_per_block;
  /* Microsoft ADPCM predictors come in pairs: entry i of this table belongs with entry i of the
     next one, so the two must be kept in the same order. */
  int16_t coefficient_table_0[7];
  int16_t coefficient_table_1[7];
  DmDlsWaveSample sample;
  uint32_t pcm_size;
  const uint8_t* pcm;
} DmDlsWave;

/* A reference-counted collection that owns its instruments and waves. Pointers into its tables are
   good only while a reference is held. */
struct DmDls {
  uint64_t reference_count; /* changed with atomic operations only */
  void* backing_memory;
  DmGuid guid;
  DmVersion version;
  DmInfo info;
  uint32_t instrument_count;
  DmDlsInstrument* instruments;
  uint32_t pool_table_size;
  uint32_t* pool_table;
  uint32_t wave_table_size;
  DmDlsWave* wave_table;
};

DmResult DmDls_create(DmDls** out);
DmDls* DmDls_retain(DmDls* dls);
/* Returns the remaining count (0 for null); the last release frees everything. */
size_t DmDls_release(DmDls* dls);
/* The collection owns `buffer` from then on, also when the parse fails. */
DmResult DmDls_parse(DmDls* dls, void* buffer, size_t length);
/* With a null `out` (ADPCM: or a `length` of 0) the number of samples the wave decodes to; otherwise
 * the number of samples written. */
size_t DmDls_decodeSamples(const DmDlsWave* wave, float* out, size_t length);

/* The init and free functions come in pairs for the nested records; an instrument contains regions
   and articulators, and a region contains articulators. */
void DmDlsInstrument_init(DmDlsInstrument* instrument);
void DmDlsInstrument_free(DmDlsInstrument* instrument);
void DmDlsRegion_init(DmDlsRegion* region);
void DmDlsRegion_free(DmDlsRegion* region);
void DmDlsArticulator_init(DmDlsArticulator* articulator);
void DmDlsArticulator_free(DmDlsArticulator* articulator);

#ifdef __cplusplus
}
#endif

#endif
