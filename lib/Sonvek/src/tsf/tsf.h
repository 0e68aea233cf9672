/* SoundFont 2 synthesizer kit: plays preset tables held in memory over a pool of float samples.
 *
 * The caller owns the storage rules: the tsf object and the sample pool come from the C heap
 * (calloc/malloc), because tsf_close releases both with free(). Nothing here keeps process-wide
 * state; one synth may be used from one thread at a time. */
#ifndef SONVEK_TSF_TSF_H
#define SONVEK_TSF_TSF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tsf_hydra_phdr {
  char presetName[20];
  uint16_t preset, bank, presetBagNdx;
  uint32_t library, genre, morphology;
} tsf_hydra_phdr;

typedef struct tsf_hydra_pbag {
  uint16_t genNdx, modNdx;
} tsf_hydra_pbag;

typedef struct tsf_hydra_pmod {
  uint16_t modSrcOper, modDestOper;
  int16_t modAmount;
  uint16_t modAmtSrcOper, modTransOper;
} tsf_hydra_pmod;

typedef union tsf_hydra_genamount {
  struct {
    uint8_t lo, hi;
  } range;
  int16_t shortAmount;
  uint16_t wordAmount;
} tsf_hydra_genamount;

typedef struct tsf_hydra_pgen {
  uint16_t genOper;
  tsf_hydra_genamount genAmount;
} tsf_hydra_pgen;

typedef struct tsf_hydra_inst {
  char instName[20];
  uint16_t instBagNdx;
} tsf_hydra_inst;

typedef struct tsf_hydra_ibag {
  uint16_t instGenNdx, instModNdx;
} tsf_hydra_ibag;

typedef tsf_hydra_pmod tsf_hydra_imod;
typedef tsf_hydra_pgen tsf_hydra_igen;

typedef struct tsf_hydra_shdr {
  char sampleName[20];
  uint32_t start, end, startLoop, endLoop, sampleRate;
  uint8_t originalPitch;
  int8_t pitchCorrection;
  uint16_t sampleLink, sampleType;
} tsf_hydra_shdr;

/* The nine preset-data tables. Every count includes the table's terminal record. */
typedef struct tsf_hydra {
  const tsf_hydra_phdr* phdr;
  int phdrCount;
  const tsf_hydra_pbag* pbag;
  int pbagCount;
  const tsf_hydra_pmod* pmod;
  int pmodCount;
  const tsf_hydra_pgen* pgen;
  int pgenCount;
  const tsf_hydra_inst* inst;
  int instCount;
  const tsf_hydra_ibag* ibag;
  int ibagCount;
  const tsf_hydra_imod* imod;
  int imodCount;
  const tsf_hydra_igen* igen;
  int igenCount;
  const tsf_hydra_shdr* shdr;
  int shdrCount;
} tsf_hydra;

enum tsf_output_mode {
  TSF_STEREO_INTERLEAVED = 0,
  TSF_MONO               = 2,
};

/* Channels beyond this number are never created. */
#define TSF_CHANNEL_LIMIT 65536

struct tsf_state;

/* Allocated zero-filled by the caller. output_mode is read at every render (any value other
 * than TSF_MONO renders stereo); pool is set by the caller after a successful load. */
typedef struct tsf {
  int output_mode;
  float* pool;
  struct tsf_state* state;
} tsf;

/* Copies what it needs from the tables; non-zero on success. On refusal nothing stays allocated. */
int tsf_load_presets(tsf* f, const tsf_hydra* hydra, unsigned int pool_samples);

void tsf_set_output(tsf* f, enum tsf_output_mode mode, int sample_rate, float global_gain_db);
void tsf_set_volume(tsf* f, float global_gain);

int tsf_channel_set_bank_preset(tsf* f, int channel, int bank, int preset_number);
int tsf_channel_set_pan(tsf* f, int channel, float pan);
int tsf_channel_set_volume(tsf* f, int channel, float volume);
int tsf_channel_set_pitchwheel(tsf* f, int channel, int wheel);
int tsf_channel_note_on(tsf* f, int channel, int key, float velocity);
void tsf_channel_note_off(tsf* f, int channel, int key);
void tsf_channel_note_off_all(tsf* f, int channel);

/* Notes by preset index belong to no channel. */
int tsf_note_on(tsf* f, int preset_index, int key, float velocity);
void tsf_note_off(tsf* f, int preset_index, int key);

int tsf_get_presetindex(const tsf* f, int bank, int preset_number);
int tsf_active_voice_count(const tsf* f);

void tsf_render_float(tsf* f, float* buffer, int frames, int mixing, float gain);
void tsf_render_short(tsf* f, short* buffer, int frames, int mixing, float gain);

/* Frees presets, voices, channels, the pool and the object; the second leaves the pool alone. */
void tsf_close(tsf* f);
void tsf_close_keep_pool(tsf* f);

#ifdef __cplusplus
}
#endif

#endif
